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
        while (messengerWindows().size() < windows) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the receiver's windows did not appear");
            std::this_thread::sleep_for(20ms);
        }
    }

    ~Receiver() {
        for (HWND window : messengerWindows())
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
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
};

std::filesystem::path freshRecordFile() {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tunebeacon-receiver-" + std::to_string(GetCurrentProcessId()) + ".txt");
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
        buildNowPlayingPayload(
            nowPlayingText(u"Music", true, u"Canção – ☃ Ünïcode", u"Artista", u"")),
        buildNowPlayingPayload(nowPlayingText(u"Music", false, u"", u"", u"")),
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
        buildNowPlayingPayload(nowPlayingText(u"Music", true, u"Artist", u"Title", u""));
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
        buildNowPlayingPayload(nowPlayingText(u"Music", true, u"First", u"Artist", u""));
    const NowPlayingPayload second =
        buildNowPlayingPayload(nowPlayingText(u"Music", false, u"", u"", u""));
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
            EXPECT_NE(unanswered[0].find(process + u" did not answer within 500 ms: skipped"),
                      std::u16string::npos);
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
