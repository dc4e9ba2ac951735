/*
 * Checks that a charset name is well formed and maps it to a Windows code page number. The lookup
 * runs the form check first, then reduces the name to a key without case or separators, and
 * compares that key with a constant table. The iconv decoder uses the form check alone, while the
 * MultiByteToWideChar decoder goes through the lookup. Nothing here keeps state between calls.
 */
#include "common/charsets.h"

#include "common/ascii_case.h"

#include <algorithm>
#include <iterator>

namespace tb {

namespace {

constexpr std::size_t kLongestCharsetName = 40;

struct NamedCodePage {
    // An entry spelled with a capital or a hyphen would never be found, because the lookup
    // compares it with a key already reduced to this form.
    std::string_view name; // lower case, without separators
    unsigned codePage;
};

// The charsets a web server may name that Windows converts; the Latin-1 family and UTF-8 and
// UTF-16 never come here, the body's own decoder reads those.
constexpr NamedCodePage kCodePages[] = {
    {"windows874", 874},   {"cp874", 874},          {"tis620", 874},       {"iso885911", 874},
    {"windows1250", 1250}, {"cp1250", 1250},        {"windows1251", 1251}, {"cp1251", 1251},
    {"windows1253", 1253}, {"cp1253", 1253},        {"windows1254", 1254}, {"cp1254", 1254},
    {"windows1255", 1255}, {"cp1255", 1255},        {"windows1256", 1256}, {"cp1256", 1256},
    {"windows1257", 1257}, {"cp1257", 1257},        {"windows1258", 1258}, {"cp1258", 1258},
    {"koi8r", 20866},      {"koi8u", 21866},        {"iso88592", 28592},   {"latin2", 28592},
    {"iso88593", 28593},   {"iso88594", 28594},     {"iso88595", 28595},   {"iso88596", 28596},
    {"iso88597", 28597},   {"iso88598", 28598},     {"iso88598i", 38598},  {"iso88599", 28599},
    {"latin5", 28599},     {"iso885913", 28603},    {"iso885915", 28605},  {"latin9", 28605},
    {"ibm866", 866},       {"cp866", 866},          {"ibm437", 437},       {"cp437", 437},
    {"ibm850", 850},       {"cp850", 850},          {"shiftjis", 932},     {"sjis", 932},
    {"mskanji", 932},      {"windows31j", 932},     {"cp932", 932},        {"xsjis", 932},
    {"eucjp", 20932},      {"xeucjp", 20932},       {"iso2022jp", 50220},  {"gb2312", 936},
    {"gbk", 936},          {"cp936", 936},          {"xgbk", 936},         {"euccn", 936},
    {"gb18030", 54936},    {"big5", 950},           {"cp950", 950},        {"euckr", 949},
    {"cp949", 949},        {"ksc56011987", 949},    {"windows949", 949},   {"macintosh", 10000},
    {"xmacroman", 10000},  {"xmaccyrillic", 10007},
};

// Both functions below rely on this set: whatever the form check lets through besides letters and
// digits, the key drops.
bool isSeparator(char c) {
    return c == '-' || c == '_' || c == '.' || c == ':';
}

} // namespace

bool isCharsetName(std::string_view charset) {
    // The empty name is refused on its own, as all_of is true for an empty range.
    return !charset.empty() && charset.size() <= kLongestCharsetName &&
           std::all_of(charset.begin(), charset.end(), [](char c) {
               const char lower = asciiLower(c);
               return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || isSeparator(c);
           });
}

std::optional<unsigned> windowsCodePageOf(std::string_view charset) {
    if (!isCharsetName(charset))
        return std::nullopt;
    // "ISO-8859-2" becomes "iso88592" and finds 28592; a name of separators alone, such as "--",
    // passes the form check but leaves an empty key, which no entry has.
    std::string key;
    for (const char c : charset) {
        if (!isSeparator(c))
            key.push_back(asciiLower(c));
    }
    const auto* found = std::find_if(std::begin(kCodePages), std::end(kCodePages),
                                     [&](const NamedCodePage& p) { return p.name == key; });
    if (found == std::end(kCodePages))
        return std::nullopt;
    return found->codePage;
}

} // namespace tb
