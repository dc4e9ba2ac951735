/*
 * Checks how completePlatform treats the three sorts of member in the bundle a window is built
 * from. A missing required member throws and is named, an empty defaulted one is filled in, and an
 * optional one stays empty. The last tests build whole windows, to show that one without a
 * redirect listener still starts and what the debug echo writes.
 */
#include "settings/registry.h"
#include "shell/frm_main.h"
#include "shell/platform_services.h"
#include "shell/scripted/scripted_front_end.h"
#include "spotify/sign_in/configuration.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tb {
namespace {

// The untouched bundle is accepted first, so each later failure comes from the one member dropped.
TEST(PlatformBundle, AMissingRequiredMemberIsNamed) {
    ScriptedFrontEnd fe;
    const struct {
        const char* member;
        std::function<void(Platform&)> drop;
    } cases[] = {
        {"app", [](Platform& p) { p.app = nullptr; }},
        {"window", [](Platform& p) { p.window = nullptr; }},
        {"ui", [](Platform& p) { p.ui = nullptr; }},
        {"dialogs", [](Platform& p) { p.dialogs = nullptr; }},
        {"broadcaster", [](Platform& p) { p.broadcaster = nullptr; }},
        {"http", [](Platform& p) { p.http = nullptr; }},
        {"urlOpener", [](Platform& p) { p.urlOpener = nullptr; }},
        {"jpeg", [](Platform& p) { p.jpeg = nullptr; }},
        {"tray", [](Platform& p) { p.tray = nullptr; }},
        {"privateProfile", [](Platform& p) { p.privateProfile = nullptr; }},
        {"directorySearch", [](Platform& p) { p.directorySearch = nullptr; }},
    };
    EXPECT_NO_THROW(completePlatform(fe.platform()));
    for (const auto& c : cases) {
        // A fresh copy for each case, so that dropped members do not add up and hide which one was
        // named.
        Platform p = fe.platform();
        c.drop(p);
        try {
            completePlatform(p);
            ADD_FAILURE() << c.member << " was not required";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("the platform has no ") + c.member);
        }
        // The form's constructor makes the same demand, so an incomplete bundle fails before a
        // window exists.
        EXPECT_THROW(TfrmMain(p, false), std::invalid_argument) << c.member;
    }
}

TEST(PlatformBundle, EmptyDefaultedMembersStandForTheBuiltInServicesTheClockAndMemory) {
    ScriptedFrontEnd fe;
    Platform bare = fe.platform();
    bare.spotify = nullptr;
    bare.now = nullptr;
    bare.makeRegistry = nullptr;
    const Platform p = completePlatform(bare);

    ASSERT_TRUE(p.spotify);
    EXPECT_EQ(p.spotify->webApiBase, "https://api.spotify.com");
    EXPECT_EQ(p.spotify->accountsBase, "https://accounts.spotify.com");
    EXPECT_EQ(p.spotify->redirectPort, 9090);
    EXPECT_TRUE(p.spotify->clientId.empty());

    ASSERT_TRUE(p.now);
    // Shows that the default clock gives a time after its epoch and not a zero value.
    EXPECT_GT(p.now().time_since_epoch().count(), 0);

    // Settings that last for the run: each accessor starts on an empty store of its own.
    ASSERT_TRUE(p.makeRegistry);
    auto registry = p.makeRegistry([](const std::u16string&) {});
    ASSERT_TRUE(registry->OpenKey(kSettingsKey, true));
    registry->WriteInteger(u"PoolInterval", 700);
    EXPECT_EQ(registry->ReadInteger(u"PoolInterval"), 700);
    auto another = p.makeRegistry([](const std::u16string&) {});
    // Opening with true creates the key, so this succeeds on the empty store, and the missing
    // value shows that the two registries share nothing.
    ASSERT_TRUE(another->OpenKey(kSettingsKey, true));
    EXPECT_FALSE(another->ValueExists(u"PoolInterval"));

    // Optional members stay empty: nothing stands in for them.
    bare.embeddedBrowser = nullptr;
    bare.makeRedirectListener = nullptr;
    bare.debugEcho = nullptr;
    const Platform none = completePlatform(bare);
    EXPECT_EQ(none.embeddedBrowser, nullptr);
    EXPECT_FALSE(none.makeRedirectListener);
    EXPECT_FALSE(none.debugEcho);
}

TEST(PlatformBundle, WhatTheBuilderGaveIsKept) {
    ScriptedFrontEnd fe;
    auto config = std::make_shared<SpotifyConfiguration>();
    config->redirectPort = 9191;
    fe.useSpotifyConfiguration(config);
    const Platform p = completePlatform(fe.platform());
    // Compares pointers: the bundle must hold the very configuration object it was given, not one
    // with equal values.
    EXPECT_EQ(p.spotify, config);
    EXPECT_EQ(p.tray, &fe.tray);
    EXPECT_EQ(p.http, fe.http);
}

TEST(PlatformBundle, AWindowWithoutARedirectListenerStartsAndSaysHowToSignIn) {
    // The null factory leaves the window nothing to listen with, so the listener stays null below
    // and the page's help has to name port 9090.
    ScriptedForm h(false, [](ScriptedFrontEnd& fe) { fe.useRedirectListeners(nullptr); });
    h.form->FormCreate();
    EXPECT_EQ(h.frontEnd.listener, nullptr);
    EXPECT_TRUE(h.frontEnd.dialogs.shown.empty());
    EXPECT_NE(h.form->model().get("WebBrowser1").caption.find(u"9090"), std::u16string::npos);
}

TEST(DebugEcho, TheTerminalGetsOutsideControlsWrittenOutAndTheDebugPageTheTextAsItIs) {
    ScriptedFrontEnd fe;
    fe.useDebugEcho(echoToStandardError);
    TfrmMain form(fe.platform(), true);
    fe.attach(form);
    // Mixes a carriage return, terminal sequences and an inner newline, which the echo and the
    // page treat differently.
    const std::u16string line = u"Is Playing: true\r\x1b]0;owned\x07\x1b[31mRed\nINFO forged - A,";
    testing::internal::CaptureStderr();
    form.DebugLine(line);
    const std::string echoed = testing::internal::GetCapturedStderr();
    // The carriage return passes through, but the inner newline becomes \x0a, so one DebugLine
    // call gives one terminal line and "INFO forged" cannot look like an entry of its own. The
    // real newline at the end is added by the echo.
    EXPECT_EQ(echoed, "Is Playing: true\r\\x1b]0;owned\\x07\\x1b[31mRed\\x0aINFO forged - A,\n");
    EXPECT_EQ(form.model().get("memDebug").lines.back(), line);
}

} // namespace
} // namespace tb
