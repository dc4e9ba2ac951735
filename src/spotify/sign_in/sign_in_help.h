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
    std::u16string BrowserNotPrepared =
        u"The Spotify sign-in page opened in your web browser this time: the browser inside this "
        u"window is made ready only at starts that look as if they need it.";
    // The page's own step 3 while it has the Client ID field, in place of steps 3 and 4.
    std::u16string StepField = u"3. Paste its Client ID into the field below and choose Sign in.";
    std::u16string ClientIdLabel = u"Client ID";
    std::u16string SignInButton = u"Sign in";
    std::u16string SignOutButton = u"Sign out";
    std::u16string NotAClientId =
        u"That is not a Client ID: Spotify's have 32 characters, 0-9 and a-f.";
    std::u16string SignedIn = u"Signed in to Spotify.";
    std::u16string SignedInAs = u"Signed in to Spotify as %1.";
    std::u16string SignedOut = u"Signed out of Spotify.";
    std::u16string SignInFailed = u"Spotify did not accept that sign-in. Please try again.";
    std::u16string SignInCancelled = u"You cancelled the sign-in on Spotify's page.";
    std::u16string BrowserNotStarted = u"The web browser could not be started: %1";
    std::u16string EmptyClientId = u"Paste your Client ID first.";
    std::u16string SessionEnded =
        u"Your Spotify session has ended. Choose Sign in to sign in again.";
    std::u16string SessionExpired =
        u"Spotify ended your sign-in (sign-ins last six months). Choose Sign in to sign in again.";
    std::u16string StoredSessionExpired = u"Your sign-in from an earlier start has expired "
                                          u"(sign-ins last six months): sign in again.";
    // The answer page the browser gets for a refused sign-in.
    std::u16string FailedPageTitle = u"Sign-in failed";
    std::u16string FailedPageText = u"Spotify did not accept this sign-in. Please try again.";
    // The Profile page's heading while only the player on this computer is followed.
    std::u16string ProfileThisComputer = u"Spotify on this computer";
    // The Settings page's choice of the source of what plays, in the order of the stored
    // numbers.
    std::u16string SourceLabel = u"Now Playing from";
    std::u16string SourceWebApi = u"The Spotify Web API";
    std::u16string SourceThisComputer = u"The Spotify program on this computer";
    std::u16string SourceBoth = u"This computer's Spotify program, else the Web API";
    std::u16string UseLocalPlayerButton = u"Use the Spotify program on this computer instead";
    std::u16string NoSignInNeeded =
        u"No sign-in is needed: Tunebeacon follows the Spotify program on this computer.";
    // Where the line comes from at the moment, on the Authenticate page.
    std::u16string LineFromThisComputer =
        u"The line comes from the Spotify program on this computer.";
    std::u16string LineFromWebApi = u"The line comes from the Spotify Web API.";
    std::u16string LineFromNothing = u"Nothing plays: the line is empty.";
    // The tray icon's tooltip: what the program is doing.
    std::u16string TrayThisComputer = u"Following the Spotify program on this computer";
    std::u16string TrayWebApi = u"Following the Web API as %1";
    std::u16string TrayWebApiUnnamed = u"Following the Web API";
    std::u16string TrayQuota = u"Waiting for Spotify's quota until %1";
    std::u16string TraySignedOut = u"Signed out of Spotify";
    std::u16string TrayNothing = u"Nothing playing";
    // Spotify refused the requests for a reason the user must mend; %1 is Spotify's own message.
    std::u16string RefusedPremium =
        u"Spotify refused the requests: the owner of this Spotify app needs an active Premium "
        u"subscription. Choose Sign in to try again once that is so.";
    std::u16string RefusedNotRegistered =
        u"Spotify refused the requests: your Spotify account is not one of this app's users. Add "
        u"it under the app's User Management on %1, then choose Sign in.";
    std::u16string RefusedOther =
        u"Spotify refused the requests: \"%1\". Choose Sign in to try again.";
    std::u16string TrayRefusedPremium = u"Spotify refused: the app's owner needs Premium";
    std::u16string TrayRefusedNotRegistered =
        u"Spotify refused: add your account under the app's User Management";
    std::u16string TrayRefusedOther = u"Spotify refused: %1";
    // Spotify ends a sign-in six months after it was made; %1 is the day.
    std::u16string SignInEnds = u"Spotify ends this sign-in on %1 (sign-ins last six months): "
                                u"sign out and sign in again before then.";
    // The Spotify program on Windows without a media session: only its window title is read.
    std::u16string LineFromWindowTitle =
        u"The line comes from the Spotify program's window title. Turn on \"Show desktop "
        u"overlay when using media keys\" in Spotify's Settings (Display) for the album, the "
        u"pause and the cover.";
    std::u16string TrayWindowTitle = u"Following the Spotify program's window title";
    // While Spotify's quota wait holds the line; %1 is the time it ends.
    std::u16string LineQuota =
        u"Spotify's quota for this app is spent: the line stays as it is until %1.";
};

// The key names of section "SignIn", each with its text in `texts`, in the file's order.
template <typename Texts, typename Visit> void forEachSignInText(Texts& texts, Visit visit) {
    visit(u"Intro", texts.Intro);
    visit(u"Step1", texts.Step1);
    visit(u"Step2", texts.Step2);
    visit(u"Step3", texts.Step3);
    visit(u"Step4", texts.Step4);
    visit(u"ExternalBrowser", texts.ExternalBrowser);
    visit(u"BrowserNotPrepared", texts.BrowserNotPrepared);
    visit(u"StepField", texts.StepField);
    visit(u"ClientIdLabel", texts.ClientIdLabel);
    visit(u"SignInButton", texts.SignInButton);
    visit(u"SignOutButton", texts.SignOutButton);
    visit(u"NotAClientId", texts.NotAClientId);
    visit(u"SignedIn", texts.SignedIn);
    visit(u"SignedInAs", texts.SignedInAs);
    visit(u"SignedOut", texts.SignedOut);
    visit(u"SignInFailed", texts.SignInFailed);
    visit(u"SignInCancelled", texts.SignInCancelled);
    visit(u"BrowserNotStarted", texts.BrowserNotStarted);
    visit(u"EmptyClientId", texts.EmptyClientId);
    visit(u"SessionEnded", texts.SessionEnded);
    visit(u"SessionExpired", texts.SessionExpired);
    visit(u"StoredSessionExpired", texts.StoredSessionExpired);
    visit(u"FailedPageTitle", texts.FailedPageTitle);
    visit(u"FailedPageText", texts.FailedPageText);
    visit(u"ProfileThisComputer", texts.ProfileThisComputer);
    visit(u"SourceLabel", texts.SourceLabel);
    visit(u"SourceWebApi", texts.SourceWebApi);
    visit(u"SourceThisComputer", texts.SourceThisComputer);
    visit(u"SourceBoth", texts.SourceBoth);
    visit(u"UseLocalPlayerButton", texts.UseLocalPlayerButton);
    visit(u"NoSignInNeeded", texts.NoSignInNeeded);
    visit(u"LineFromThisComputer", texts.LineFromThisComputer);
    visit(u"LineFromWebApi", texts.LineFromWebApi);
    visit(u"LineFromNothing", texts.LineFromNothing);
    visit(u"TrayThisComputer", texts.TrayThisComputer);
    visit(u"TrayWebApi", texts.TrayWebApi);
    visit(u"TrayWebApiUnnamed", texts.TrayWebApiUnnamed);
    visit(u"TrayQuota", texts.TrayQuota);
    visit(u"TraySignedOut", texts.TraySignedOut);
    visit(u"TrayNothing", texts.TrayNothing);
    visit(u"RefusedPremium", texts.RefusedPremium);
    visit(u"RefusedNotRegistered", texts.RefusedNotRegistered);
    visit(u"RefusedOther", texts.RefusedOther);
    visit(u"TrayRefusedPremium", texts.TrayRefusedPremium);
    visit(u"TrayRefusedNotRegistered", texts.TrayRefusedNotRegistered);
    visit(u"TrayRefusedOther", texts.TrayRefusedOther);
    visit(u"SignInEnds", texts.SignInEnds);
    visit(u"LineFromWindowTitle", texts.LineFromWindowTitle);
    visit(u"TrayWindowTitle", texts.TrayWindowTitle);
    visit(u"LineQuota", texts.LineQuota);
}

// Replaces %1 to %9 by the values given; a number without a value stays as it is.
std::u16string fillIn(std::u16string_view text, std::initializer_list<std::u16string_view> values);

// The registration steps, one paragraph: the intro, a blank line, then the four steps; with
// the field, the field's step 3 stands in for the last two.
std::u16string signInHelp(const SignInTexts& texts, std::u16string_view redirectUri,
                          std::u16string_view clientFile, bool withField = false);

} // namespace tb
