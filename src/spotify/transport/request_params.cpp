/*
 * Turns a request's query, and for a form POST its body, into one list of decoded parameters. Each
 * source is cut at "&", and each item is then unescaped to bytes and converted to text. Query
 * items come before body items, and repeated names are all kept.
 */
#include "spotify/transport/request_params.h"

#include "common/ascii_case.h"
#include "common/code_pages.h"
#include "common/trim.h"
#include "common/utf.h"

#include <algorithm>

namespace tb {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string decodeBytes(std::string_view item) {
    std::string bytes;
    bytes.reserve(item.size());
    for (std::size_t i = 0; i < item.size(); ++i) {
        const char c = item[i];
        if (c == '+') {
            // The index must leave two characters after "%", so an item ending in "%4" keeps both
            // characters literally.
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < item.size() && hexValue(item[i + 1]) >= 0 &&
                   hexValue(item[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(item[i + 1]) * 16 + hexValue(item[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return bytes;
}

// Browsers escape UTF-8, but a hand-made or older link may carry ISO-8859-1 bytes; reading
// those as ISO-8859-1 keeps every character instead of turning them into U+FFFD.
std::u16string bytesToText(const std::string& bytes) {
    // Converting back and comparing detects bad UTF-8: a lone byte E9 does not come back as E9, so
    // the ISO-8859-1 reading is used.
    std::u16string text = fromUtf8(bytes);
    if (toUtf8(text) == bytes)
        return text;
    return fromLatin1(bytes);
}

} // namespace

void appendFormItems(std::string_view encoded, Params& params) {
    while (!encoded.empty()) {
        const auto amp = encoded.find('&');
        const auto item = encoded.substr(0, amp);
        // Decoding follows the split, so "a=1%262" stays one item, "a=1&2".
        if (!item.empty())
            params.push_back(bytesToText(decodeBytes(item)));
        if (amp == std::string_view::npos)
            break;
        encoded.remove_prefix(amp + 1);
    }
}

bool isFormContentType(std::string_view contentType) {
    // Without ";" find gives npos and substr keeps the whole value.
    const auto mediaType = trimBlanks(contentType.substr(0, contentType.find(';')));
    return equalsIgnoringAsciiCase(mediaType, "application/x-www-form-urlencoded");
}

Params requestParams(std::string_view method, std::string_view target, std::string_view contentType,
                     std::string_view body) {
    Params params;
    const auto question = target.find('?');
    if (question != std::string_view::npos)
        appendFormItems(target.substr(question + 1), params);
    if (method == "POST" && isFormContentType(contentType))
        appendFormItems(body, params);
    return params;
}

} // namespace tb
