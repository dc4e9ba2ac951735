#pragma once

#include <string>
#include <string_view>

namespace tb {

struct PromptFields {
    std::u16string field1;
    std::u16string field2;
    std::u16string rest;
};

// "a;b;c;d" gives a, b and "c;d". A field without a ";" after it is empty and takes nothing
// from the text, so a single ";" leaves its right side as the rest. Nothing is trimmed.
PromptFields splitPromptText(std::u16string_view typed);

} // namespace tb
