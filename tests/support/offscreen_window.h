// The program's window in the Qt front end on the offscreen platform, built as the program
// builds it at start: the front end first, then the form, attached to it. The front end
// outlives the form, so it lets go of the form before the form goes.
#pragma once

#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_app.h"

#include <optional>

namespace tb {

struct OffscreenWindow {
    // debug keeps every page, the DEBUG page among them.
    explicit OffscreenWindow(bool debug = false) : fe(offscreenApp(), false) {
        fe.initialize();
        fe.setTitle(kApplicationTitle);
        form.emplace(fe.platform(), debug);
        fe.attach(*form);
    }
    ~OffscreenWindow() { fe.detach(); }
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    QtFrontEnd fe;
    std::optional<TfrmMain> form;
};

} // namespace tb
