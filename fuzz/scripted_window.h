// One scripted window for a whole fuzzing run, made once: making one per input would cost far
// more than the input's handling.
#pragma once

#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "shell/frm_main.h"
#include "shell/scripted/scripted_front_end.h"
#include "support/form_access.h"

#include <memory>

namespace tb::fuzz {

struct ScriptedWindow {
    static ScriptedWindow& get() {
        static ScriptedWindow* window = new ScriptedWindow; // lives to the end of the process
        return *window;
    }

    void answerEvery(int status, std::string body, std::string contentType) {
        frontEnd.http->answer(status, std::move(body), std::move(contentType));
    }
    // Puts back what one input changed. Memory stays flat over millions of inputs, and an
    // input frees as much as it allocates, so that libFuzzer's leak check (which scans the
    // whole heap) runs only when something did leak.
    void reset() {
        auto& model = form->model();
        model.clearLines("memDebug");
        for (const auto& c : atStart_) {
            model.setCaption(c.name, c.caption);
            model.setBitmap(c.name, c.bitmap);
        }
        TfrmMainAccess::setRespNowPlaying(*form, {});
        TfrmMainAccess::setRespProfile(*form, {});
        TfrmMainAccess::flushLine(*form); // each input's message goes out at once
        frontEnd.broadcaster.sent.clear();
        frontEnd.http->forgetRequests();
    }

    ScriptedFrontEnd frontEnd;
    std::unique_ptr<TfrmMain> form;

private:
    ScriptedWindow() {
        frontEnd.setExeName(u"" TUNEBEACON_SOURCE_DIR u"/tunebeacon");
        // The Web API alone: each answer makes the line, as the targets' checks expect (with
        // both sources a clear or a paused track elsewhere is said once, not per answer).
        {
            MemoryRegistry settings(frontEnd.settings);
            settings.OpenKey(kSettingsKey, true);
            settings.WriteInteger(u"Source", 0);
        }
        form = std::make_unique<TfrmMain>(frontEnd.platform(), true);
        frontEnd.attach(*form);
        form->FormCreate();
        TfrmMainAccess::flushLine(*form);
        atStart_ = form->model().components();
    }

    std::vector<Component> atStart_;
};

} // namespace tb::fuzz
