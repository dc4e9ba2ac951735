/*
 * Keeps the component tree as a flat vector in which each component names its parent, so walking
 * the tree means looking names up again. The setters find their component, change it and then tell
 * the listener, which therefore sees the new state. Owner order, parents before children, is a
 * precondition that removal relies on.
 */
#include "shell/form_model.h"

#include <algorithm>
#include <stdexcept>

namespace tb {

namespace {
constexpr std::string_view kPageControl = "PageControl1";
}

// Takes the list as it is, without checking names, parents or order.
FormModel::FormModel(std::vector<Component> components) : components_(std::move(components)) {}

// A linear search where the first match wins. The pointer goes into the vector, so a later
// remove() can leave it dangling.
const Component* FormModel::find(std::string_view name) const {
    for (const auto& c : components_)
        if (c.name == name)
            return &c;
    return nullptr;
}

const Component& FormModel::get(std::string_view name) const {
    if (const auto* c = find(name))
        return *c;
    throw std::out_of_range("no component named " + std::string(name));
}

// Reuses the lookup and the exception of get(). Casting const away is allowed because this method
// is not const and components_ holds non-const objects.
Component& FormModel::mutableGet(std::string_view name) {
    return const_cast<Component&>(get(name));
}

void FormModel::notify(const Component& c, Change change) const {
    if (listener_)
        listener_(c, change);
}

// An unknown name is ignored here, while the setters throw for one.
void FormModel::remove(std::string_view name) {
    if (!contains(name))
        return;
    std::vector<std::string> doomed{std::string(name)};
    // Children always follow their parent in owner order, so one pass collects the subtree.
    for (const auto& c : components_)
        if (std::find(doomed.begin(), doomed.end(), c.parent) != doomed.end())
            doomed.push_back(c.name);
    // The active page is remembered by name, since its index shifts when a page before it goes.
    const std::string activeName =
        activePage() >= 0 ? pages()[static_cast<size_t>(activePage())] : std::string();
    // Backwards, so children go before their parents. The listener gets a copy, because the
    // component has already left the vector when it is told.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        auto pos = std::find_if(components_.begin(), components_.end(),
                                [&](const Component& c) { return c.name == *it; });
        Component gone = *pos;
        components_.erase(pos);
        notify(gone, Change::Removed);
    }
    // With pages A, B, C and C active (2), removing A leaves B, C and index 1; removing C instead
    // falls back to 0. Without pages it is -1. The page control itself may be among the removed.
    if (auto* pc = const_cast<Component*>(find(kPageControl))) {
        const auto names = pages();
        auto at = std::find(names.begin(), names.end(), activeName);
        pc->itemIndex =
            at == names.end() ? (names.empty() ? -1 : 0) : static_cast<int>(at - names.begin());
    }
}

void FormModel::setCaption(std::string_view name, std::u16string caption) {
    auto& c = mutableGet(name);
    c.caption = std::move(caption);
    notify(c, Change::Caption);
}

void FormModel::setText(std::string_view name, std::u16string text) {
    auto& c = mutableGet(name);
    c.text = std::move(text);
    notify(c, Change::Text);
}

// The name is stored as a copy, so it outlives the component's removal.
void FormModel::selectText(std::string_view name) {
    const auto& c = mutableGet(name);
    textSelected_ = c.name;
    notify(c, Change::Selected);
}

void FormModel::setChecked(std::string_view name, bool checked) {
    auto& c = mutableGet(name);
    c.checked = checked;
    notify(c, Change::Checked);
}

// An unchanged value returns early and the listener hears nothing.
void FormModel::setVisible(std::string_view name, bool visible) {
    auto& c = mutableGet(name);
    if (c.visible == visible)
        return;
    c.visible = visible;
    notify(c, Change::Visible);
}

void FormModel::setReadOnly(std::string_view name, bool readOnly) {
    auto& c = mutableGet(name);
    if (c.readOnly == readOnly)
        return;
    c.readOnly = readOnly;
    notify(c, Change::ReadOnly);
}

// A parent that is not in the tree ends the walk as if it were the window.
bool FormModel::shown(std::string_view name) const {
    for (const Component* c = &get(name); c; c = c->parent.empty() ? nullptr : find(c->parent))
        if (!c->visible)
            return false;
    return true;
}

// The old index would point into the old list, so the selection is dropped. Only Items is
// announced: a listener must take it as clearing the selection too.
void FormModel::setItems(std::string_view name, std::vector<std::u16string> items) {
    auto& c = mutableGet(name);
    c.items = std::move(items);
    c.itemIndex = -1;
    notify(c, Change::Items);
}

// Out of range means no selection: with three items, index 3 becomes -1. The range is that of
// items, so pages are switched through setActivePage() instead.
void FormModel::setItemIndex(std::string_view name, int index) {
    auto& c = mutableGet(name);
    c.itemIndex = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
    notify(c, Change::ItemIndex);
}

void FormModel::appendLine(std::string_view name, std::u16string line) {
    auto& c = mutableGet(name);
    c.lines.push_back(std::move(line));
    notify(c, Change::LineAppended);
}

void FormModel::clearLines(std::string_view name) {
    auto& c = mutableGet(name);
    c.lines.clear();
    notify(c, Change::Lines);
}

void FormModel::setBitmap(std::string_view name, std::shared_ptr<const Bitmap> bitmap) {
    auto& c = mutableGet(name);
    c.bitmap = std::move(bitmap);
    notify(c, Change::Picture);
}

// The index is checked again because the constructor accepts components with any index.
std::u16string FormModel::comboText(std::string_view name) const {
    const auto& c = get(name);
    if (c.itemIndex < 0 || c.itemIndex >= static_cast<int>(c.items.size()))
        return {};
    return c.items[static_cast<size_t>(c.itemIndex)];
}

// A page's position in this list is the number that activePage() and setActivePage() use.
std::vector<std::string> FormModel::pages() const {
    std::vector<std::string> out;
    for (const auto& c : components_)
        if (c.kind == Kind::TabSheet && c.parent == kPageControl)
            out.push_back(c.name);
    return out;
}

int FormModel::activePage() const {
    const auto* pc = find(kPageControl);
    return pc ? pc->itemIndex : -1;
}

// Throws without a page control, but ignores an index out of range and keeps the current page.
void FormModel::setActivePage(int index) {
    auto& pc = mutableGet(kPageControl);
    if (index < 0 || index >= static_cast<int>(pages().size()))
        return;
    pc.itemIndex = index;
    notify(pc, Change::ItemIndex);
}

} // namespace tb
