/*
 * Reads up to three stored flags and lets the page show unless one of them rules it out; a
 * settings key that does not open rules out nothing.
 */
#include "spotify/sign_in/sign_in_browser_choice.h"

#include "settings/registry.h"

#include <exception>

namespace tb {

namespace {

bool storedOne(Registry& settings, const char16_t* name) {
    try {
        return settings.ValueExists(name) && settings.ReadInteger(name) == 1;
    } catch (const std::exception&) {
        return false; // a value of another type is no choice
    }
}

} // namespace

bool signInPageMayShowInWindow(Registry& settings, const std::u16string& clientId,
                               bool secretStoreOff) {
    if (!settings.OpenKey(kSettingsKey, false))
        return true;
    const bool external = storedOne(settings, u"ExternalAuth");
    const bool localOnly = storedOne(settings, u"Source");
    // With an empty Client ID or the store switched off, a stored 1 counts for nothing, and the
    // page may still be needed.
    const bool kept = !clientId.empty() && !secretStoreOff && storedOne(settings, kSignInKept);
    settings.CloseKey();
    return !external && !localOnly && !kept;
}

} // namespace tb
