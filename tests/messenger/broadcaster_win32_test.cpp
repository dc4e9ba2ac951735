// The Windows broadcaster against tests/wine/messenger_receiver.exe, the messenger's stand-in
// with two windows of its class, in another process as the messenger would be.
#include "messenger/broadcaster.h"
#include "messenger/now_playing_payload.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tb {
namespace {

using namespace std::chrono_literals;

// The top-level ones, and the message-only ones after them.
std::vector<HWND> messengerWindows() {
    std::vector<HWND> windows;
    for (HWND parent : {HWND(nullptr), HWND_MESSAGE}) {
        HWND window = nullptr;
        while ((window = FindWindowExW(parent, window, L"MsnMsgrUIManager", nullptr)) != nullptr)
            windows.push_back(window);
    }
    return windows;
}

std::string hex(const NowPlayingPayload& payload) {
    std::string text;
    char pair[3];
    for (const auto byte : payload) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::size_t windowsOf(DWORD process) {
    std::size_t count = 0;
    for (HWND window : messengerWindows()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        count += owner == process;
    }
    return count;
}

struct ReceiverKind {
    bool messageOnly = false; // a third window, message-only
    bool slow = false;        // 2 s over each block, its messages handled meanwhile
};

class Receiver {
public:
    explicit Receiver(std::filesystem::path record, ReceiverKind kind = {})
        : record_(std::move(record)) {
        std::wstring command = L"\"" + std::filesystem::path(TUNEBEACON_RECEIVER_EXE).wstring() +
                               L"\" \"" + record_.wstring() + L"\"" +
                               (kind.messageOnly ? L" --message-only" : L"") +
                               (kind.slow ? L" --slow" : L"");
        const std::size_t windows = kind.messageOnly ? 3 : 2;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            throw std::runtime_error("the receiver does not start: " +
                                     std::to_string(GetLastError()));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (windowsOf(process_.dwProcessId) < windows) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the receiver's windows did not appear");
            std::this_thread::sleep_for(20ms);
        }
    }

    ~Receiver() {
        close();
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // Closes its windows, the other receivers' left open, and waits for it to end.
    void close() {
        if (closed_)
            return;
        closed_ = true;
        for (HWND window : messengerWindows()) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process_.dwProcessId)
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
    }

    DWORD id() const { return process_.dwProcessId; }

    std::vector<std::string> lines() const {
        std::ifstream file(record_);
        std::vector<std::string> result;
        for (std::string line; std::getline(file, line);)
            result.push_back(line);
        return result;
    }

private:
    std::filesystem::path record_;
    PROCESS_INFORMATION process_{};
    bool closed_ = false;
};

std::filesystem::path freshRecordFile(const std::string& name = "receiver") {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tunebeacon-" + name + "-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::filesystem::remove(path);
    return path;
}

// Hands the block over and waits until it has gone out: the debug lines of both calls.
std::vector<std::u16string> broadcastAndWait(Broadcaster& broadcaster,
                                             const NowPlayingPayload& payload) {
    std::vector<std::u16string> lines = broadcaster.broadcast(payload);
    for (std::u16string& line : broadcaster.finish())
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::u16string> lookAndWait(Broadcaster& broadcaster,
                                        const NowPlayingPayload& payload) {
    std::vector<std::u16string> lines = broadcaster.sendToNewReceivers(payload);
    for (std::u16string& line : broadcaster.finish())
        lines.push_back(std::move(line));
    return lines;
}

TEST(MessengerWindowBroadcaster, EveryWindowGetsEveryPayloadOnceByteForByte) {
    const auto record = freshRecordFile();
    auto broadcaster = makePlatformBroadcaster();
    NowPlayingPayload none{};
    none.fill(0xAB);
    // No messenger running: nothing to send to, and no failure.
    EXPECT_TRUE(broadcastAndWait(*broadcaster, none).empty());

    std::vector<NowPlayingPayload> payloads = {
        buildNowPlayingPayload(musicMessageText(true, u"Artista", u"Canção – ☃ Ünïcode", u"")),
        buildNowPlayingPayload(musicMessageText(false, u"", u"", u"")),
        {},
    };
    payloads[2].fill(0xFF); // every byte counts, the last one too
    {
        Receiver receiver(record);
        for (const auto& payload : payloads)
            broadcastAndWait(*broadcaster, payload);

        std::vector<std::string> expected;
        for (int window = 1; window <= 2; ++window) {
            for (const auto& payload : payloads)
                expected.push_back(std::to_string(window) + " 1351 256 " + hex(payload));
        }
        std::vector<std::string> seen = receiver.lines();
        // Each window records in the order it was sent to; the windows' turns may interleave.
        std::stable_sort(seen.begin(), seen.end(),
                         [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
        EXPECT_EQ(seen, expected);
    }
    std::filesystem::remove(record);
}

TEST(MessengerWindowBroadcaster, MessageOnlyReceiversGetThePayloadAfterTheTopLevelOnes) {
    const auto record = freshRecordFile();
    auto broadcaster = makePlatformBroadcaster();
    const auto payload =
        buildNowPlayingPayload(musicMessageText(true, u"Artist", u"Title", u"Album"));
    {
        Receiver receiver(record, {.messageOnly = true});
        broadcastAndWait(*broadcaster, payload);
        std::vector<std::string> seen = receiver.lines();
        ASSERT_EQ(seen.size(), 3u);
        // The message-only window is served last, once.
        EXPECT_EQ(seen[2], "3 1351 256 " + hex(payload));
        std::sort(seen.begin(), seen.end());
        for (int window = 1; window <= 3; ++window)
            EXPECT_EQ(seen[window - 1], std::to_string(window) + " 1351 256 " + hex(payload));
    }
    std::filesystem::remove(record);
}

// What each of the receiver's windows recorded, window by window: "<window> 1351 256 <hex>".
std::vector<std::string> recordedByWindow(const Receiver& receiver) {
    std::vector<std::string> seen = receiver.lines();
    std::stable_sort(seen.begin(), seen.end(),
                     [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    return seen;
}

std::vector<std::string> expectedByWindow(int windows, const std::vector<NowPlayingPayload>& sent) {
    std::vector<std::string> expected;
    for (int window = 1; window <= windows; ++window)
        for (const auto& payload : sent)
            expected.push_back(std::to_string(window) + " 1351 256 " + hex(payload));
    return expected;
}

// A window of the messenger's class whose WM_COPYDATA never returns, in a process of its own.
class HungReceiver {
public:
    HungReceiver() {
        const std::size_t before = messengerWindows().size();
        std::wstring command =
            L"\"" + std::filesystem::path(TUNEBEACON_HUNG_RECEIVER_EXE).wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            throw std::runtime_error("the hung receiver does not start");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (messengerWindows().size() <= before) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the hung receiver's window did not appear");
            std::this_thread::sleep_for(20ms);
        }
    }
    ~HungReceiver() {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    DWORD id() const { return process_.dwProcessId; }

private:
    PROCESS_INFORMATION process_{};
};

// A receiver that never answers costs each message its time-out, and the windows that answer
// get every message all the same; the debug log names the one that did not.
TEST(MessengerWindowBroadcaster, AHungReceiverIsSkippedAndNamedAndTheOthersServed) {
    const auto record = freshRecordFile();
    auto broadcaster = makePlatformBroadcaster();
    const NowPlayingPayload first =
        buildNowPlayingPayload(musicMessageText(true, u"Artist", u"First", u""));
    const NowPlayingPayload second = buildNowPlayingPayload(musicMessageText(false, u"", u"", u""));
    {
        Receiver receiver(record);
        HungReceiver hung;
        const std::u16string process = u"of process " + [&] {
            const std::string id = std::to_string(hung.id());
            return std::u16string(id.begin(), id.end());
        }();
        for (const NowPlayingPayload& payload : {first, second}) {
            const std::vector<std::u16string> unanswered = broadcastAndWait(*broadcaster, payload);
            ASSERT_EQ(unanswered.size(), 1u);
            EXPECT_EQ(unanswered[0].rfind(u"Messenger window 0x", 0), 0u);
            EXPECT_EQ(unanswered[0].substr(unanswered[0].find(u" of process ")),
                      u" " + process + u" did not answer within 500 ms");
        }
        std::vector<std::string> seen = receiver.lines();
        std::stable_sort(seen.begin(), seen.end(),
                         [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "1 1351 256 " + hex(first), "1 1351 256 " + hex(second),
                            "2 1351 256 " + hex(first), "2 1351 256 " + hex(second)}));
    }
    std::filesystem::remove(record);
}

} // namespace
} // namespace tb

namespace tb {
namespace {

// A messenger started after the line was set gets it at the next look, top-level and
// message-only windows alike; the windows that already have it are not sent it again, and a
// messenger started anew after closing is a new one.
TEST(MessengerWindowBroadcaster, OnlyWindowsNewSinceTheLastLookGetTheLine) {
    const auto firstRecord = freshRecordFile("first");
    const auto secondRecord = freshRecordFile("second");
    const auto thirdRecord = freshRecordFile("third");
    auto broadcaster = makePlatformBroadcaster();
    const auto line = buildNowPlayingPayload(musicMessageText(true, u"Artist", u"Title", u"Album"));
    const auto later = buildNowPlayingPayload(musicMessageText(true, u"Artist", u"Later", u""));
    {
        Receiver first(firstRecord);
        broadcastAndWait(*broadcaster, line);
        EXPECT_TRUE(lookAndWait(*broadcaster, line).empty());

        Receiver second(secondRecord, {.messageOnly = true});
        EXPECT_TRUE(lookAndWait(*broadcaster, line).empty()); // each window answered
        lookAndWait(*broadcaster, line);                      // nothing new since
        EXPECT_EQ(recordedByWindow(second), expectedByWindow(3, {line}));

        second.close();
        Receiver third(thirdRecord);
        lookAndWait(*broadcaster, later);
        EXPECT_EQ(recordedByWindow(third), expectedByWindow(2, {later}));
        EXPECT_EQ(recordedByWindow(first), expectedByWindow(2, {line}));
        EXPECT_EQ(recordedByWindow(second), expectedByWindow(3, {line}));

        // The windows a broadcast reached are known: the look after it finds nothing new.
        broadcastAndWait(*broadcaster, line);
        lookAndWait(*broadcaster, line);
        EXPECT_EQ(recordedByWindow(first), expectedByWindow(2, {line, line}));
        EXPECT_EQ(recordedByWindow(third), expectedByWindow(2, {later, line}));

        // One that does not answer is named once, and not waited for again at every look.
        HungReceiver hung;
        const std::vector<std::u16string> unanswered = lookAndWait(*broadcaster, line);
        ASSERT_EQ(unanswered.size(), 1u);
        EXPECT_NE(unanswered[0].find(u" did not answer within 500 ms"), std::u16string::npos);
        EXPECT_TRUE(lookAndWait(*broadcaster, line).empty());
        EXPECT_EQ(recordedByWindow(first), expectedByWindow(2, {line, line}));
    }
    for (const auto& record : {firstRecord, secondRecord, thirdRecord})
        std::filesystem::remove(record);
}

} // namespace
} // namespace tb

namespace tb {
namespace {

// Handles the calling thread's messages until the time has passed.
void handleMessagesFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// A window of the calling thread, which stands for the user-interface thread, and another
// thread that keeps posting it a message: the longest it waited for the window to handle it.
// Posted, as input and timers are: a thread waiting in SendMessageTimeoutW still handles what
// other threads send it, but nothing posted.
class AnswerTimer {
public:
    AnswerTimer() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != WM_APP)
                return DefWindowProcW(window, message, wParam, lParam);
            SetEvent(reinterpret_cast<HANDLE>(lParam));
            return LRESULT(0);
        };
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TunebeaconAnswerTimer";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
        asker_ = std::thread([this] {
            const HANDLE handled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            while (!stopping_) {
                const auto start = std::chrono::steady_clock::now();
                PostMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(handled));
                WaitForSingleObject(handled, 60000);
                longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start));
                std::this_thread::sleep_for(20ms);
            }
            CloseHandle(handled);
            stopped_ = true;
        });
    }
    ~AnswerTimer() {
        stop();
        DestroyWindow(window_);
    }

    // The asker may be waiting for this thread's answer: it is given while the asker ends.
    std::chrono::milliseconds stop() {
        stopping_ = true;
        while (!stopped_)
            handleMessagesFor(20ms);
        if (asker_.joinable())
            asker_.join();
        return longest_;
    }

private:
    HWND window_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopped_{false};
    std::chrono::milliseconds longest_{0};
    std::thread asker_;
};

struct RecordLine {
    std::string window; // "1", "2"; "s1", "s2" for a slow receiver's
    std::string payload;
};

std::vector<RecordLine> recordLines(const Receiver& receiver) {
    std::vector<RecordLine> result;
    for (const std::string& line : receiver.lines())
        result.push_back({line.substr(0, line.find(' ')), line.substr(line.rfind(' ') + 1)});
    return result;
}

void append(std::vector<std::u16string>& lines, std::vector<std::u16string> more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// Four windows that take 2 s over each block while they go on handling their messages, as
// the system never counts them hung; the line changes four times a second meanwhile.
TEST(MessengerWindowBroadcaster, SlowWindowsHoldNeitherTheCallerNorTheWindowsThatAnswer) {
    const auto record = freshRecordFile("shared");
    auto broadcaster = makePlatformBroadcaster();
    std::vector<NowPlayingPayload> sent;
    for (int track = 1; track <= 12; ++track) {
        const std::string title = "Track " + std::to_string(track);
        sent.push_back(buildNowPlayingPayload(
            musicMessageText(true, u"Artist", std::u16string(title.begin(), title.end()), u"")));
    }
    sent.push_back(buildNowPlayingPayload(musicMessageText(false, u"", u"", u""))); // the clear
    {
        Receiver prompt(record);
        Receiver slowOne(record, {.slow = true});
        Receiver slowTwo(record, {.slow = true});
        // The windows made last come first in the system's order: the first block reaches the
        // slow ones before the others.
        const std::vector<HWND> order = messengerWindows();
        ASSERT_EQ(order.size(), 6u);
        DWORD firstOwner = 0;
        GetWindowThreadProcessId(order.front(), &firstOwner);
        ASSERT_NE(firstOwner, prompt.id());

        std::vector<std::u16string> unanswered;
        std::chrono::milliseconds longestAnswer{};
        {
            AnswerTimer timer;
            for (const NowPlayingPayload& payload : sent) {
                append(unanswered, broadcaster->broadcast(payload));
                // The program looks for new windows between changes; here there are none.
                append(unanswered, broadcaster->sendToNewReceivers(payload));
                handleMessagesFor(250ms);
            }
            longestAnswer = timer.stop();
        }
        // As at the end of the program, whose thread then waits for the last block.
        append(unanswered, broadcaster->finish());
        EXPECT_LT(longestAnswer, 100ms);

        const std::vector<RecordLine> seen = recordLines(prompt);
        auto indexOf = [&](const std::string& payload) {
            for (std::size_t index = 0; index < sent.size(); ++index)
                if (hex(sent[index]) == payload)
                    return static_cast<int>(index);
            return -1;
        };
        // The blocks that went out, in the order window 1 got them: the first, and the
        // latest that waited each time one was done, down to the clear.
        std::vector<int> delivered;
        for (const RecordLine& line : seen)
            if (line.window == "1")
                delivered.push_back(indexOf(line.payload));
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.front(), 0);
        EXPECT_EQ(delivered.back(), static_cast<int>(sent.size()) - 1);
        EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()) &&
                    std::adjacent_find(delivered.begin(), delivered.end()) == delivered.end());
        EXPECT_LT(delivered.size(), sent.size()); // some gave way to newer ones

        for (std::size_t turn = 0; turn < delivered.size(); ++turn) {
            SCOPED_TRACE("block " + std::to_string(delivered[turn] + 1));
            const std::string payload = hex(sent[delivered[turn]]);
            std::vector<std::string> windows;
            for (const RecordLine& line : seen)
                if (line.payload == payload)
                    windows.push_back(line.window);
            // Every window got it once; after the first block, the two that answered in time
            // before the four that did not.
            ASSERT_EQ(windows.size(), 6u);
            const auto twoServed = turn == 0 ? windows.end() - 2 : windows.begin();
            std::vector<std::string> served(twoServed, twoServed + 2);
            std::sort(served.begin(), served.end());
            EXPECT_EQ(served, (std::vector<std::string>{"1", "2"}));
            std::sort(windows.begin(), windows.end());
            EXPECT_EQ(windows, (std::vector<std::string>{"1", "2", "s1", "s1", "s2", "s2"}));
        }
        EXPECT_EQ(seen.size(), 6 * delivered.size());

        // The debug log names each slow window at each block.
        EXPECT_EQ(unanswered.size(), 4 * delivered.size());
        for (const std::u16string& line : unanswered) {
            const std::u16string of = line.substr(line.find(u" of process ") + 12);
            const std::string process(of.begin(), of.begin() + static_cast<long>(of.find(u' ')));
            EXPECT_TRUE(process == std::to_string(slowOne.id()) ||
                        process == std::to_string(slowTwo.id()))
                << std::string(line.begin(), line.end());
        }
    }
    std::filesystem::remove(record);
}

// The program's end: the clear handed over last still goes out to every window before the
// broadcaster is gone, after the block on its way, slow and hung windows or not.
TEST(MessengerWindowBroadcaster, WhatWaitsGoesOutBeforeTheBroadcasterGoes) {
    const auto record = freshRecordFile("end");
    const auto playing = buildNowPlayingPayload(musicMessageText(true, u"Artist", u"Title", u""));
    const auto cleared = buildNowPlayingPayload(musicMessageText(false, u"", u"", u""));
    {
        Receiver prompt(record);
        Receiver slow(record, {.slow = true});
        HungReceiver hung;
        auto broadcaster = makePlatformBroadcaster();
        broadcaster->broadcast(playing);
        broadcaster->broadcast(cleared);
        broadcaster.reset();

        std::map<std::string, std::vector<std::string>> byWindow;
        for (const RecordLine& line : recordLines(prompt))
            byWindow[line.window].push_back(line.payload);
        ASSERT_EQ(byWindow.size(), 4u);
        for (const auto& [window, payloads] : byWindow) {
            SCOPED_TRACE("window " + window);
            // The first may have given way to the clear before it went out.
            EXPECT_TRUE(payloads == std::vector<std::string>{hex(cleared)} ||
                        payloads == (std::vector<std::string>{hex(playing), hex(cleared)}));
        }
    }
    std::filesystem::remove(record);
}

} // namespace
} // namespace tb
