/*
 * Plays both the user and the platform for a window without a display. Dialog calls are logged in
 * shown and answered from queues, front first, with a refusal once a queue is empty. The
 * constructor fills platform_ with pointers to this object's own members and with factories that
 * read its fields when called. After attach(), run() shows the window, runs the pending work and
 * hands the form to the test.
 */
#include "shell/scripted/scripted_front_end.h"

#include "settings/registry_memory.h"
#include "shell/frm_main.h"

namespace tb {

void ScriptedDialogs::errorReport(const std::u16string& text, const std::u16string& caption) {
    shown.push_back({"error", text, caption});
}

void ScriptedDialogs::styleFailure(const std::u16string& text) {
    shown.push_back({"style", text, {}});
}

bool ScriptedDialogs::askYesNo(const std::u16string& text, const std::u16string& caption) {
    shown.push_back({"question", text, caption});
    if (yesNoAnswers.empty())
        return false;
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return yes;
}

void ScriptedDialogs::warning(const std::u16string& text, const std::u16string& caption) {
    shown.push_back({"warning", text, caption});
}

bool ScriptedDialogs::inputQuery(const std::u16string& caption, const std::u16string& prompt,
                                 std::u16string& value) {
    shown.push_back({"input", prompt, caption});
    // An empty queue and a queued nullopt both cancel and leave value untouched, but only the
    // nullopt is used up.
    if (inputAnswers.empty() || !inputAnswers.front()) {
        if (!inputAnswers.empty())
            inputAnswers.pop_front();
        return false;
    }
    value = *inputAnswers.front();
    inputAnswers.pop_front();
    return true;
}

bool ScriptedDialogs::chooseSaveFile(const std::u16string& caption, const std::u16string& filter,
                                     const std::u16string&, std::u16string& path) {
    // The path is logged as passed in, before an answer overwrites it.
    shown.push_back({"file", path, caption});
    filters.push_back(filter);
    // Copied before the pop, which destroys the front element.
    const auto answer = fileAnswers.empty() ? std::nullopt : fileAnswers.front();
    if (!fileAnswers.empty())
        fileAnswers.pop_front();
    if (!answer)
        return false;
    path = *answer;
    return true;
}

ScriptedFrontEnd::ScriptedFrontEnd()
    : closing_({.queueClose =
                    [this] {
                        // Posted, so close() runs from the loop and not inside the call that asked
                        // for it.
                        loop.post([this] {
                            ++closeRequests;
                            close();
                        });
                    },
                .endLoop = [this] { terminated = true; }}) {
    platform_.app = this;
    platform_.window = this;
    platform_.ui = &loop;
    platform_.dialogs = &dialogs;
    platform_.broadcaster = &broadcaster;
    // The shared pointer is copied here: assigning http later does not reach platform_,
    // useHttpClient() does.
    platform_.http = http;
    platform_.jpeg = jpeg.get();
    platform_.urlOpener = &urlOpener;
    platform_.makeRedirectListener = [this] {
        auto made = std::make_unique<FakeRedirectListener>();
        made->portTaken = listenerPortTaken;
        made->everyPortTaken = listenerEveryPortTaken;
        // The raw pointer is taken before ownership moves to the caller, and is valid only while
        // the listener lives.
        listener = made.get();
        return std::unique_ptr<RedirectListener>(std::move(made));
    };
    platform_.makeLocalPlayer = [this](const std::u16string&) {
        auto made = std::make_unique<FakeLocalPlayer>();
        made->state = localPlayerAtStart;
        localPlayer = made.get();
        return std::unique_ptr<LocalPlayer>(std::move(made));
    };
    // settings is read at each call, so a store assigned to it beforehand is the one used.
    platform_.makeRegistry = [this](auto) { return std::make_unique<MemoryRegistry>(settings); };
    platform_.tray = &tray;
    platform_.privateProfile = privateProfile_.get();
    platform_.directorySearch = directorySearch_.get();
}

void ScriptedFrontEnd::attach(TfrmMain& form) {
    form_ = &form;
    closing_.setForm(&form);
}

void ScriptedFrontEnd::detach() {
    closing_.setForm(nullptr);
    form_ = nullptr;
}

void ScriptedFrontEnd::show() {
    visible_ = true;
    closing_.windowShown();
}

void ScriptedFrontEnd::close() {
    // A refused request leaves the window visible.
    if (closing_.request())
        visible_ = false;
}

int ScriptedFrontEnd::run() {
    show();
    loop.runPending();
    // Work posted from here on waits until the test runs the loop itself.
    if (whileRunning && form_)
        whileRunning(*form_);
    return 0;
}

} // namespace tb
