// Which components take part in a language: the ones SetLanguage gives a text and the
// ones the dump writes, by kind, with the labels whose texts come from elsewhere left out.
#pragma once

#include "shell/form_model.h"

#include <optional>
#include <string>

namespace tb {

// True when SetLanguage sets the component's text from its key in section "frmMain".
bool takesLanguageText(const Component& c);

// The text the dump writes under the component's name; nothing for kinds it leaves out.
std::optional<std::u16string> dumpedText(const Component& c);

} // namespace tb
