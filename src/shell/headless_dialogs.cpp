/*
 * Turns each dialog request into one line handed to say_ and returns at once with a fixed answer,
 * so no caller waits for a user.
 */
#include "shell/headless_dialogs.h"

#include "shell/platform_services.h"

namespace tb {

// Calling an empty std::function throws, so the default goes in here and the methods below can
// call say_ without a check.
HeadlessDialogs::HeadlessDialogs(Say say) : say_(say ? std::move(say) : Say(echoToStandardError)) {}

void HeadlessDialogs::errorReport(const std::u16string& text, const std::u16string&) {
    say_(u"tunebeacon: error: " + text);
}

void HeadlessDialogs::styleFailure(const std::u16string& text) {
    say_(u"tunebeacon: error: " + text);
}

bool HeadlessDialogs::askYesNo(const std::u16string& text, const std::u16string&) {
    say_(u"tunebeacon: " + text + u" Yes (no display to ask on)");
    return true;
}

void HeadlessDialogs::warning(const std::u16string& text, const std::u16string& caption) {
    say_(u"tunebeacon: " + caption + u": " + text);
}

bool HeadlessDialogs::inputQuery(const std::u16string& caption, const std::u16string&,
                                 std::u16string&) {
    say_(u"tunebeacon: " + caption + u": cancelled (no display to ask on)");
    // The third argument stays as the caller passed it.
    return false;
}

} // namespace tb
