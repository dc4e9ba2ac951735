// The Windows broadcaster against tests/wine/messenger_receiver.exe, the messenger's stand-in
// with two windows of its class, in another process as the messenger would be.
#include "messenger/broadcaster.h"
#include "messenger/now_playing_payload.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

class Receiver {
public:
    explicit Receiver(std::filesystem::path record, bool messageOnly = false)
        : record_(std::move(record)) {
        std::wstring command = L"\"" + std::filesystem::path(TUNEBEACON_RECEIVER_EXE).wstring() +
                               L"\" \"" + record_.wstring() + L"\"" +
                               (messageOnly ? L" --message-only" : L"");
        const std::size_t windows = messageOnly ? 3 : 2;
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

TEST(MessengerWindowBroadcaster, EveryWindowGetsEveryPayloadOnceByteForByte) {
    const auto record = freshRecordFile();
    auto broadcaster = makePlatformBroadcaster();
    NowPlayingPayload none{};
    none.fill(0xAB);
    broadcaster->broadcast(none); // no messenger running: nothing to send to, and no failure

    std::vector<NowPlayingPayload> payloads = {
        buildNowPlayingPayload(musicMessageText(true, u"Artista", u"Canção – ☃ Ünïcode", u"")),
        buildNowPlayingPayload(musicMessageText(false, u"", u"", u"")),
        {},
    };
    payloads[2].fill(0xFF); // every byte counts, the last one too
    {
        Receiver receiver(record);
        for (const auto& payload : payloads)
            broadcaster->broadcast(payload);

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
        Receiver receiver(record, true);
        broadcaster->broadcast(payload);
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
            const std::vector<std::u16string> unanswered = broadcaster->broadcast(payload);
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
        broadcaster->broadcast(line);
        EXPECT_TRUE(broadcaster->sendToNewReceivers(line).empty());

        Receiver second(secondRecord, true);
        EXPECT_TRUE(broadcaster->sendToNewReceivers(line).empty()); // each window answered
        broadcaster->sendToNewReceivers(line);                      // nothing new since
        EXPECT_EQ(recordedByWindow(second), expectedByWindow(3, {line}));

        second.close();
        Receiver third(thirdRecord);
        broadcaster->sendToNewReceivers(later);
        EXPECT_EQ(recordedByWindow(third), expectedByWindow(2, {later}));
        EXPECT_EQ(recordedByWindow(first), expectedByWindow(2, {line}));
        EXPECT_EQ(recordedByWindow(second), expectedByWindow(3, {line}));

        // The windows a broadcast reached are known: the look after it finds nothing new.
        broadcaster->broadcast(line);
        broadcaster->sendToNewReceivers(line);
        EXPECT_EQ(recordedByWindow(first), expectedByWindow(2, {line, line}));
        EXPECT_EQ(recordedByWindow(third), expectedByWindow(2, {later, line}));

        // One that does not answer is named once, and not waited for again at every look.
        HungReceiver hung;
        const std::vector<std::u16string> unanswered = broadcaster->sendToNewReceivers(line);
        ASSERT_EQ(unanswered.size(), 1u);
        EXPECT_NE(unanswered[0].find(u" did not answer within 500 ms"), std::u16string::npos);
        EXPECT_TRUE(broadcaster->sendToNewReceivers(line).empty());
        EXPECT_EQ(recordedByWindow(first), expectedByWindow(2, {line, line}));
    }
    for (const auto& record : {firstRecord, secondRecord, thirdRecord})
        std::filesystem::remove(record);
}

} // namespace
} // namespace tb
