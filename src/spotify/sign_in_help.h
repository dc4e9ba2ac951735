// The Authenticate page's notes: how to register the program with Spotify when it has no
// client identifier yet, and where the sign-in page went when it could not be shown there.
// The texts come from the language file's section "SignIn"; the English ones stand in for
// a missing key, and are also what --help prints.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tb {

inline constexpr char16_t kSpotifyDashboard[] = u"https://developer.spotify.com/dashboard";

struct SignInTexts {
    // %1 and %2 stand for the values the program fills in, which depend on this machine.
    std::u16string Intro = u"Tunebeacon needs a Spotify app of your own to sign in.";
    std::u16string Step1 = u"1. Open %1 and create an app.";
    std::u16string Step2 = u"2. Add this Redirect URI to it: %1";
    std::u16string Step3 = u"3. Copy its Client ID into the environment variable %1, or into a "
                           u"line client_id=... of the file %2";
    std::u16string Step4 = u"4. Start Tunebeacon again.";
    std::u16string ExternalBrowser = u"This system has no browser that can be shown here, so the "
                                     u"Spotify sign-in page opened in your web browser.";
};

// The key names of section "SignIn", each with its text in `texts`, in the file's order.
template <typename Texts, typename Visit> void forEachSignInText(Texts& texts, Visit visit) {
    visit(u"Intro", texts.Intro);
    visit(u"Step1", texts.Step1);
    visit(u"Step2", texts.Step2);
    visit(u"Step3", texts.Step3);
    visit(u"Step4", texts.Step4);
    visit(u"ExternalBrowser", texts.ExternalBrowser);
}

// Replaces %1 to %9 by the values given; a number without a value stays as it is.
std::u16string fillIn(std::u16string_view text, std::initializer_list<std::u16string_view> values);

// The registration steps, one paragraph: the intro, a blank line, then the four steps.
std::u16string signInHelp(const SignInTexts& texts, std::u16string_view redirectUri,
                          std::u16string_view clientFile);

} // namespace tb
