// Whether a start may show Spotify's sign-in page inside the window. The engine behind that
// page must be prepared before the application object exists, which costs a start about half
// a second and 58 MB, so the front end asks this once, before the window, and prepares the
// engine only for a start that may need it.
#pragma once

#include <string>

namespace tb {

class Registry;

// The settings value that says a sign-in is kept in the secret store for the Client ID the
// program uses: a start with one renews it without any page. Not a secret; 1 or absent.
inline constexpr char16_t kSignInKept[] = u"SignInKept";

// From the settings as they are stored: the Web API is followed ("Source" not 1), the system
// browser is not chosen ("ExternalAuth" not 1), and no sign-in is kept for `clientId` (an
// empty one: the user may paste one in the window). Missing settings are a first start, which
// signs in inside the window.
bool signInPageMayShowInWindow(Registry& settings, const std::u16string& clientId,
                               bool secretStoreOff);

} // namespace tb
