/*
 * Cuts a typed text at its first two semicolons: a helper takes one field off the front of the
 * caller's view per call, and what is then left becomes the rest.
 */
#include "messenger/prompt_split.h"

namespace tb {

namespace {
std::u16string takeField(std::u16string_view& text) {
    const auto semicolon = text.find(u';');
    if (semicolon == std::u16string_view::npos)
        return {};
    std::u16string field(text.substr(0, semicolon));
    text.remove_prefix(semicolon + 1);
    return field;
}
} // namespace

PromptFields splitPromptText(std::u16string_view typed) {
    PromptFields out;
    out.field1 = takeField(typed);
    out.field2 = takeField(typed);
    out.rest = std::u16string(typed);
    return out;
}

} // namespace tb
