// A window on the scripted front end, created as the program creates it.
#pragma once

#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "shell/frm_main.h"
#include "shell/scripted/scripted_front_end.h"

#include <memory>

namespace tb {

// Before the window is made: the stored choice of the source of what plays (0 the Web API,
// 1 the player on this computer, 2 both; absent stands for 2).
inline void storeSource(ScriptedFrontEnd& fe, std::int32_t source) {
    MemoryRegistry reg(fe.settings);
    reg.OpenKey(kSettingsKey, true);
    reg.WriteInteger(u"Source", source);
}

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
