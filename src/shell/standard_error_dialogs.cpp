/*
 * Turns dialogs into lines passed to say_, so no call waits for a user: questions are answered yes
 * and prompts are cancelled.
 */
#include "shell/standard_error_dialogs.h"

#include "shell/platform_services.h"

namespace tb {

// An empty Say falls back to echoToStandardError, so say_ can be called unchecked.
StandardErrorDialogs::StandardErrorDialogs(Say say)
    : say_(say ? std::move(say) : Say(echoToStandardError)) {}

void StandardErrorDialogs::errorReport(const std::u16string& text, const std::u16string&) {
    say_(u"tunebeacon: error: " + text);
}

void StandardErrorDialogs::styleFailure(const std::u16string& text) {
    say_(u"tunebeacon: error: " + text);
}

bool StandardErrorDialogs::askYesNo(const std::u16string& text, const std::u16string&) {
    say_(u"tunebeacon: " + text + u" Yes (no display to ask on)");
    return true;
}

void StandardErrorDialogs::warning(const std::u16string& text, const std::u16string& caption) {
    say_(u"tunebeacon: " + caption + u": " + text);
}

bool StandardErrorDialogs::inputQuery(const std::u16string& caption, const std::u16string&,
                                      std::u16string&) {
    // The value parameter stays untouched, and false tells the caller there is no input.
    say_(u"tunebeacon: " + caption + u": cancelled (no display to ask on)");
    return false;
}

} // namespace tb
