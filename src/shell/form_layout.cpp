#include "shell/form_layout.h"

#include "shell/main_form_design.h"

#include <algorithm>
#include <tuple>

namespace tb {

namespace {

bool hostsControls(Kind kind) {
    return kind == Kind::PageControl || kind == Kind::TabSheet || kind == Kind::Panel;
}

bool drawn(Kind kind) {
    return kind != Kind::PopupMenu && kind != Kind::MenuItem;
}

// The free part of a host that aligned controls have not taken yet.
struct Area {
    int width = 0, height = 0;
    int usedTop = 0, usedBottom = 0;
    // What every shown top- and bottom-aligned control of the host takes together: the
    // client-aligned one gets the rest, wherever it stands in owner order.
    int allTop = 0, allBottom = 0;
};

Rect inset(const Rect& r, int by) {
    return {r.left + by, r.top + by, std::max(0, r.width - 2 * by), std::max(0, r.height - 2 * by)};
}

} // namespace

int scaled(int designPixels, int dpi) {
    const long long product = static_cast<long long>(designPixels) * dpi;
    const long long rounded = product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96);
    return static_cast<int>(rounded);
}

std::string hostOf(const FormModel& model, const Component& component) {
    std::string parent = component.parent;
    while (!parent.empty()) {
        const Component* p = model.find(parent);
        if (!p || hostsControls(p->kind))
            break;
        parent = p->parent;
    }
    return parent;
}

bool sitsOn(const FormModel& model, const Component& component, std::string_view ancestor) {
    for (const Component* p = model.find(component.parent); p; p = model.find(p->parent))
        if (p->name == ancestor)
            return true;
    return false;
}

FormLayout layOut(const FormModel& model, const LayoutMetrics& metrics) {
    const auto s = [&](int v) { return scaled(v, metrics.dpi); };
    const auto natural = [&](const Component& c) {
        return metrics.naturalSize ? metrics.naturalSize(c) : Size{};
    };
    const auto alignedHeight = [&](const Component& c) {
        return c.height > 0 || c.align == Align::Top ? s(c.height) : natural(c).height;
    };
    // Hidden components take no room; what sits on them is hidden with them.
    const auto onWindow = [&](const Component& c) { return drawn(c.kind) && model.shown(c.name); };

    std::map<std::string, std::pair<int, int>> edges; // host -> room taken at the top, bottom
    for (const Component& c : model.components()) {
        if (!onWindow(c))
            continue;
        if (c.align == Align::Top)
            edges[hostOf(model, c)].first += alignedHeight(c);
        else if (c.align == Align::Bottom)
            edges[hostOf(model, c)].second += alignedHeight(c);
    }
    const auto newArea = [&](const std::string& host, int width, int height) {
        const auto taken = edges.find(host);
        Area a{width, height};
        if (taken != edges.end())
            std::tie(a.allTop, a.allBottom) = taken->second;
        return a;
    };
    std::map<std::string, Area> areas{{"", newArea("", s(kClientWidth), s(kClientHeight))}};
    FormLayout layout;

    // Owner order puts every host before what it holds.
    for (const Component& c : model.components()) {
        if (!onWindow(c))
            continue;
        Placement placed;
        placed.host = hostOf(model, c);
        // A group box between the control and its host shifts it by the box's place.
        int dx = 0, dy = 0;
        for (const Component* p = model.find(c.parent); p && p->name != placed.host;
             p = model.find(p->parent)) {
            dx += p->left;
            dy += p->top;
        }
        auto areaIt = areas.find(placed.host);
        if (areaIt == areas.end())
            continue; // its host is not drawn
        Area& area = areaIt->second;

        Rect& r = placed.rect;
        if (c.kind == Kind::TabSheet) {
            // The page control lays its pages out in what its tabs leave.
            const Insets& f = metrics.pageFrame;
            r = {f.left, f.top, std::max(0, area.width - f.left - f.right),
                 std::max(0, area.height - f.top - f.bottom)};
        } else {
            switch (c.align) {
            case Align::Client:
                r = {0, area.allTop, area.width,
                     std::max(0, area.height - area.allTop - area.allBottom)};
                break;
            case Align::Top:
                r = {0, area.usedTop, area.width, alignedHeight(c)};
                area.usedTop += r.height;
                break;
            case Align::Bottom: {
                const int h = alignedHeight(c);
                r = {0, area.height - area.usedBottom - h, area.width, h};
                area.usedBottom += h;
                break;
            }
            case Align::None: {
                const Size own = c.width > 0 && c.height > 0 ? Size{} : natural(c);
                r = {s(c.left + dx), s(c.top + dy), c.width > 0 ? s(c.width) : own.width,
                     c.height > 0 ? s(c.height) : own.height};
                break;
            }
            }
        }
        placed.content = inset(r, s(c.padding));
        if (c.kind == Kind::LabeledEdit) {
            // The label sits above the edit, three pixels apart.
            const Size text = natural(c);
            placed.label = Rect{r.left, r.top - text.height - s(3), text.width, text.height};
        }
        if (hostsControls(c.kind))
            areas[c.name] = newArea(c.name, r.width, r.height);
        layout[c.name] = std::move(placed);
    }
    return layout;
}

} // namespace tb
