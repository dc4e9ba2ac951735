// The follower of the player on this computer against players of our own (the stand-in of
// tests/support/mpris_stand_in.cpp) on a private session bus, and where there is no bus at
// all. Each suite runs in the setting CTest gives it (tests/spotify/CMakeLists.txt) and is
// skipped anywhere else: on the desktop's bus the real Spotify program would answer too.
#include "shell/scripted/fake_ui_loop.h"
#include "spotify/local_player/local_player_mpris_posix.h"
#include "spotify/local_player_test_support.h"
#include "spotify/source_choice.h"
#include "spotify/spotify_program_metadata.h"
#include "support/eventually.h"
#include "support/no_session_bus.h"
#include "support/sanitizer_build.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tb {
namespace {

namespace fs = std::filesystem;

// With no arguments this is a player that is there, does not play and names no track. The stopped
// flag keeps its member default, so a test that expects "Stopped" wraps the result in stopped().
LocalPlayerState present(bool playing = false, std::u16string title = {},
                         std::vector<std::u16string> artists = {}, std::u16string album = {},
                         std::u16string artUrl = {}) {
    return {
        true, playing, std::move(title), std::move(artists), std::move(album), std::move(artUrl)};
}

// Works on a copy, so one track can be expected in several conditions. Passing false gives a
// paused player, since the stopped flag is cleared either way.
LocalPlayerState playing(LocalPlayerState state, bool playing = true) {
    state.playing = playing;
    state.stopped = false;
    return state;
}

// What a player that says "Stopped" reports: nothing plays, whatever it still names.
LocalPlayerState stopped(LocalPlayerState state) {
    state.playing = false;
    state.stopped = true;
    return state;
}

// States are compared whole, so a report that still carried a title of the vanished player would
// not equal this one.
const LocalPlayerState absent{};

// Whether anything owns the name on the session bus, asked on a connection of the test's own.
bool nameHasOwner(const std::string& name) {
    // Opened at the first call and then kept. It therefore belongs to the bus that runs at that
    // moment, which matters to the test that restarts its bus. If opening throws, the next call
    // tries again.
    static GDBusConnection* bus = [] {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!connection)
            throw std::runtime_error("the test has no session bus");
        // By default GIO ends the process when the shared bus connection closes, which would take
        // the whole test program down.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        return connection;
    }();
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // An unanswered call is an error and not "no owner"; otherwise a broken bus would look like a
    // name that was let go.
    if (!reply)
        throw std::runtime_error("NameHasOwner went unanswered");
    gboolean owned = FALSE;
    // The format writes a gboolean, which is as wide as an int, so a C++ bool could not be passed
    // here.
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// A stand-in player as a child process: commands on its standard input, each answered on its
// standard output once it has taken effect on the bus.
class StandIn {
public:
    // Returns only after the child has said "ready", so a follower started afterwards can find the
    // name at once. The child inherits the environment, and with it the bus address set at that
    // time.
    explicit StandIn(const std::string& player) : name_("org.mpris.MediaPlayer2." + player) {
        GError* error = nullptr;
        process_ =
            g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                           G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                             &error, TUNEBEACON_MPRIS_STAND_IN, "--name", player.c_str(), nullptr);
        if (!process_) {
            // The message is copied before the error that owns it is freed.
            const std::string why = error->message;
            g_error_free(error);
            throw std::runtime_error("the stand-in did not start: " + why);
        }
        // The pipe belongs to the process object; the line reader takes its own reference, and the
        // destructor releases both objects.
        lines_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
        expectAnswer("ready");
    }

    // Ends the stand-in and waits until the bus has let its name go, so that the next test
    // does not find it.
    ~StandIn() {
        // End of input is the child's cue to leave, so the pipe has to be closed before the wait
        // or the wait would not end.
        g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_object_unref(lines_);
        g_object_unref(process_);
        // The process being gone is not enough: the bus notices the lost connection on its own
        // time, so the name is polled until it is free.
        EXPECT_TRUE(eventually([&] { return !nameHasOwner(name_); })) << name_ << " stays";
    }

    // Returns once the change is on the bus, but the follower may not have seen it yet; tests call
    // reaches() for that. "return" is the command answered with "ready" instead of "done".
    void send(const std::string& command, const char* answer = "done") {
        const std::string line = command + "\n";
        // The newline ends the command for the child. A failed write leaves send() at once, as
        // waiting for an answer to it would be pointless.
        ASSERT_TRUE(g_output_stream_write_all(g_subprocess_get_stdin_pipe(process_), line.data(),
                                              line.size(), nullptr, nullptr, nullptr));
        expectAnswer(answer);
    }

private:
    void expectAnswer(const char* answer) {
        // Blocks until a line arrives. If the child has died the result is null, which
        // EXPECT_STREQ reports as a mismatch and g_free accepts.
        gchar* line = g_data_input_stream_read_line_utf8(lines_, nullptr, nullptr, nullptr);
        EXPECT_STREQ(line, answer) << "from the stand-in of " << name_;
        g_free(line);
    }

    std::string name_;
    GSubprocess* process_ = nullptr;
    GDataInputStream* lines_ = nullptr;
};

class MprisOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("TUNEBEACON_TEST_PRIVATE_SESSION_BUS"))
            GTEST_SKIP() << "runs on the private session bus CTest starts for it only";
    }

    // The listener writes to states_ through this. The tests hold the follower in a local
    // variable, so it is gone before the fixture's members are.
    std::unique_ptr<LocalPlayer> follow(const std::u16string& player) {
        auto follower = makePlatformLocalPlayer(ui_, player);
        follower->start([this](const LocalPlayerState& state) { states_.push_back(state); });
        return follower;
    }

    // Runs the hand-overs until the last state reported is the one expected.
    ::testing::AssertionResult reaches(const LocalPlayerState& expected) {
        // Only the last state counts, so steps in between are tolerated here. Tests that care
        // about the exact sequence compare states_ as a whole afterwards.
        if (ui_.runUntil([&] { return !states_.empty() && states_.back() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "last state " << ::testing::PrintToString(states_)
                                             << ", expected " << ::testing::PrintToString(expected);
    }

    FakeUiLoop ui_;
    std::vector<LocalPlayerState> states_;
};

TEST_F(MprisOnBus, FollowsPlayPauseAndTrackChangesOnceEach) {
    StandIn spotify("spotify");
    const auto follower = follow(u"spotify");
    EXPECT_EQ(follower->description(), u"MPRIS org.mpris.MediaPlayer2.spotify");
    const LocalPlayerState first = present(false, u"Song One", {u"First", u"Second", u"Third"},
                                           u"Album One", u"https://i.example/one.jpg");
    const LocalPlayerState second = present(false, u"Song Two", {u"Solo"}, u"", u"");

    // Waiting after each command keeps the states apart; without it two quick changes could merge
    // into one report and the list at the end would come up short.
    ASSERT_TRUE(reaches(stopped(present())));
    // Fields are separated by tabs: title, album, picture address, then one field for each artist.
    // "Song Two" with three tabs before "Solo" thus has neither album nor picture.
    spotify.send("track Song One\tAlbum One\thttps://i.example/one.jpg\tFirst\tSecond\tThird");
    ASSERT_TRUE(reaches(stopped(first)));
    spotify.send("play");
    ASSERT_TRUE(reaches(playing(first)));
    spotify.send("pause");
    ASSERT_TRUE(reaches(first));
    spotify.send("track Song Two\t\t\tSolo");
    ASSERT_TRUE(reaches(second));
    spotify.send("play");
    ASSERT_TRUE(reaches(playing(second)));
    spotify.send("stop");
    ASSERT_TRUE(reaches(stopped(second)));

    // Seven entries: one for the state at the start and one for each of the six commands.
    const std::vector<LocalPlayerState> expected = {
        stopped(present()), stopped(first), playing(first), first, second,
        playing(second),    stopped(second)};
    EXPECT_EQ(states_, expected) << "a state missing, or one reported twice";
}

TEST_F(MprisOnBus, TextBeyondTheBasicPlaneArrivesWhole) {
    StandIn spotify("spotify");
    spotify.send("track \U0001F3A7 夜に駆ける\tただのアルバム\t\tYOASOBI\t\U0001D11E Clef");
    spotify.send("play");
    // The follower starts after the track and "play" were sent, so the text comes from reading the
    // player's properties and not from a change signal.
    const auto follower = follow(u"spotify");
    const LocalPlayerState expected = present(true, u"\U0001F3A7 夜に駆ける",
                                              {u"YOASOBI", u"\U0001D11E Clef"}, u"ただのアルバム");
    ASSERT_TRUE(reaches(expected));
    // Two units for the headphones, one for the space and five for the Japanese characters make
    // eight.
    EXPECT_EQ(states_.back().title.size(), 8u) << "the headphones are a surrogate pair";
}

TEST_F(MprisOnBus, PlayerThatVanishesIsAbsentOnceAndReadAgainWhenBack) {
    // Started before the player exists, so the first report has to be the absent state and the
    // player's arrival has to be noticed later.
    const auto follower = follow(u"tbcoming");
    ASSERT_TRUE(reaches(absent)) << "no player yet";
    StandIn player("tbcoming");
    ASSERT_TRUE(reaches(stopped(present())));
    player.send("track Back Again\tAlbum\t\tBand");
    // Each state reached before the next change: only the latest waits for the UI thread.
    ASSERT_TRUE(reaches(stopped(present(false, u"Back Again", {u"Band"}, u"Album"))));
    player.send("play");
    const LocalPlayerState track = present(true, u"Back Again", {u"Band"}, u"Album");
    ASSERT_TRUE(reaches(track));
    player.send("vanish");
    ASSERT_TRUE(reaches(absent));
    player.send("return", "ready");
    ASSERT_TRUE(reaches(track)) << "what the player holds is read again";

    const std::vector<LocalPlayerState> expected = {
        absent,
        stopped(present()),
        stopped(present(false, u"Back Again", {u"Band"}, u"Album")),
        track,
        absent,
        track};
    EXPECT_EQ(states_, expected);
}

TEST_F(MprisOnBus, AnyPlayerModeShowsTheFirstThatPlays) {
    StandIn first("tbfirst");
    StandIn second("tbsecond");
    first.send("track One\t\t\tA");
    second.send("track Two\t\t\tB");
    // The two expectations differ on purpose: the first player is still stopped when it is shown,
    // while the second is seen playing and later paused.
    const LocalPlayerState one = stopped(present(false, u"One", {u"A"}));
    const LocalPlayerState two = present(false, u"Two", {u"B"});
    const auto follower = follow(u"*");
    EXPECT_EQ(follower->description(), u"MPRIS, any player");

    ASSERT_TRUE(reaches(one)) << "none plays: the first";
    second.send("play");
    ASSERT_TRUE(reaches(playing(two)));
    second.send("pause");
    // With the second paused nothing plays any more, so the choice falls back to the first player,
    // stopped as it is.
    ASSERT_TRUE(reaches(one));
    first.send("play");
    ASSERT_TRUE(reaches(playing(one)));
    second.send("play"); // both play: the first stays
    first.send("vanish");
    ASSERT_TRUE(reaches(playing(two)));
    // Counted before the first player returns, because its return adds another such state. A
    // switch to the second player and back while both played would have made it two.
    EXPECT_EQ(std::count(states_.begin(), states_.end(), playing(one)), 1);
    second.send("vanish");
    ASSERT_TRUE(reaches(absent));
    first.send("return", "ready");
    ASSERT_TRUE(reaches(playing(one)));
}

TEST_F(MprisOnBus, OddMetadataIsReadAsFarAsItGoes) {
    StandIn spotify("spotify");
    const auto follower = follow(u"spotify");
    ASSERT_TRUE(reaches(stopped(present())));
    // Each entry has an unexpected type. The number for a title and the list for a picture address
    // read as empty, the single string becomes a list of one artist, and the doubly wrapped album
    // is unwrapped.
    spotify.send("metadata {'xesam:title': <int32 7>, 'xesam:artist': <'Solo Artist'>,"
                 " 'xesam:album': <<'Wrapped Album'>>, 'mpris:artUrl': <['not', 'one']>}");
    ASSERT_TRUE(reaches(stopped(present(false, u"", {u"Solo Artist"}, u"Wrapped Album"))));
}

// The Spotify program's own metadata as it comes over the bus: the episode with its show for
// artist, the ad as nothing playing, which the line then clears.
TEST_F(MprisOnBus, SpotifyProgramsEpisodeShowsItsShowAndItsAdClearsTheLine) {
    StandIn spotify("spotify");
    const auto follower = follow(u"spotify");
    // A player that plays but names nothing. The ad must come out equal to this, so the same value
    // is expected before the episode and after the ad.
    const LocalPlayerState nothing = playing(present());
    const LocalPlayerState episode = playing(
        present(false, u"Tools That Outlive Us", {u"The Quiet Workshop"}, u"The Quiet Workshop",
                u"https://i.scdn.co/image/ab6765630000ba8a9c1d0e5b2f4a7c3e8d6b0f12"));
    const LocalPlayerState track = playing(
        present(false, u"Harbour Lights", {u"Mara Quell", u"The Low Tides"}, u"Saltwater Hours",
                u"https://i.scdn.co/image/ab67616d0000b27315ebbedaacef61af244262a8"));

    ASSERT_TRUE(reaches(stopped(present())));
    spotify.send("play");
    ASSERT_TRUE(reaches(nothing));
    spotify.send(std::string("metadata ") + spotify_program::episode);
    ASSERT_TRUE(reaches(episode));
    spotify.send(std::string("metadata ") + spotify_program::ad);
    ASSERT_TRUE(reaches(nothing));
    spotify.send(std::string("metadata ") + spotify_program::track);
    ASSERT_TRUE(reaches(track));
    const std::vector<LocalPlayerState> expected = {stopped(present()), nothing, episode, nothing,
                                                    track};
    ASSERT_EQ(states_, expected);

    using Action = SourceChoice::Action;
    // The reported states are replayed through the source choice. The same nameless state gives
    // None while the line is empty and Clear once the episode has been shown, so the order of the
    // replay matters.
    SourceChoice line(PlaySource::ThisComputer);
    std::vector<Action> actions;
    for (const LocalPlayerState& state : states_)
        actions.push_back(line.local(state));
    EXPECT_EQ(actions, (std::vector<Action>{Action::None, Action::None, Action::ShowLocal,
                                            Action::Clear, Action::ShowLocal}));
}

// A user-interface thread that only collects what is handed to it, so the test decides when
// (and whether) those tasks run.
class HeldUiThread : public UiThread {
public:
    // The lock lets the follower post from a thread of its own while the test thread counts or
    // runs the tasks.
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Reports failure without running the task, and the next method hands out no timer: posting is
    // the one way to reach this thread.
    bool invokeAndWait(std::function<void()>) override { return false; }
    std::unique_ptr<Timer> createTimer(std::function<void()>) override { return nullptr; }

    std::size_t held() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void runAll() {
        // The tasks are moved out under the lock and run after it is released. A task that posts
        // or leads back to held() would otherwise lock the same mutex twice; what it posts waits
        // for the next runAll().
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

TEST_F(MprisOnBus, NoListenerCallRunsAfterStopAndOnlyTheLatestStateWaitsForTheUiThread) {
    StandIn spotify("spotify");
    HeldUiThread ui;
    const auto follower = makePlatformLocalPlayer(ui, u"spotify");
    int calls = 0;
    follower->start([&](const LocalPlayerState&) { ++calls; });
    // The second start has to be ignored while the first is in force; its listener fails the test
    // if it is ever called.
    follower->start([&](const LocalPlayerState&) { ADD_FAILURE() << "started twice"; });
    ASSERT_TRUE(eventually([&] { return ui.held() == 1; })) << "the state at the start";
    spotify.send("track Late\t\t\tNobody");
    spotify.send("play");
    // The task posted earlier is still held at this point. stop() is called twice because a
    // repeated stop must be harmless too.
    follower->stop();
    follower->stop();
    // Running the held task now must not reach the listener, although it was posted while the
    // follower was still running.
    ui.runAll();
    EXPECT_EQ(calls, 0) << "a call after stop()";

    // Started again, and stopped by its own listener at the first call: the calls queued
    // behind it are dropped.
    std::vector<LocalPlayerState> seen;
    // The listener stops the follower from inside its own call, so stop() must not wait for that
    // call to finish.
    follower->start([&](const LocalPlayerState& state) {
        seen.push_back(state);
        follower->stop();
    });
    ASSERT_TRUE(eventually([&] { return ui.held() == 1; }));
    // Even steps pause and odd ones play. The player was playing before, so each of the 20
    // commands is a real change, yet one task must still carry them.
    for (int i = 0; i < 20; ++i)
        spotify.send(i % 2 ? "play" : "pause");
    EXPECT_EQ(ui.held(), 1u) << "a change replaces the state that waits";
    ui.runAll();
    ASSERT_EQ(seen.size(), 1u);
    // The track was set before the first stop, so this start must have read it from the player.
    EXPECT_EQ(seen[0].title, u"Late");
}

// A hostile player of our own (tests/support/hostile_mpris_player.cpp) as a child process: it
// answers no call and floods the bus with PropertiesChanged of 100 KB.
class Hostile {
public:
    explicit Hostile(std::vector<std::string> arguments) {
        // The pointers refer to strings in the parameter, which live until the constructor ends,
        // well past the launch. The null added last marks the end of the list.
        std::vector<const char*> argv = {TUNEBEACON_HOSTILE_MPRIS_PLAYER};
        for (const std::string& a : arguments)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        process_ = g_subprocess_newv(argv.data(),
                                     static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                   G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                     &error);
        if (!process_) {
            const std::string why = error->message;
            g_error_free(error);
            throw std::runtime_error("the hostile player did not start: " + why);
        }
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
        // The child's "ready" is awaited so that its hostile behaviour is under way before a
        // follower starts.
        gchar* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
        EXPECT_STREQ(line, "ready");
        g_free(line);
        g_object_unref(lines);
    }
    ~Hostile() {
        // Closing the input tells the child to end, and the wait then collects it.
        g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_object_unref(process_);
    }

private:
    GSubprocess* process_ = nullptr;
};

long residentKb() {
    std::ifstream status("/proc/self/status");
    // For a line such as "VmRSS:   5120 kB" the text after the six-character label goes to stol,
    // which skips the blanks and stops before the unit: 5120. Without such a line the result is 0.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// How long the follower waits for a player's answer in the tests with silent players, kept short
// so that they reach the give-up quickly.
constexpr std::chrono::milliseconds kShortReadTimeout{300};

// Another process owns the name the follower wants, answers nothing and floods; a bystander
// that owns nothing floods too. The player that answers is followed as ever, the one that
// does not counts as absent, and the flood makes nothing queue up.
TEST_F(MprisOnBus, HostilePlayersNeitherFreezeTheFollowerNorGrowIt) {
    // Both hostile processes and the good player are up before the follower starts, so the silent
    // one is already there when it first looks for players.
    Hostile owner({"--name", "tbhostile"});
    Hostile bystander({"--bystander"});
    StandIn good("tbgood");
    const auto follower = makeMprisLocalPlayer(ui_, u"*", kShortReadTimeout);
    follower->start([this](const LocalPlayerState& state) { states_.push_back(state); });
    ASSERT_TRUE(reaches(stopped(present())));
    // Measured after the first report, so that memory taken for starting up does not count as
    // growth.
    const long before = residentKb();
    for (int i = 0; i < 15; ++i) {
        const std::string title = "Track " + std::to_string(i);
        good.send("track " + title + "\t\t\tBand");
        // Even tracks play and odd ones pause, which is what the expectation below derives from i.
        good.send(i % 2 ? "pause" : "play");
        ASSERT_TRUE(reaches(playing(present(false, fromUtf8(title), {u"Band"}), i % 2 == 0)))
            << "the answering player is followed while the others flood";
        // The condition is never true, so the loop runs for the full 200 ms and the flood goes on:
        // 15 rounds make about three seconds.
        ui_.runUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    const long grown = residentKb() - before;
    std::printf("hostile players: %ld kB VmRSS more after about 3 s of their flood\n", grown);
    // A sanitizer build holds on to freed memory, so the limit of 64 * 1024 kB, or 64 MB, applies
    // to ordinary builds only.
    if (!test::kSanitizedBuild) {
        EXPECT_LT(grown, 64 * 1024);
    }
}

TEST_F(MprisOnBus, APlayerThatDoesNotAnswerIsAbsent) {
    Hostile owner({"--every", "100"});
    const auto follower = makeMprisLocalPlayer(ui_, u"spotify", kShortReadTimeout);
    follower->start([this](const LocalPlayerState& state) { states_.push_back(state); });
    ASSERT_TRUE(reaches(absent));
    // Another 1200 ms, four times the read timeout, gives a late or repeated report the chance to
    // show up in the list.
    ui_.runUntil([] { return false; }, 4 * kShortReadTimeout);
    EXPECT_EQ(states_, std::vector<LocalPlayerState>{absent}) << "never present";
}

// A session bus of the test's own, at an address that stays when it is stopped and started
// again (as a session's bus restarts).
class RestartableBus {
public:
    explicit RestartableBus(const fs::path& socket) : address_("unix:path=" + socket.string()) {
        start();
    }
    ~RestartableBus() { stop(); }

    void start() {
        GError* error = nullptr;
        // --nofork keeps the daemon a direct child, so that the signal and the wait in stop()
        // reach the right process. The address is fixed by the caller's path, and clients find a
        // restarted bus where the old one was.
        daemon_ = g_subprocess_new(
            G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon",
            "--config-file=" TUNEBEACON_SOURCE_DIR "/tests/support/private_session_bus.conf",
            ("--address=" + address_).c_str(), "--nofork", "--print-address=1", nullptr);
        if (!daemon_) {
            const std::string why = error->message;
            g_error_free(error);
            throw std::runtime_error("dbus-daemon did not start: " + why);
        }
        // It prints its address once it listens.
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        // The line is only awaited, since the address is known. Once it is there, clients can
        // connect.
        g_free(g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr));
        g_object_unref(lines);
    }
    void stop() {
        // Makes the destructor harmless after an explicit stop().
        if (!daemon_)
            return;
        g_subprocess_send_signal(daemon_, SIGTERM);
        // The old daemon must be gone before start() can listen on the same path again. The
        // pointer is then cleared, which marks the bus as stopped.
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
        daemon_ = nullptr;
    }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    GSubprocess* daemon_ = nullptr;
};

TEST(MprisBusRestart, TheFollowerFindsThePlayerAgainOnTheNewBus) {
    if (!std::getenv("TUNEBEACON_TEST_OWN_SESSION_BUS"))
        GTEST_SKIP() << "runs with TUNEBEACON_TEST_OWN_SESSION_BUS=1 only";
    // The process id in the name keeps test runs at the same time from sharing a socket.
    const fs::path work =
        fs::temp_directory_path() / ("tb-mpris-restart-" + std::to_string(getpid()));
    fs::create_directories(work);
    RestartableBus bus(work / "bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    FakeUiLoop ui;
    std::vector<LocalPlayerState> states;
    const auto reaches = [&](const LocalPlayerState& expected) {
        return ui.runUntil([&] { return !states.empty() && states.back() == expected; });
    };
    const LocalPlayerState before = present(true, u"Before", {u"Band"});
    const LocalPlayerState after = present(true, u"After", {u"Band"});
    {
        // Held by pointer so that it can be ended in the middle of the test, at a chosen point.
        auto first = std::make_unique<StandIn>("spotify");
        first->send("track Before\t\t\tBand");
        first->send("play");
        const auto follower = makePlatformLocalPlayer(ui, u"spotify");
        follower->start([&](const LocalPlayerState& state) { states.push_back(state); });
        ASSERT_TRUE(reaches(before));

        bus.stop();
        ASSERT_TRUE(reaches(absent)) << "the bus went, and the player with it";
        bus.start();
        first.reset(); // its bus is gone; it goes too
        StandIn second("spotify");
        second.send("track After\t\t\tBand");
        second.send("play");
        EXPECT_TRUE(reaches(after)) << "the new bus at the same address, without a restart";
        // Stopped while the second player is still there, so its departure at the end of the block
        // adds no report.
        follower->stop();
    }
    fs::remove_all(work);
}

TEST(MprisFollower, RefusesANameTheBusWouldNotTakeWithOneAbsentState) {
    FakeUiLoop ui;
    std::vector<LocalPlayerState> states;
    // A blank and a slash cannot occur in a bus name. The refusal must arrive through the listener
    // like any other state, so no bus is needed for this test.
    const auto follower = makePlatformLocalPlayer(ui, u"no such/name");
    follower->start([&](const LocalPlayerState& state) { states.push_back(state); });
    ASSERT_TRUE(ui.runUntil([&] { return !states.empty(); }));
    follower->stop();
    // Runs whatever is still queued after the stop, so a second report would show up in the
    // comparison.
    ui.runPending();
    EXPECT_EQ(states, std::vector<LocalPlayerState>{absent});
}

TEST(MprisWithoutBus, ReportsOneAbsentStateAndStartsNoBus) {
    if (!std::getenv("TUNEBEACON_TEST_WITHOUT_SESSION_BUS"))
        GTEST_SKIP() << "runs with TUNEBEACON_TEST_WITHOUT_SESSION_BUS=1 only";
    NoSessionBus noBus;
    // Each way of having no bus is tried with a named player and with the any-player mode, as the
    // two look for players differently.
    for (const auto& s : NoSessionBus::settings) {
        noBus.use(s);
        for (const std::u16string player : {u"spotify", u"*"}) {
            SCOPED_TRACE(std::string(s.name) + ", player " + toUtf8(player));
            FakeUiLoop ui;
            std::vector<LocalPlayerState> states;
            const auto follower = makePlatformLocalPlayer(ui, player);
            follower->start([&](const LocalPlayerState& state) { states.push_back(state); });
            ASSERT_TRUE(ui.runUntil([&] { return !states.empty(); }));
            follower->stop();
            // One state has already arrived; this drains the queue so that an extra one could not
            // go unnoticed.
            ui.runPending();
            EXPECT_EQ(states, std::vector<LocalPlayerState>{absent});
        }
    }
    // Asked once after all the combinations, so a launch in any of them fails the test.
    EXPECT_FALSE(noBus.dbusLaunchRan()) << "dbus-launch was started";
}

} // namespace
} // namespace tb
