// A window on the scripted front end, created as the program creates it.
#pragma once

#include "shell/frm_main.h"
#include "shell/scripted/scripted_front_end.h"

#include <memory>

namespace tb {

struct ScriptedForm {
    explicit ScriptedForm(bool debug = true,
                          const std::function<void(ScriptedFrontEnd&)>& configure = {}) {
        // The shipped language files sit in lang/ beside this stand-in for the program.
        frontEnd.setExeName(u"" TUNEBEACON_SOURCE_DIR u"/tunebeacon");
        if (configure)
            configure(frontEnd);
        frontEnd.setTitle(u"Tunebeacon by Marlowick");
        form = std::make_unique<TfrmMain>(frontEnd.platform(), debug);
        frontEnd.attach(*form);
    }
    const std::vector<std::u16string>& log() const { return form->model().get("memDebug").lines; }

    ScriptedFrontEnd frontEnd;
    std::unique_ptr<TfrmMain> form;
};

} // namespace tb
