#include "shell/form_layout.h"
#include "shell/main_form_design.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tb {

// Failures show rectangles as numbers.
void PrintTo(const Rect& r, std::ostream* out) {
    *out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

namespace {

// A front end's measurements: six pixels a character and 13 a line for text, and tabs that
// take 24 pixels above the pages and 2 around them.
LayoutMetrics metricsAt(int dpi) {
    LayoutMetrics m;
    m.dpi = dpi;
    m.pageFrame = {2, 24, 2, 2};
    m.naturalSize = [](const Component& c) -> Size {
        switch (c.kind) {
        case Kind::Label:
        case Kind::LabeledEdit:
            return {6 * static_cast<int>(c.caption.size()), 13};
        default:
            ADD_FAILURE() << c.name << " was measured though its design gives its size";
            return {};
        }
    };
    return m;
}

TEST(FormLayout, EveryControlAtItsDesignPlaceScaledToTheScreen) {
    FormModel model(mainFormDesign());
    struct Case {
        const char* name;
        int dpi;
        const char* host;
        Rect rect;
    } cases[] = {
        // The page control fills the window; its pages fill what its tabs leave.
        {"PageControl1", 96, "", {0, 0, 312, 416}},
        {"PageControl1", 144, "", {0, 0, 468, 624}},
        {"tabProfile", 96, "PageControl1", {2, 24, 308, 390}},
        {"tabProfile", 144, "PageControl1", {2, 24, 464, 598}},
        // Fixed places and sizes; halves round up, as the system's own scaling does.
        {"imgPicture", 96, "tabProfile", {3, 3, 105, 105}},
        {"imgPicture", 144, "tabProfile", {5, 5, 158, 158}},
        {"memAbout", 144, "tabAbout", {5, 203, 428, 281}},
        {"btnStartTimer", 144, "Panel1", {0, 12, 183, 38}},
        // A group box frames its labels; they go on its page, moved by the box's place.
        {"lblSong", 96, "tabProfile", {120, 56, 42, 13}},
        {"lblArtists", 144, "tabProfile", {180, 113, 54, 13}},
        // A label without a design size is as large as its text.
        {"Label3", 144, "tabAbout", {335, 62, 72, 13}},
        {"cbxLanguages", 96, "tabSettings", {16, 160, 145, 21}},
        {"cbxLanguages", 144, "tabSettings", {24, 240, 218, 32}},
        // The debug page: the panel across its top, its label at the panel's bottom, the log
        // in the rest of the page.
        {"Panel1", 96, "tabDebug", {0, 0, 308, 113}},
        {"Panel1", 144, "tabDebug", {0, 0, 464, 170}},
        {"Label5", 96, "Panel1", {0, 100, 308, 13}},
        {"Label5", 144, "Panel1", {0, 157, 464, 13}},
        {"memDebug", 96, "tabDebug", {0, 113, 308, 277}},
        {"memDebug", 144, "tabDebug", {0, 170, 464, 428}},
    };
    for (const auto& c : cases) {
        const FormLayout layout = layOut(model, metricsAt(c.dpi));
        const auto it = layout.find(c.name);
        ASSERT_NE(it, layout.end()) << c.name;
        const Rect& r = it->second.rect;
        EXPECT_EQ(it->second.host, c.host) << c.name << " at " << c.dpi;
        EXPECT_EQ(r, c.rect) << c.name << " at " << c.dpi << ": " << r.left << "," << r.top << " "
                             << r.width << "x" << r.height;
    }
}

TEST(FormLayout, TheLabelOfALabelledEditSitsAboveItThreeDesignPixelsApart) {
    FormModel model(mainFormDesign());
    const Placement at96 = layOut(model, metricsAt(96)).at("edtPoolInterval");
    EXPECT_EQ(at96.rect, (Rect{16, 24, 81, 21}));
    EXPECT_EQ(at96.label, (Rect{16, 8, 96, 13}));
    const Placement at144 = layOut(model, metricsAt(144)).at("edtPoolInterval");
    EXPECT_EQ(at144.rect, (Rect{24, 36, 122, 32}));
    EXPECT_EQ(at144.label, (Rect{24, 18, 96, 13}));
    EXPECT_FALSE(layOut(model, metricsAt(96)).at("chkAutoStart").label);
}

TEST(FormLayout, TheBrowserFillsItsPageAndItsCaptionKeepsTheDesignPadding) {
    FormModel model(mainFormDesign());
    model.setVisible("pnlSignIn", false); // nothing below the browser
    model.setVisible("lblLineSource", false);
    const Placement at96 = layOut(model, metricsAt(96)).at("WebBrowser1");
    EXPECT_EQ(at96.rect, (Rect{0, 0, 308, 390}));
    EXPECT_EQ(at96.content, (Rect{8, 8, 292, 374}));
    const Placement at144 = layOut(model, metricsAt(144)).at("WebBrowser1");
    EXPECT_EQ(at144.content, (Rect{12, 12, 440, 574}));
    // Without padding the caption has the whole control.
    const Placement button = layOut(model, metricsAt(144)).at("btnStartTimer");
    EXPECT_EQ(button.content, button.rect);
}

// Where the layout puts a component, or nothing when it is not drawn.
std::optional<Rect> rectOf(const FormModel& model, const char* name) {
    const FormLayout layout = layOut(model, metricsAt(96));
    const auto it = layout.find(name);
    return it == layout.end() ? std::nullopt : std::optional<Rect>(it->second.rect);
}

TEST(FormLayout, TheSignInPanelSitsBelowTheBrowserWhicheverComesFirstInOwnerOrder) {
    FormModel model(mainFormDesign());
    // Between them, the line that says where the Now Playing line comes from.
    EXPECT_EQ(rectOf(model, "WebBrowser1"), (Rect{0, 0, 308, 266}));
    EXPECT_EQ(rectOf(model, "lblLineSource"), (Rect{0, 266, 308, 20}));
    EXPECT_EQ(rectOf(model, "pnlSignIn"), (Rect{0, 286, 308, 104}));
    EXPECT_EQ(layOut(model, metricsAt(96)).at("lblAuthStatus").host, "pnlSignIn");
    EXPECT_EQ(rectOf(model, "lblAuthStatus"), (Rect{8, 6, 292, 26}));
    // Hidden at start, so not placed; shown, at their design places on the panel.
    for (const char* hidden : {"edtClientId", "btnSignIn", "btnSignOut"})
        EXPECT_FALSE(rectOf(model, hidden)) << hidden;
    model.setVisible("edtClientId", true);
    model.setVisible("btnSignIn", true);
    const FormLayout shown = layOut(model, metricsAt(96));
    EXPECT_EQ(shown.at("edtClientId").rect, (Rect{8, 50, 292, 21}));
    EXPECT_EQ(shown.at("edtClientId").label, (Rect{8, 34, 54, 13}));
    EXPECT_EQ(shown.at("btnSignIn").rect, (Rect{200, 76, 100, 25}));
    EXPECT_FALSE(shown.count("btnSignOut"));
}

TEST(FormLayout, HiddenComponentsLeaveTheirRoomAndTakeWhatSitsOnThemAlong) {
    struct Case {
        const char* hidden;
        const char* filler; // the client-aligned neighbour, with the whole page
        std::vector<const char*> gone;
    } cases[] = {
        // Its own controls are shown, yet go with the panel.
        {"pnlSignIn", "WebBrowser1", {"pnlSignIn", "lblAuthStatus", "edtClientId", "btnSignIn"}},
        // Top-aligned, with a bottom-aligned label on it that is then never measured.
        {"Panel1", "memDebug", {"Panel1", "Label5", "btnStartTimer", "btnDumpLanguage"}},
        // A group box holds no window of its own: its labels sit on the page, and go all the same.
        {"GroupBox1", nullptr, {"GroupBox1", "lblSong", "lblArtists"}},
    };
    for (const auto& c : cases) {
        FormModel model(mainFormDesign());
        model.setVisible("edtClientId", true);
        model.setVisible("btnSignIn", true);
        model.setVisible(c.hidden, false);
        model.setVisible("lblLineSource", false);
        LayoutMetrics metrics = metricsAt(96);
        metrics.naturalSize = [&, measure = metrics.naturalSize](const Component& m) {
            EXPECT_TRUE(model.shown(m.name)) << m.name << " was measured while hidden";
            return measure(m);
        };
        const FormLayout layout = layOut(model, metrics);
        if (c.filler) {
            EXPECT_EQ(layout.at(c.filler).rect, (Rect{0, 0, 308, 390})) << c.hidden;
        }
        for (const char* gone : c.gone)
            EXPECT_FALSE(layout.count(gone)) << gone << " with " << c.hidden << " hidden";
        EXPECT_TRUE(layout.count("lblUsername")) << "its neighbours stay, with " << c.hidden;
    }
}

TEST(FormLayout, WhatIsNotOnTheWindowHasNoPlace) {
    FormModel model(mainFormDesign());
    model.remove("tabDebug");
    const FormLayout layout = layOut(model, metricsAt(96));
    for (const char* gone : {"tabDebug", "Panel1", "Label5", "memDebug", "PopupMenu1", "Show1"})
        EXPECT_FALSE(layout.count(gone)) << gone;
    EXPECT_TRUE(layout.count("memAbout"));
}

TEST(FormLayout, ImageFitComesFromTheDesign) {
    FormModel model(mainFormDesign());
    EXPECT_TRUE(model.get("imgAbout").stretch) << "the logo fills its box";
    EXPECT_FALSE(model.get("imgPicture").stretch) << "the profile picture keeps its proportions";
}

} // namespace
} // namespace tb
