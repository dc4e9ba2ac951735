// The input prompt: a caption, one line of prompt, an edit and OK and Cancel.
#pragma once

#include <windows.h>

#include <string>

namespace tb {

// Modal to owner; true with the typed text on OK, false on Cancel, Escape or the close box.
bool runInputQuery(HWND owner, const std::u16string& caption, const std::u16string& prompt,
                   std::u16string& value);

// Control id of the prompt's edit, for whoever drives the prompt from outside.
inline constexpr int kInputQueryEditId = 100;

} // namespace tb
