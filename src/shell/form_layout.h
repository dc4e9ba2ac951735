// Where every control of the window goes, decided once from the form model. Front ends
// create the controls, measure what only their toolkit can measure (text in its fonts, the
// frame a page control draws around its pages) and apply the rectangles they get back.
#pragma once

#include "shell/form_model.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 0, height = 0;
};

// The room a control's frame takes from each of its edges.
struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What the front end measures, in the screen's pixels.
struct LayoutMetrics {
    // The screen's dots per inch; the design is drawn at 96.
    int dpi = 96;
    // What the page control keeps around its pages: its row of tabs, and any border.
    Insets pageFrame;
    // The size a component takes by itself where its design leaves the size open: a label
    // as large as its caption in its font, the label of a labelled edit, the field of a
    // drop-down list. A zero height leaves the height to the control itself.
    std::function<Size(const Component&)> naturalSize;
};

struct Placement {
    // The component whose native window holds the control; empty for the window itself.
    std::string host;
    // Within the host.
    Rect rect;
    // The part of rect inside the design's padding: where a caption is drawn.
    Rect content;
    // The label of a labelled edit, in the same host.
    std::optional<Rect> label;
    bool operator==(const Placement&) const = default;
};

using FormLayout = std::map<std::string, Placement>;

// The component whose native window holds this one: the nearest page control, page or panel
// it is placed on, or empty for the window. A group box only frames what it holds; its
// controls go in its host. Known before anything is measured, so front ends make each control
// in its host straight away.
std::string hostOf(const FormModel& model, const Component& component);

// Whether the component is placed on that one, directly or on something placed on it.
bool sitsOn(const FormModel& model, const Component& component, std::string_view ancestor);

// Every drawn component's place for a client area of the design's size, scaled to the
// screen. The tray's menu has none, and neither has a hidden component nor what sits on it:
// a hidden aligned control leaves its room to the client-aligned one of its host.
FormLayout layOut(const FormModel& model, const LayoutMetrics& metrics);

// A design length in the screen's pixels, rounded to the nearest.
int scaled(int designPixels, int dpi);

} // namespace tb
