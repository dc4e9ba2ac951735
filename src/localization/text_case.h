// Letter case for names that match without regard to it: INI sections and keys, and the
// order in which a folder's entries are listed.
#pragma once

#include <string_view>

namespace tb {

// The capital of a letter of the Latin, Greek or Cyrillic alphabets; other characters as
// they are.
char16_t upperCase(char16_t c);

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);

// Orders by the capitalised names, then by the names themselves, so the order is total.
bool lessIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace tb
