// The messenger's windows as the Windows broadcaster finds them and sends to each.
#pragma once

#include "messenger/now_playing_payload.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tb {

// Any process may make a window of the messenger's class; one that never answers must not hold
// the sending. A receiver that answers within this time is served as ever; a hung one (not
// answering for some seconds) is passed over at once by the system.
inline constexpr UINT kSendTimeoutMs = 500;

// The messenger's own top-level windows, then the message-only windows of the same class
// that programs taking the message for their users make (a search of the top-level windows
// does not find those); each window once.
std::vector<HWND> messengerWindows();

// Sends the block to one window by WM_COPYDATA; false when it did not answer within
// kSendTimeoutMs (a window that closed meanwhile is no such case).
bool sendWithinTimeout(HWND window, const NowPlayingPayload& payload);

// The debug log's line for a window that did not answer in time.
std::u16string unansweredLine(HWND window);

} // namespace tb
