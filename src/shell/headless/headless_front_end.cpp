/*
 * Runs the window without a screen: dialogs record what they are asked to show and take their
 * answers from queues, while the front end serves as both application and window. A run shows the
 * window, runs the pending tasks, calls the hook and returns.
 */
#include "shell/headless/headless_front_end.h"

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
    // With no answer queued the question counts as No, so a Quit prompt leaves the window open.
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
    // An empty entry is a cancel and is used up: after {empty, "a"}, the first call returns false
    // and the second yields "a".
    if (inputAnswers.empty() || !inputAnswers.front()) {
        if (!inputAnswers.empty())
            inputAnswers.pop_front();
        return false;
    }
    value = *inputAnswers.front();
    inputAnswers.pop_front();
    return true;
}

HeadlessFrontEnd::HeadlessFrontEnd() {
    platform_.app = this;
    platform_.window = this;
    platform_.ui = &loop;
    platform_.dialogs = &dialogs;
    platform_.broadcaster = &broadcaster;
    platform_.privateProfile = privateProfile_.get();
    platform_.directorySearch = directorySearch_.get();
}

void HeadlessFrontEnd::postClose() {
    // The count rises when the loop runs the task, not at the call.
    loop.post([this] { ++closeRequests; });
}

int HeadlessFrontEnd::run() {
    show();
    loop.runPending();
    if (whileRunning && form_)
        whileRunning(*form_);
    return 0;
}

} // namespace tb
