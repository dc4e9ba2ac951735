// The player on this computer under Wine, against tests/win32/player_stand_in.cpp built as
// Spotify.exe: a program with a window whose title this test changes. Wine has no media
// session manager, so the window title is the path that runs here; the choice between the
// session and the title runs against two stand-in followers.
#include "shell/win32/win32_ui_thread.h"
#include "spotify/local_player/local_player.h"
#include "spotify/local_player/media_session_player_win32.h"
#include "spotify/local_player/session_or_title_player_win32.h"
#include "spotify/local_player/window_title_player_win32.h"
#include "support/under_wine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tb {
namespace {

using namespace std::chrono_literals;

void pumpBriefly(DWORD ms = 5) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Runs the user-interface thread's loop until `done`, for at most 30 seconds.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pumpBriefly();
    }
    return true;
}

HWND visibleWindowOf(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND found = nullptr;
    } search{processId};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.processId && IsWindowVisible(window)) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The stand-in program, started in its own process as the real one would be.
class StandIn {
public:
    explicit StandIn(const std::wstring& arguments = L"") {
        std::wstring command = L"\"" + std::filesystem::path(TUNEBEACON_PLAYER_STAND_IN).wstring() +
                               L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            throw std::runtime_error("the stand-in does not start: " +
                                     std::to_string(GetLastError()));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((window_ = visibleWindowOf(process_.dwProcessId)) == nullptr) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the stand-in's window did not appear");
            std::this_thread::sleep_for(20ms);
        }
    }
    ~StandIn() {
        close();
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // Another process's window takes its title from WM_SETTEXT, which the system carries over.
    void setTitle(const std::u16string& title) {
        const std::wstring text(title.begin(), title.end());
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_ABORTIFHUNG, 10000, &result);
    }

    void close() {
        if (closed_)
            return;
        closed_ = true;
        PostMessageW(window_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
    }

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    bool closed_ = false;
};

// The window title follower's states.
LocalPlayerState gone() {
    LocalPlayerState state;
    state.titleOnly = true;
    return state;
}

LocalPlayerState idle() {
    LocalPlayerState state = gone();
    state.present = true;
    return state;
}

LocalPlayerState playing(std::u16string title, std::vector<std::u16string> artists) {
    LocalPlayerState state = idle();
    state.playing = true;
    state.title = std::move(title);
    state.artists = std::move(artists);
    return state;
}

std::string describe(const LocalPlayerState& s) {
    std::string text = s.present ? (s.playing ? "playing" : "present") : "absent";
    if (s.titleOnly)
        text += " (title only)";
    const auto narrow = [](const std::u16string& t) { return std::string(t.begin(), t.end()); };
    text += " '" + narrow(s.title) + "'";
    for (const auto& artist : s.artists)
        text += " [" + narrow(artist) + "]";
    return text;
}

// A follower on this thread's Win32 loop, recording what it reports.
class Following : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::underWine() && !std::getenv("DISPLAY"))
            GTEST_SKIP() << "Wine makes no windows without a display";
        ui_ = std::make_unique<Win32UiThread>();
    }
    void TearDown() override {
        if (player_)
            player_->stop();
        player_.reset();
        if (ui_)
            ui_->shutdown();
    }

    void follow(std::unique_ptr<LocalPlayer> player) {
        player_ = std::move(player);
        player_->start([this](const LocalPlayerState& state) { seen_.push_back(state); });
    }

    // Waits for the follower to report `expected` as its latest state.
    void expectReported(const LocalPlayerState& expected) {
        const bool reached = pumpUntil([&] { return !seen_.empty() && seen_.back() == expected; });
        EXPECT_TRUE(reached) << "expected " << describe(expected) << ", last seen "
                             << (seen_.empty() ? std::string("nothing") : describe(seen_.back()));
    }

    std::unique_ptr<Win32UiThread> ui_;
    std::unique_ptr<LocalPlayer> player_;
    std::vector<LocalPlayerState> seen_;
};

TEST_F(Following, TheProgramsWindowTitleThroughTracksClosingAndComingBack) {
    follow(makeWindowTitlePlayer(*ui_, u"Spotify.exe"));
    expectReported(gone()); // not running yet

    auto standIn = std::make_unique<StandIn>();
    expectReported(idle());
    const struct {
        std::u16string title;
        LocalPlayerState expected;
    } steps[] = {
        {u"Ida Marsh - Northern Lanterns", playing(u"Northern Lanterns", {u"Ida Marsh"})},
        {u"Ida Marsh - Salt Roads", playing(u"Salt Roads", {u"Ida Marsh"})},
        {u"A, B - Song with \U0001F600", playing(u"Song with \U0001F600", {u"A, B"})},
        {u"Spotify Premium", idle()},
    };
    for (const auto& step : steps) {
        standIn->setTitle(step.title);
        expectReported(step.expected);
    }
    // Each change is reported once; a title set again unchanged is not a change.
    standIn->setTitle(u"Spotify Premium");
    standIn->setTitle(u"Ida Marsh - Northern Lanterns");
    expectReported(playing(u"Northern Lanterns", {u"Ida Marsh"}));
    for (std::size_t i = 1; i < seen_.size(); ++i)
        EXPECT_NE(seen_[i], seen_[i - 1]) << "reported twice: " << describe(seen_[i]);

    standIn->close();
    expectReported(gone());

    standIn = std::make_unique<StandIn>();
    expectReported(idle());
    standIn->setTitle(u"Ida Marsh - Salt Roads");
    expectReported(playing(u"Salt Roads", {u"Ida Marsh"}));
}

TEST_F(Following, OnlyTheNamedProgramAnyCaseOfItsName) {
    StandIn standIn;
    std::vector<LocalPlayerState> other;
    auto otherPlayer = makeWindowTitlePlayer(*ui_, u"Other.exe");
    otherPlayer->start([&other](const LocalPlayerState& state) { other.push_back(state); });
    follow(makeWindowTitlePlayer(*ui_, u"sPOTIFY.exe"));
    expectReported(idle());
    standIn.setTitle(u"Ida Marsh - Salt Roads");
    expectReported(playing(u"Salt Roads", {u"Ida Marsh"}));
    // Both followers were told of the same change; the other program's has nothing to say.
    EXPECT_TRUE(pumpUntil([&other] { return !other.empty(); }));
    otherPlayer->stop();
    EXPECT_EQ(other, std::vector<LocalPlayerState>{gone()});
}

TEST_F(Following, NothingReachesTheListenerAfterStop) {
    StandIn standIn;
    follow(makeWindowTitlePlayer(*ui_, u"Spotify.exe"));
    // Stopped before the loop ran: the state found at start may already be queued.
    player_->stop();
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until)
        pumpBriefly();
    EXPECT_TRUE(seen_.empty());

    // Started again, it follows again.
    follow(makeWindowTitlePlayer(*ui_, u"Spotify.exe"));
    expectReported(idle());
}

// Wine has no media session manager: the platform's follower takes the window title, and the
// session follower, asked directly, reports no player and stops cleanly.
TEST_F(Following, WithoutAMediaSessionManagerTheWindowTitleIsFollowed) {
    const bool session = mediaSessionManagerAvailable();
    const std::u16string path = makePlatformLocalPlayer(*ui_, u"Spotify.exe")->description();
    std::printf("local player path: %s\n", std::string(path.begin(), path.end()).c_str());
    RecordProperty("path", std::string(path.begin(), path.end()));
    EXPECT_EQ(path, session ? u"media session of Spotify.exe, else window title of Spotify.exe"
                            : u"window title of Spotify.exe");
    if (!test::underWine())
        return;
    EXPECT_FALSE(session);

    StandIn standIn;
    follow(makeMediaSessionPlayer(*ui_, u"Spotify.exe"));
    expectReported(LocalPlayerState{});
    player_->stop();

    follow(makePlatformLocalPlayer(*ui_, u"Spotify.exe"));
    standIn.setTitle(u"Ida Marsh - Salt Roads");
    expectReported(playing(u"Salt Roads", {u"Ida Marsh"}));
}

// A follower whose states the test hands to the listener itself, on this thread as the real
// ones hand them over.
class StandInFollower : public LocalPlayer {
public:
    explicit StandInFollower(std::u16string name) : name_(std::move(name)) {}
    void start(Listener changed) override {
        if (!listener_)
            ++starts;
        listener_ = std::move(changed);
    }
    void stop() override { listener_ = nullptr; }
    std::u16string description() const override { return name_; }

    bool running() const { return static_cast<bool>(listener_); }
    void report(const LocalPlayerState& state) {
        ASSERT_TRUE(running()) << "a stopped follower reports nothing";
        listener_(state);
    }
    int starts = 0;

private:
    std::u16string name_;
    Listener listener_;
};

LocalPlayerState session(std::u16string title, bool plays) {
    LocalPlayerState state;
    state.present = true;
    state.playing = plays;
    state.title = std::move(title);
    state.artists = {u"Ida Marsh"};
    state.album = u"Harbour Lights";
    return state;
}

TEST(SessionOrTitle, TheSessionWhileItHasThePlayerElseTheWindowTitle) {
    auto* sessionFollower = new StandInFollower(u"media session");
    auto* titleFollower = new StandInFollower(u"window title");
    auto player = makeSessionOrTitlePlayer(std::unique_ptr<LocalPlayer>(sessionFollower),
                                           std::unique_ptr<LocalPlayer>(titleFollower));
    EXPECT_EQ(player->description(), u"media session, else window title");
    std::vector<LocalPlayerState> seen;
    player->start([&seen](const LocalPlayerState& state) { seen.push_back(state); });
    ASSERT_TRUE(sessionFollower->running() && titleFollower->running());

    enum From { Session, Title };
    const struct Step {
        const char* what;
        From from;
        LocalPlayerState state;
        std::optional<LocalPlayerState> reported; // none: nothing new reaches the listener
    } steps[] = {
        {"no session yet, the title not yet told", Session, {}, std::nullopt},
        {"no session: the title's state", Title, idle(), idle()},
        {"the title changes", Title, playing(u"Salt Roads", {u"Ida Marsh"}),
         playing(u"Salt Roads", {u"Ida Marsh"})},
        {"a session appears and takes over", Session, session(u"Salt Roads", true),
         session(u"Salt Roads", true)},
        {"the title is not heard while the session has the player", Title, idle(), std::nullopt},
        {"the session's own change", Session, session(u"Salt Roads", false),
         session(u"Salt Roads", false)},
        {"the session goes, the window stays", Session, {}, idle()},
        {"the window goes too", Title, gone(), gone()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = seen.size();
        (step.from == Session ? sessionFollower : titleFollower)->report(step.state);
        if (step.reported) {
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(seen.back(), *step.reported) << describe(seen.back());
        } else {
            EXPECT_EQ(seen.size(), before) << describe(seen.back());
        }
    }

    player->stop();
    EXPECT_FALSE(sessionFollower->running() || titleFollower->running());
    // Started again, it waits for the title's first state anew, unless the session has the
    // player, which is reported at once.
    seen.clear();
    player->start([&seen](const LocalPlayerState& state) { seen.push_back(state); });
    EXPECT_EQ(sessionFollower->starts, 2);
    EXPECT_EQ(titleFollower->starts, 2);
    sessionFollower->report({});
    EXPECT_TRUE(seen.empty()) << "the title's state from before the stop was kept";
    sessionFollower->report(session(u"Northern Lanterns", true));
    EXPECT_EQ(seen, std::vector<LocalPlayerState>{session(u"Northern Lanterns", true)});
    player.reset();
}

} // namespace
} // namespace tb

namespace tb {
namespace {

double processCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(user);
}

// Not a check but a measurement, run by hand: what following the window title costs this
// process over a minute with the stand-in idle, over a minute of a change every 500 ms, and,
// for comparison, a minute of the same loop following nothing.
//   wine win32_local_player_tests.exe --gtest_also_run_disabled_tests --gtest_filter=*Cost*
TEST_F(Following, DISABLED_CostOfAMinuteIdleAndAMinuteOfChanges) {
    const auto minute = [this](bool following, const std::wstring& standInArguments) {
        StandIn standIn(standInArguments);
        if (following) {
            follow(makePlatformLocalPlayer(*ui_, u"Spotify.exe"));
            pumpUntil([this] { return !seen_.empty() && seen_.back().present; });
        }
        seen_.clear();
        const double before = processCpuMs();
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end)
            pumpBriefly(1000);
        const double spent = processCpuMs() - before;
        const auto reports = seen_.size();
        if (player_)
            player_->stop();
        player_.reset();
        std::printf("%-40s %8.1f ms CPU in 60 s, %zu reports\n",
                    !following                 ? "loop alone, stand-in idle:"
                    : standInArguments.empty() ? "following, stand-in idle:"
                                               : "following, a change every 500 ms:",
                    spent, reports);
        std::fflush(stdout);
    };
    minute(false, L"");
    minute(true, L"");
    minute(true, L"--cycle 500");
}

} // namespace
} // namespace tb
