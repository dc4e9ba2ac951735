#include "spotify/local_player/window_title_player_win32.h"

#include "spotify/local_player/follower_thread_win32.h"
#include "spotify/local_player/player_window_title.h"

#include <windows.h>

#include <future>
#include <memory>
#include <string_view>
#include <utility>

namespace tb {
namespace {

std::wstring wide(std::u16string_view text) {
    return {text.begin(), text.end()};
}

std::u16string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return {text.begin(), text.end()};
}

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the process runs an executable of that file name, in whatever folder.
bool processHasImage(DWORD processId, std::wstring_view imageName) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return false;
    wchar_t path[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    const bool read = QueryFullProcessImageNameW(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    if (!read)
        return false;
    std::wstring_view fileName(path, size);
    if (const auto slash = fileName.find_last_of(L"\\/"); slash != std::wstring_view::npos)
        fileName.remove_prefix(slash + 1);
    return sameIgnoringCase(fileName, imageName);
}

bool isCandidate(HWND window) {
    return IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr;
}

bool isTopLevel(HWND window) {
    return GetAncestor(window, GA_PARENT) == GetDesktopWindow();
}

// Runs on a thread of its own with a message loop, which is where the system delivers
// out-of-context window events. A global hook on windows being shown notices the program
// starting; once its process is known, hooks on that process alone follow its titles and its
// windows going away, so other programs' title changes never wake this thread.
class TitleWatch {
public:
    TitleWatch(std::wstring imageName, StateReporter report)
        : imageName_(std::move(imageName)), report_(std::move(report)) {}

    void run(std::promise<DWORD>& started) {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue
        current_ = this;
        shownHook_ = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, onEvent, 0, 0,
                                     WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        // A hook may be taken and yet never called (Wine raises no window events): until the
        // first event shows that they come, a look once a second stands in for them.
        lookTimer_ = SetTimer(nullptr, 0, 1000, nullptr);
        started.set_value(GetCurrentThreadId());
        refind();
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_TIMER && message.hwnd == nullptr)
                look();
            else
                DispatchMessageW(&message);
        }
        unhookProcess();
        stopLooking();
        if (shownHook_ != nullptr)
            UnhookWinEvent(shownHook_);
        current_ = nullptr;
    }

private:
    static void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                                 DWORD, DWORD) {
        if (current_ == nullptr)
            return;
        current_->stopLooking();
        if (window != nullptr && object == OBJID_WINDOW && child == CHILDID_SELF)
            current_->handle(event, window);
    }

    void stopLooking() {
        if (lookTimer_ != 0)
            KillTimer(nullptr, lookTimer_);
        lookTimer_ = 0;
    }

    // Without window events: the known window's title while it stays, else a search.
    void look() {
        if (window_ != nullptr && IsWindow(window_) && isCandidate(window_))
            report(stateFromPlayerWindowTitle(windowText(window_)));
        else
            refind();
    }

    void handle(DWORD event, HWND window) {
        if (window == window_) {
            if (event == EVENT_OBJECT_NAMECHANGE)
                report(stateFromPlayerWindowTitle(windowText(window_)));
            else if (event != EVENT_OBJECT_SHOW)
                refind(); // hidden or destroyed: another window of the program may remain
            return;
        }
        if (event == EVENT_OBJECT_DESTROY || event == EVENT_OBJECT_HIDE || !isTopLevel(window))
            return;
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // Another window of the known process, or a window of a program not yet known to be
        // the player: look at them all again, which picks the best of them.
        if (processId == processId_ ||
            (window_ == nullptr && processHasImage(processId, imageName_)))
            refind();
    }

    void refind() {
        struct Search {
            TitleWatch* watch;
            HWND best = nullptr;
            DWORD bestProcess = 0;
            bool bestPlays = false;
            DWORD checkedProcess = 0;
            bool checkedIsPlayer = false;
        } search{this};
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(param);
                if (!isCandidate(window))
                    return TRUE;
                DWORD processId = 0;
                GetWindowThreadProcessId(window, &processId);
                if (processId != s.checkedProcess) {
                    s.checkedProcess = processId;
                    s.checkedIsPlayer = processHasImage(processId, s.watch->imageName_);
                }
                if (!s.checkedIsPlayer)
                    return TRUE;
                // The window whose title names a track wins over one that names the program.
                const bool plays = windowText(window).find(u" - ") != std::u16string::npos;
                if (s.best == nullptr || (plays && !s.bestPlays)) {
                    s.best = window;
                    s.bestProcess = processId;
                    s.bestPlays = plays;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        window_ = search.best;
        if (search.bestProcess != processId_) {
            unhookProcess();
            processId_ = search.bestProcess;
            if (processId_ != 0) {
                processHooks_[0] = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_HIDE, nullptr,
                                                   onEvent, processId_, 0, WINEVENT_OUTOFCONTEXT);
                processHooks_[1] =
                    SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                    onEvent, processId_, 0, WINEVENT_OUTOFCONTEXT);
            }
        }
        report(window_ == nullptr ? LocalPlayerState{}
                                  : stateFromPlayerWindowTitle(windowText(window_)));
    }

    // Every state, the player's absence too, carries titleOnly: nothing this follower reports
    // ever tells an album, a pause or a cover.
    void report(LocalPlayerState state) {
        state.titleOnly = true;
        report_(std::move(state));
    }

    void unhookProcess() {
        for (auto& hook : processHooks_) {
            if (hook != nullptr)
                UnhookWinEvent(hook);
            hook = nullptr;
        }
        processId_ = 0;
    }

    static thread_local TitleWatch* current_;

    const std::wstring imageName_;
    StateReporter report_;
    HWINEVENTHOOK shownHook_ = nullptr;
    HWINEVENTHOOK processHooks_[2] = {};
    UINT_PTR lookTimer_ = 0;
    HWND window_ = nullptr;
    DWORD processId_ = 0;
};

thread_local TitleWatch* TitleWatch::current_ = nullptr;

class WindowTitlePlayer : public LocalPlayer {
public:
    WindowTitlePlayer(UiThread& ui, std::u16string imageName)
        : thread_(ui), imageName_(std::move(imageName)) {}
    ~WindowTitlePlayer() override { stop(); }

    void start(Listener changed) override {
        if (thread_.running())
            return;
        auto started = std::make_shared<std::promise<DWORD>>();
        auto threadId = started->get_future();
        thread_.start(std::move(changed), [this, started](StateReporter report) {
            TitleWatch(wide(imageName_), std::move(report)).run(*started);
        });
        threadId_ = threadId.get();
    }

    void stop() override {
        thread_.stop([this] { PostThreadMessageW(threadId_, WM_QUIT, 0, 0); });
    }

    std::u16string description() const override { return u"window title of " + imageName_; }

private:
    FollowerThread thread_;
    const std::u16string imageName_;
    DWORD threadId_ = 0;
};

} // namespace

std::unique_ptr<LocalPlayer> makeWindowTitlePlayer(UiThread& ui, const std::u16string& imageName) {
    return std::make_unique<WindowTitlePlayer>(ui, imageName);
}

} // namespace tb
