// Signing in once: the Client ID typed into the page, the session kept in the secret store
// across starts, signing out, and the end of a session that can no longer be renewed.
#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "settings/temp_config.h"
#include "spotify/sign_in/client_registration.h"
#include "spotify/sign_in/sign_in_browser_choice.h"
#include "spotify/sign_in_fixture.h"
#include "support/form_access.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace tb {
namespace {

// Unlike the RT1 and RT2 of the scripted answers, so a test can tell whether the stored token is
// still the seeded one.
constexpr char kStoredToken[] = "AQDstoredRefreshToken-0123456789";

// Drives the whole form through the sign-in fixture. The store belongs to the test and not to the
// form, so calling start() twice plays two runs of the program over the same keyring, while the
// front end and its records of requests and opened pages begin anew.
class Session : public SignInFixture {
protected:
    void SetUp() override { store = std::make_shared<test::MemorySecretStore>(); }
    // Goes through h at each call because start() makes a new form; a reference kept from before
    // it would belong to the earlier run.
    FormModel& m() { return h->form->model(); }
    bool logged(std::u16string_view line) const {
        const auto l = log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Plays the user's part in the browser: the redirect carries the state of the sign-in now
    // open, and the second settle() lets the code be exchanged and the session stored. A failed
    // ASSERT here leaves only this helper, and the test goes on.
    void signInWithTheBrowser() {
        settle(); // the look for a stored session comes first
        ASSERT_FALSE(openedUri().empty());
        ASSERT_TRUE(redirect({u"code=A", u"state=" + state()}).has_value());
        settle();
    }
    // The count grows over the whole run, so tests compare it with an earlier reading.
    std::size_t sent() const { return h->frontEnd.broadcaster.sent.size(); }
    // The value is read only if it exists; a missing one counts as no sign-in kept, just like a
    // value other than 1.
    bool signInKeptNoted() {
        MemoryRegistry reg(h->frontEnd.settings);
        reg.OpenKey(kSettingsKey, false);
        return reg.ValueExists(kSignInKept) && reg.ReadInteger(kSignInKept) == 1;
    }
};

TEST_F(Session, TheClientIdTypedIntoThePageIsCheckedStoredPrivatelyAndSignsInAtOnce) {
    TempConfig config;
    clientId.clear();
    start();
    ASSERT_TRUE(m().shown("edtClientId"));
    // Blanks alone count as nothing typed and get the request for an ID, not the complaint about a
    // malformed one. The text is left selected, so that pasting replaces it.
    for (const std::u16string empty : {u"", u"   "}) {
        m().setText("edtClientId", empty);
        h->form->raise("btnSignIn", UiEvent::Click);
        EXPECT_EQ(m().get("lblAuthStatus").caption, u"Paste your Client ID first.");
        EXPECT_EQ(m().textSelected(), "edtClientId");
    }
    // One character short, one too many, a g among the hexadecimal digits, and a blank in the
    // middle: only blanks around the ID are dropped, not those within it.
    const std::u16string notOne[] = {
        u"0123456789abcdef0123456789abcde", u"0123456789abcdef0123456789abcdef0",
        u"0123456789abcdeg0123456789abcdef", u"0123456789abcdef 0123456789abcdef"};
    for (const auto& text : notOne) {
        m().setText("edtClientId", text);
        h->form->raise("btnSignIn", UiEvent::Click);
        EXPECT_EQ(m().get("lblAuthStatus").caption,
                  u"That is not a Client ID: Spotify's have 32 characters, 0-9 and a-f.")
            << toUtf8(text);
        EXPECT_TRUE(m().shown("lblAuthStatus"));
    }
    // Checked after all six attempts: a refused text must neither reach the file nor open a
    // browser.
    EXPECT_FALSE(std::filesystem::exists(clientRegistrationPath())) << "nothing stored";
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());

    // Pasted with blanks around it, in capitals: the identifier Spotify issued. Enter in the
    // field does what Sign in does.
    m().setText("edtClientId", u"  0123456789ABCDEF0123456789abcdef\n");
    EXPECT_TRUE(h->form->raise("edtClientId", UiEvent::Enter));
    const std::string path = clientRegistrationPath();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what is left must let the owner read and write
    // and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(loadClientRegistration().clientId, u"0123456789abcdef0123456789abcdef");
    // The & after the ID is part of what is looked for, so a newline or blank carried over from
    // the field would fail here.
    EXPECT_NE(openedUri().find(u"&client_id=0123456789abcdef0123456789abcdef&"),
              std::u16string::npos);
    EXPECT_TRUE(listener().active());
    // Until the browser comes back, the ID can still be corrected and the sign-in started over.
    EXPECT_TRUE(m().shown("edtClientId"));
    EXPECT_EQ(m().get("edtClientId").text, u"0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(m().shown("btnSignIn"));
    EXPECT_TRUE(m().get("lblAuthStatus").caption.empty());
    signInWithTheBrowser();
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    EXPECT_FALSE(m().shown("edtClientId"));
    EXPECT_FALSE(m().shown("btnSignIn"));
}

// A well-formed but wrong Client ID: Spotify's page says so, and the stored one is corrected in
// the field, after a restart or a sign-out alike.
TEST_F(Session, TheStoredClientIdCanBeCorrectedWheneverNoSessionIsSignedIn) {
    TempConfig config;
    // Only the fixture's configuration holds this ID; the registration file appears once the
    // corrected one is stored.
    clientId = u"ffffffffffffffffffffffffffffffff"; // as stored at an earlier start
    start();
    settle();
    ASSERT_TRUE(m().shown("edtClientId"));
    EXPECT_EQ(m().get("edtClientId").text, u"ffffffffffffffffffffffffffffffff");
    EXPECT_NE(openedUri().find(u"client_id=ffffffffffffffffffffffffffffffff"),
              std::u16string::npos);
    m().setText("edtClientId", u"0123456789abcdef0123456789abcdef");
    // The sign-in under the wrong ID is still waiting for its browser. Sign in starts over with
    // the new ID rather than going on with the old one, and the redirect below completes that
    // second attempt.
    h->form->raise("btnSignIn", UiEvent::Click);
    EXPECT_EQ(loadClientRegistration().clientId, u"0123456789abcdef0123456789abcdef");
    EXPECT_NE(openedUri().find(u"client_id=0123456789abcdef0123456789abcdef"),
              std::u16string::npos);
    signInWithTheBrowser();
    ASSERT_TRUE(h->form->UpdateTimer().enabled());

    h->form->raise("btnSignOut", UiEvent::Click);
    EXPECT_TRUE(m().shown("edtClientId"));
    // Signing out forgets the session but not the Client ID, which is offered again for the next
    // sign-in.
    EXPECT_EQ(m().get("edtClientId").text, u"0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(m().shown("btnSignIn"));
}

// Settings show the ID in use: it can be corrected there while nothing uses it, and is
// read-only with Sign out beside it while a session is signed in.
TEST_F(Session, TheSettingsPageShowsTheClientIdAndSignsOutWhileSignedIn) {
    TempConfig config;
    clientId = u"ffffffffffffffffffffffffffffffff";
    start();
    settle();
    EXPECT_EQ(m().get("edtSettingsClientId").text, u"ffffffffffffffffffffffffffffffff");
    EXPECT_FALSE(m().get("edtSettingsClientId").readOnly);
    EXPECT_FALSE(m().shown("btnSettingsSignOut"));

    const struct {
        std::u16string typed;
        std::u16string said;
    } refused[] = {
        {u"", u"Paste your Client ID first."},
        {u"0123456789abcdef",
         u"That is not a Client ID: Spotify's have 32 characters, 0-9 and a-f."},
    };
    // Leaving the field is what commits it. A refused text brings one message, puts the ID in use
    // back into the field and leaves the file unwritten, so a half-typed ID cannot replace a
    // working one.
    for (const auto& r : refused) {
        const std::size_t before = h->frontEnd.dialogs.shown.size();
        m().setText("edtSettingsClientId", r.typed);
        h->form->raise("edtSettingsClientId", UiEvent::Exit);
        // An ASSERT, because the next line takes the last dialog, and back() on an empty vector is
        // undefined.
        ASSERT_EQ(h->frontEnd.dialogs.shown.size(), before + 1) << toUtf8(r.typed);
        EXPECT_EQ(h->frontEnd.dialogs.shown.back().text, r.said);
        EXPECT_EQ(m().get("edtSettingsClientId").text, u"ffffffffffffffffffffffffffffffff");
        EXPECT_FALSE(std::filesystem::exists(clientRegistrationPath())) << "nothing stored";
    }

    // The same trimming and lower-casing as on the sign-in page. Both fields must then show the
    // one stored form of the ID, or a later Sign in could use the old text of the other page.
    m().setText("edtSettingsClientId", u" 0123456789ABCDEF0123456789abcdef ");
    h->form->raise("edtSettingsClientId", UiEvent::Exit);
    EXPECT_EQ(loadClientRegistration().clientId, u"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(m().get("edtSettingsClientId").text, u"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(m().get("edtClientId").text, u"0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(logged(u"The Client ID was changed on the Settings page"));
    h->form->raise("btnSignIn", UiEvent::Click);
    EXPECT_NE(openedUri().find(u"client_id=0123456789abcdef0123456789abcdef"),
              std::u16string::npos);
    signInWithTheBrowser();
    ASSERT_TRUE(h->form->UpdateTimer().enabled());
    EXPECT_TRUE(m().get("edtSettingsClientId").readOnly);
    EXPECT_TRUE(m().shown("btnSettingsSignOut"));
    EXPECT_EQ(m().get("btnSettingsSignOut").caption, u"Sign out");

    h->form->raise("btnSettingsSignOut", UiEvent::Click);
    settle();
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    // The session is filed under the corrected ID in lower case, not under the one the program
    // started with.
    EXPECT_EQ(store->stored("0123456789abcdef0123456789abcdef"), std::nullopt)
        << "the session is forgotten";
    EXPECT_FALSE(m().get("edtSettingsClientId").readOnly);
    EXPECT_FALSE(m().shown("btnSettingsSignOut"));
    EXPECT_TRUE(m().shown("btnSignIn"));
    EXPECT_EQ(m().get("edtSettingsClientId").text, u"0123456789abcdef0123456789abcdef");
}

TEST(ClientIdFile, TheClientIdReplacesTheOldLineAndKeepsTheOthers) {
    TempConfig config;
    const auto file = config.configHome() / "tunebeacon" / "client.ini";
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed and so flushed at the end of this statement, before
    // storeClientId reads the file.
    std::ofstream(file) << "# mine\nclient_id = old\nclient_secret=s\n";
    // Made readable to everybody first, so the 0600 below shows that storing tightens a file that
    // was already there.
    chmod(file.c_str(), 0644);
    storeClientId(u"0123456789abcdef0123456789abcdef");
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The old line is recognised despite the blanks around its equals sign and is removed. The new
    // one goes to the top, and the comment and the other key follow in their old order.
    EXPECT_EQ(text, "client_id=0123456789abcdef0123456789abcdef\n# mine\nclient_secret=s\n");
    struct stat info {};
    stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Session, ASignInIsKeptAndTheNextStartPollsWithoutABrowser) {
    start();
    signInWithTheBrowser();
    EXPECT_EQ(store->stored(kClientId), "RT1");
    EXPECT_TRUE(signInKeptNoted()) << "the next start prepares no browser for it";

    // The next start: the stored refresh token, renewed; no listener and no browser.
    refreshAnswer = R"({"access_token":"AT2","token_type":"Bearer","expires_in":3600,)"
                    R"("refresh_token":"RT2"})";
    // The second run: the store still holds RT1 from the first, while the front end is new, so the
    // counts below leave out the first run's code exchange.
    start();
    settle();
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());
    // The run may have made no listener at all, so the pointer is checked before listener() is
    // used.
    EXPECT_TRUE(h->frontEnd.listener == nullptr || !listener().active());
    const auto token = requestsTo("https://accounts.test/api/token");
    ASSERT_EQ(token.size(), 1u);
    // The 43 characters end with the & after RT1, so a longer token that merely starts with RT1
    // would not pass.
    EXPECT_EQ(token[0].body.substr(0, 43), "grant_type=refresh_token&refresh_token=RT1&");
    EXPECT_EQ(store->stored(kClientId), "RT2") << "a new refresh token replaces the old at once";
    EXPECT_TRUE(logged(u"Signed in with the stored Spotify session"));
    EXPECT_EQ(requestsTo("https://api.test/v1/me").size(), 1u);
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    EXPECT_EQ(m().activePage(), 1);
    EXPECT_TRUE(m().shown("btnSignOut"));
    pollOnce();
    const auto polls = requestsTo("https://api.test/v1/me/player/currently-playing");
    ASSERT_EQ(polls.size(), 1u);
    // AT2 comes from the renewal, so the poll uses the new access token and not one left from the
    // first run.
    EXPECT_NE(std::find(polls[0].headers.begin(), polls[0].headers.end(),
                        std::pair<std::string, std::string>("Authorization", "Bearer AT2")),
              polls[0].headers.end());
}

TEST_F(Session, ARefusedStoredSessionIsForgottenAndTheBrowserSignsInWithTheReason) {
    store->seed(kClientId, kStoredToken);
    // A 400 from the token endpoint is a refusal for good: the token is dropped and the browser
    // opened within the same start. A 503 is treated otherwise, as a later test shows.
    refreshStatus = 400;
    start();
    settle();
    EXPECT_EQ(store->stored(kClientId), std::nullopt);
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), 1u);
    EXPECT_NE(m().get("lblAuthStatus").caption.find(u"six months"), std::u16string::npos);
    signInWithTheBrowser();
    EXPECT_EQ(store->stored(kClientId), "RT1");
}

// Another copy of the program, or a sign-in since, stored a newer token while the refused one
// was on its way: only the refused token is forgotten, whichever renewal was refused.
TEST_F(Session, ARefusedRenewalForgetsOnlyTheTokenThatWasRefused) {
    // Each renewal is refused, and while its answer is on the way a newer token is stored.
    std::string newer;
    // Holds newer by reference, so the test switches the race on and off by setting or clearing
    // it. The newer token is stored before the refusal is returned, which puts the change between
    // the program's request and its handling of the answer.
    const auto refusingWhileANewerOneIsStored = [&](const HttpRequest& r) {
        HttpResponse a;
        a.headers.emplace_back("Content-Type", "application/json");
        // Anything but the token endpoint answers 401, so a poll is driven into a renewal.
        a.status = 401;
        if (r.url == "https://accounts.test/api/token") {
            const bool refresh = r.body.find("grant_type=refresh_token") != std::string::npos;
            if (refresh && !newer.empty())
                store->seed(kClientId, newer);
            // Only renewals are refused; exchanging a code still works, or the browser sign-in in
            // the middle of the test could not succeed.
            a.status = refresh ? 400 : 200;
            a.body = refresh ? R"({"error":"invalid_grant"})" : tokenAnswer;
        }
        return a;
    };
    store->seed(kClientId, kStoredToken);
    newer = "AQDnewerTokenOfAnotherCopy";
    // Set before the form is created, because the renewal begins during start(). It stays in force
    // for the second start() below.
    beforeCreate = [&](ScriptedFrontEnd& fe) { fe.http->answer(refusingWhileANewerOneIsStored); };
    start();
    settle();
    EXPECT_TRUE(logged(u"Spotify refused the stored session (invalid_grant): signing in again"));
    EXPECT_EQ(store->stored(kClientId), newer);

    // Signed in, then the poll's renewal refused.
    newer.clear();
    // With newer empty the store is left alone, so RT1 is the token in use when the poll comes.
    signInWithTheBrowser();
    ASSERT_EQ(store->stored(kClientId), "RT1");
    newer = "AQDanotherNewerToken";
    // The poll gets 401, the renewal with RT1 gets 400, and the session ends. Forgetting by Client
    // ID alone would also erase the token stored meanwhile.
    pollOnce();
    EXPECT_FALSE(h->form->UpdateTimer().enabled()) << "the session ended";
    EXPECT_EQ(store->stored(kClientId), newer);

    // Without a newer one, the refused token goes, as before.
    store->seed(kClientId, kStoredToken);
    newer.clear();
    start();
    settle();
    EXPECT_EQ(store->stored(kClientId), std::nullopt);
}

TEST_F(Session, WithoutASecretStoreTheProgramSaysSoOnceAndSignsInEachRun) {
    store->setUnavailable(true);
    start();
    settle();
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), 1u);
    signInWithTheBrowser();
    const auto l = log();
    // Compares only the start of the line, so the rest may tell the cause. One line is expected
    // although the store fails both at the start and after the sign-in.
    EXPECT_EQ(std::count_if(l.begin(), l.end(),
                            [](const auto& line) {
                                return line.rfind(u"No secret store to keep the sign-in", 0) == 0;
                            }),
              1);
}

TEST_F(Session, ASpotifyThatCannotBeReachedAtStartKeepsTheStoredSessionAndTriesAgain) {
    store->seed(kClientId, kStoredToken);
    // A server error says nothing about the token, so it must be neither forgotten nor replaced by
    // a browser sign-in.
    refreshStatus = 503;
    start();
    settle();
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());
    EXPECT_EQ(store->stored(kClientId), kStoredToken);
    pollOnce();
    EXPECT_TRUE(requestsTo("https://api.test").empty()) << "no request without a token";
    refreshStatus = 200;
    // Moves the test's clock past the wait before another try, without sleeping.
    clock += std::chrono::seconds(31);
    pollOnce();
    // The failed one at the start and the one after the wait; the poll in between asked for no
    // token.
    EXPECT_EQ(requestsTo("https://accounts.test/api/token").size(), 2u);
    EXPECT_EQ(requestsTo("https://api.test/v1/me").size(), 1u) << "the profile, once renewed";
    pollOnce();
    EXPECT_EQ(requestsTo("https://api.test/v1/me/player/currently-playing").size(), 1u);
}

TEST_F(Session, SigningOutForgetsTheSessionStopsThePollAndClearsTheLineOnce) {
    start();
    signInWithTheBrowser();
    pollOnce();
    const auto before = sent();
    // A name and a one-pixel picture are put in by hand, so that the checks below see them cleared
    // and not merely never set.
    m().setCaption("lblUsername", u"Someone");
    m().setBitmap("imgPicture", std::make_shared<Bitmap>(Bitmap{1, 1, {1, 2, 3, 255}}));
    h->form->raise("btnSignOut", UiEvent::Click);
    settle();
    TfrmMainAccess::flushLine(*h->form); // the poll's message went out just before
    // One message clears the line; a second would mean that stopping the poll and signing out each
    // sent their own.
    EXPECT_EQ(sent(), before + 1);
    EXPECT_FALSE(signInKeptNoted());
    EXPECT_EQ(m().get("lblUsername").caption, u"Not Authenticated");
    EXPECT_EQ(m().get("imgPicture").bitmap, nullptr) << "the placeholder again";
    EXPECT_EQ(store->stored(kClientId), std::nullopt);
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    EXPECT_EQ(m().get("lblAuthStatus").caption, u"Signed out of Spotify.");
    EXPECT_TRUE(m().shown("btnSignIn"));
    EXPECT_FALSE(m().shown("btnSignOut"));

    // Signing in again from the page: the listener starts anew, with a new state.
    const std::u16string oldState = state();
    h->form->raise("btnSignIn", UiEvent::Click);
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), 2u);
    EXPECT_NE(state(), oldState);
    signInWithTheBrowser();
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    EXPECT_EQ(store->stored(kClientId), "RT1");
}

TEST_F(Session, A401ThatARenewalCannotMendEndsTheSessionWithABalloonWhileHidden) {
    apiAnswer = [](const HttpRequest&) {
        HttpResponse a;
        a.status = 200;
        a.body = R"({"is_playing":true,"item":{"name":"Song","artists":[{"name":"A"}]}})";
        return a;
    };
    start();
    signInWithTheBrowser();
    pollOnce();
    EXPECT_FALSE(listener().active()) << "the first tick stops the listener";
    ASSERT_EQ(m().get("lblSong").caption, u"Song");
    const auto playing = sent();
    // From here the API refuses any token while the token endpoint keeps renewing, so the session
    // ends because a renewed token is refused, not because a renewal failed.
    h->frontEnd.http->answer([this](const HttpRequest& r) {
        HttpResponse a;
        a.headers.emplace_back("Content-Type", "application/json");
        a.status = 401;
        if (r.url == "https://accounts.test/api/token") {
            a.status = 200;
            a.body = refreshAnswer;
        }
        return a;
    });
    pollOnce(); // 401: a renewal
    // One 401 is no reason to end the session: the access token may just have run out, and it has
    // only now been renewed.
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    pollOnce(); // 401 again with the renewed token: nothing will mend it
    TfrmMainAccess::flushLine(*h->form);
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    EXPECT_EQ(sent(), playing + 1) << "the line is cleared once";
    EXPECT_EQ(m().activePage(), 0);
    EXPECT_EQ(m().get("lblAuthStatus").caption,
              u"Your Spotify session has ended. Choose Sign in to sign in again.");
    EXPECT_TRUE(m().shown("btnSignIn"));
    ASSERT_FALSE(h->frontEnd.tray.balloons.empty());
    EXPECT_EQ(h->frontEnd.tray.balloons.back().text, m().get("lblAuthStatus").caption);
    EXPECT_EQ(h->frontEnd.tray.balloons.back().icon, BalloonIcon::Warning);
    EXPECT_EQ(store->stored(kClientId), std::nullopt);

    // The balloon leads to where the user signs in again.
    m().setActivePage(3);
    h->frontEnd.tray.clickBalloon();
    EXPECT_TRUE(h->frontEnd.visible());
    EXPECT_EQ(m().activePage(), 0);

    h->form->raise("btnSignIn", UiEvent::Click);
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), 2u);
}

// A start to the tray ("StartMinimized", the first start's default) gives way when nothing can
// go on without the user; otherwise the window goes to the tray with the About page, as stored.
TEST_F(Session, TheWindowShowsTheAuthenticatePageWhenTheUserMustAct) {
    // What the store holds at the start and how its renewal ends: no token, a token renewed with
    // 200, or a token refused with 400.
    enum class Stored { None, Renewed, Refused };
    const struct {
        const char* what;
        bool clientId;
        std::int32_t source;
        bool playerHere; // the Spotify program runs on this computer at start
        Stored stored;
        bool mustAct;
    } cases[] = {
        {"no Client ID, the Web API only", false, 0, false, Stored::None, true},
        {"no Client ID, no player here", false, 2, false, Stored::None, true},
        {"no Client ID, the player here serves", false, 2, true, Stored::None, false},
        {"a Client ID and no sign-in kept", true, 2, true, Stored::None, true},
        {"the stored sign-in expired", true, 2, true, Stored::Refused, true},
        {"a stored sign-in renewed", true, 2, true, Stored::Renewed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so a row makes its own store; otherwise a token from
        // an earlier row would count as a kept sign-in.
        store = std::make_shared<test::MemorySecretStore>();
        if (c.stored != Stored::None)
            store->seed(kClientId, kStoredToken);
        refreshStatus = c.stored == Stored::Refused ? 400 : 200;
        clientId = c.clientId ? u"0123456789abcdef0123456789abcdef" : u"";
        // The source and the player must be in place before the form is created, as they decide
        // what the start does. Capturing c by reference works because it names an element of
        // cases, which outlives the loop.
        beforeCreate = [&c](ScriptedFrontEnd& fe) {
            storeSource(fe, c.source);
            fe.localPlayerAtStart.present = c.playerHere;
        };
        start();
        h->frontEnd.show(); // as the front end does after the creation sequence
        settle();
        EXPECT_EQ(h->frontEnd.visible(), c.mustAct);
        // Page 0 when the user must act; otherwise page 1 with a Client ID and page 3 without. The
        // third row, served by the local player without an ID, thus ends hidden on page 3, and the
        // last row hidden on page 1.
        EXPECT_EQ(m().activePage(), c.mustAct ? 0 : (c.clientId ? 1 : 3));
        // Ends this row's run before the next one starts. GoogleTest calls it once more after the
        // test, so it has to bear being run twice.
        TearDown();
    }
}

TEST_F(Session, NoBalloonWhileTheWindowIsShown) {
    start();
    signInWithTheBrowser();
    // A first start goes to the tray once the window has been shown; then the user opens it.
    h->frontEnd.show();
    settle();
    h->frontEnd.show();
    ASSERT_TRUE(h->frontEnd.visible());
    // Going to the tray has already shown a balloon, so the list is compared with this count and
    // not expected to be empty.
    const auto balloons = h->frontEnd.tray.balloons.size(); // the one of going to the tray
    h->frontEnd.http->answer([](const HttpRequest& r) {
        HttpResponse a;
        // The renewal is refused as well, so a single poll ends the session, where a renewal that
        // works takes two.
        a.status = r.url == "https://accounts.test/api/token" ? 400 : 401;
        a.body = R"({"error":"invalid_grant"})";
        return a;
    });
    pollOnce();
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    // The reason still appears on the page; only the balloon is left out while the window can be
    // seen.
    EXPECT_NE(m().get("lblAuthStatus").caption.find(u"six months"), std::u16string::npos);
    EXPECT_EQ(h->frontEnd.tray.balloons.size(), balloons);
}

} // namespace
} // namespace tb
