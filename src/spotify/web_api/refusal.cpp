/*
 * Reads the cause out of a 403's JSON error object, makes it fit one line and sorts it by the
 * phrases it contains. Whatever lacks a usable message yields nothing, so the caller can tell a
 * stated refusal from a bare 403.
 */
#include "spotify/web_api/refusal.h"

#include "common/ascii_case.h"

namespace tb {

namespace {
// Longer messages are not Spotify's; the rest is not worth a tooltip's room.
constexpr std::size_t kLongestMessage = 200;

// Only the text is lowered, so the words must be given in lower case.
bool mentions(const std::u16string& text, std::u16string_view words) {
    return asciiLowered(text).find(words) != std::u16string::npos;
}
} // namespace

std::optional<Refusal> refusalOf(const RestResponse& response) {
    if (response.StatusCode() != 403)
        return std::nullopt;
    const JsonValue root = response.JSONValue();
    if (!root.isObject())
        return std::nullopt;
    std::u16string message;
    try {
        const JsonValue error = root["error"];
        // An "error" that is plain text is turned away here, before the member lookup that would
        // throw on it.
        if (!error.isObject() || error["message"].absent() || error["message"].isObject())
            return std::nullopt;
        message = error["message"].text();
    } catch (const JsonReadError&) {
        return std::nullopt;
    }
    // Control characters would break the page's line and the tooltip.
    for (char16_t& c : message)
        if (c < 0x20 || c == 0x7F)
            c = u' ';
    // Counted in UTF-16 units, and cut before the search below: a phrase past the first 200 no
    // longer decides the cause.
    if (message.size() > kLongestMessage)
        message.resize(kLongestMessage);
    if (message.empty())
        return std::nullopt;
    Refusal refusal;
    refusal.message = message;
    // The first match wins, so a message with both phrases counts as OwnerWithoutPremium.
    if (mentions(message, u"premium"))
        refusal.cause = Refusal::Cause::OwnerWithoutPremium;
    else if (mentions(message, u"not registered"))
        refusal.cause = Refusal::Cause::UserNotRegistered;
    return refusal;
}

} // namespace tb
