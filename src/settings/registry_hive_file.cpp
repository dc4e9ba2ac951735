/*
 * Turns the bytes of a registry export file into a Hive of keys and values, and a Hive back into
 * such text. Reading decodes the bytes, cuts them into lines and applies these in order, so later
 * lines can change or delete what earlier ones set. Hive and HiveKey each keep their items in
 * order of arrival, beside an index from the lowercased name to the item's iterator. Both halves
 * have to change together, and a copy must build its own index, since copied iterators would point
 * into the source object.
 */
#include "settings/registry_hive_file.h"

#include "common/ascii_case.h"
#include "common/trim.h"
#include "common/utf.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace tb {

namespace {

// The reader wants this line exactly, case included, apart from blanks around it, and the writer
// puts it first, so the two have to share it.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";
// Compared without regard to ASCII case but in full, so a short form such as HKCU is refused.
constexpr std::array<std::u16string_view, 5> kRoots = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                                       u"HKEY_CLASSES_ROOT", u"HKEY_USERS",
                                                       u"HKEY_CURRENT_CONFIG"};

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Lines are split at LF, so this takes the CR of a CRLF line end with the blanks.
std::u16string_view trimmed(std::u16string_view s) {
    return trimBlanksAndLineEnds(s);
}

// Ignores ASCII case, so DWORD: and HEX: are read like their lowercase forms.
bool startsWith(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && sameRegistryName(s.substr(0, prefix.size()), prefix);
}

// UTF-8 that is not well formed is refused rather than patched, so a file written in another
// encoding is kept as it is instead of being rewritten with replacement characters.
std::u16string decodeUtf8Strictly(std::string_view in) {
    if (const std::size_t bad = invalidUtf8At(in); bad != std::string_view::npos) {
        const int line = 1 + static_cast<int>(std::count(in.begin(), in.begin() + bad, '\n'));
        throw RegFileError(line, "the text is not UTF-8");
    }
    return fromUtf8(in);
}

std::u16string decodeFile(std::string_view bytes) {
    // FF FE marks little-endian UTF-16; anything else has to be UTF-8, with or without its own
    // mark. Either mark is dropped, as the header line after it must match exactly.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2 != 0)
            throw RegFileError(1, "the UTF-16 text ends in half a character");
        return fromUtf16Bytes(bytes.substr(2), ByteOrder::LittleEndian);
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return decodeUtf8Strictly(bytes);
}

bool wellFormedUtf16(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A high surrogate followed by a low one is stepped over as a pair, so a surrogate that
        // reaches the next test stands alone: D83D DE00 passes, DE00 by itself does not.
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF)
            ++i;
        else if (s[i] >= 0xD800 && s[i] <= 0xDFFF)
            return false;
    }
    return true;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads hex digits (at most maxDigits) as a number; nothing when there are none or too many.
std::optional<std::uint32_t> hexNumber(std::u16string_view s, std::size_t maxDigits) {
    // Callers pass a limit of 2 or 8; more than 8 digits would push bits out of the 32-bit result.
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    std::uint32_t n = 0;
    for (char16_t c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // For "1f" the steps are 1, then 1 * 16 + 15 = 31.
        n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return n;
}

// Good for one run(), since next_ only moves forward. The lines are views into text_, so a Parser
// must stay where it was built: a copy's lines would still point into the first object's text.
class Parser {
public:
    explicit Parser(std::u16string text) : text_(std::move(text)) {
        std::size_t start = 0;
        // The test allows start to equal the size, so a text ending in a line feed gets a last,
        // empty line and an empty text gets one line.
        while (start <= text_.size()) {
            const std::size_t end = text_.find(u'\n', start);
            const std::size_t stop = end == std::u16string::npos ? text_.size() : end;
            lines_.push_back(std::u16string_view(text_).substr(start, stop - start));
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
    }

    Hive run() {
        Hive hive;
        // An empty or blank file is a valid Hive without keys; the header is demanded only once
        // there is some text.
        while (next_ < lines_.size() && trimmed(lines_[next_]).empty())
            ++next_;
        if (next_ == lines_.size())
            return hive;
        if (trimmed(lines_[next_++]) != kHeader)
            fail("the first line is not \"Windows Registry Editor Version 5.00\"");
        // The path of the key that value lines go to. It is empty before the first key line and
        // again after a deleting one, so a value there is refused.
        std::optional<std::u16string> key;
        while (next_ < lines_.size()) {
            const std::u16string_view line = trimmed(lines_[next_++]);
            // Comment lines are not kept in the Hive, so they are gone once it is written back.
            if (line.empty() || line.front() == u';')
                continue;
            if (line.front() == u'[') {
                key = keyLine(hive, line);
                continue;
            }
            if (line.front() != u'"' && line.front() != u'@')
                fail("a line that is neither a key nor a value");
            if (!key)
                fail("a value outside any key");
            // The lookup cannot come back null: keyLine has just created this key, and a removal
            // would have cleared the path.
            valueLine(*hive.find(*key), line);
        }
        return hive;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // next_ was already moved past the line in hand, so as an index counted from 0 it equals
        // that line's number counted from 1. Take a line with next_++ before failing on it.
        throw RegFileError(static_cast<int>(next_), what);
    }

    std::optional<std::u16string> keyLine(Hive& hive, std::u16string_view line) {
        if (line.back() != u']')
            fail("a key line without its closing bracket");
        // A line that passed the bracket test has at least two characters, so the subtraction
        // cannot wrap.
        std::u16string_view path = line.substr(1, line.size() - 2);
        const bool remove = !path.empty() && path.front() == u'-';
        if (remove)
            path.remove_prefix(1);
        // Without a backslash the whole path is the root. An empty path fails here too, which is
        // why path.back() below can go unchecked.
        const std::u16string_view root = path.substr(0, path.find(u'\\'));
        if (std::none_of(kRoots.begin(), kRoots.end(),
                         [&](auto r) { return sameRegistryName(r, root); }))
            fail("a key under an unknown root");
        if (path.find(u"\\\\") != std::u16string_view::npos || path.back() == u'\\')
            fail("a key path with an empty name in it");
        // Only a UTF-16 file can bring half a surrogate pair, and the file is written back as
        // UTF-8, which cannot hold one: such a name would come back changed or unreadable.
        if (!wellFormedUtf16(path))
            fail("a key path with half a UTF-16 surrogate pair in it");
        if (remove) {
            // A minus after the bracket deletes the key and all below it, as far as earlier lines
            // built them.
            hive.removeTree(path);
            return std::nullopt;
        }
        // A path that appears twice leads back to the same key, and its values are added to those
        // already there.
        return hive.create(path).path;
    }

    // A quoted string from s[pos] == '"'; pos ends after the closing quote.
    std::u16string quoted(std::u16string_view s, std::size_t& pos) const {
        std::u16string out;
        for (++pos; pos < s.size(); ++pos) {
            const char16_t c = s[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            if (c == u'\\' && pos + 1 < s.size() && (s[pos + 1] == u'\\' || s[pos + 1] == u'"'))
                ++pos;
            out.push_back(s[pos]);
        }
        fail("a quote that is not closed");
    }

    void valueLine(HiveKey& key, std::u16string_view line) {
        std::size_t pos = 0;
        std::u16string name;
        // The default value has the empty name, so @ and "" mean the same one.
        if (line.front() == u'@')
            pos = 1;
        else
            name = quoted(line, pos);
        if (!wellFormedUtf16(name))
            fail("a value name with half a UTF-16 surrogate pair in it");
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos == line.size() || line[pos] != u'=')
            fail("a value name without \"=\" after it");
        std::u16string_view data = trimmed(line.substr(pos + 1));
        // A bare minus deletes a value that an earlier line set; a missing one is no error.
        if (data == u"-") {
            key.erase(name);
            return;
        }
        if (!data.empty() && data.front() == u'"') {
            std::size_t end = 0;
            const std::u16string text = quoted(data, end);
            if (!trimmed(data.substr(end)).empty())
                fail("text after the closing quote");
            key.set(name, stringValue(text));
            return;
        }
        if (startsWith(data, u"dword:")) {
            const auto n = hexNumber(data.substr(6), 8);
            if (!n)
                fail("a dword that is not 1 to 8 hex digits");
            // The cast keeps the 32 bits: dword:ffffffff becomes -1.
            key.set(name, dwordValue(static_cast<std::int32_t>(*n)));
            return;
        }
        if (startsWith(data, u"hex")) {
            key.set(name, hexValue(data.substr(3)));
            return;
        }
        fail("data that is neither \"text\", dword: nor hex:");
    }

    // After "hex": ":" or "(type):", then bytes as two-digit hex separated by commas, where a
    // line ending in a backslash goes on in the next one.
    RegValue hexValue(std::u16string_view s) {
        // Plain hex: means binary; for hex(2): the digits between the brackets replace the type
        // with 2.
        RegValue value{kRegBinary, {}};
        if (!s.empty() && s.front() == u'(') {
            const std::size_t close = s.find(u')');
            const auto type = close == std::u16string_view::npos
                                  ? std::nullopt
                                  : hexNumber(s.substr(1, close - 1), 8);
            // Also catches a missing closing bracket, before close is used as a position.
            if (!type)
                fail("a hex type that is not 1 to 8 hex digits in brackets");
            value.type = *type;
            s.remove_prefix(close + 1);
        }
        if (s.empty() || s.front() != u':')
            fail("hex data without \":\"");
        std::u16string bytes(trimmed(s.substr(1)));
        // All continued lines are joined before a byte is read, so a bad byte is reported with the
        // number of the value's last line. Taking them here also keeps run() from reading them as
        // lines of their own.
        while (!bytes.empty() && bytes.back() == u'\\') {
            bytes.pop_back();
            if (next_ == lines_.size())
                fail("hex data that goes on past the end of the file");
            bytes += trimmed(lines_[next_++]);
        }
        std::u16string_view rest = trimmed(bytes);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(u',');
            const std::u16string_view item = trimmed(rest.substr(0, comma));
            // An empty item between two commas is refused, while hex: with nothing after it never
            // gets here and gives a value without bytes.
            const auto byte = hexNumber(item, 2);
            if (!byte)
                fail("a byte that is not 1 or 2 hex digits");
            value.data.push_back(static_cast<std::uint8_t>(*byte));
            if (comma == std::u16string_view::npos)
                break;
            rest = trimmed(rest.substr(comma + 1));
            if (rest.empty())
                break; // the registry editor leaves a comma before each line break
        }
        return value;
    }

    std::u16string text_;
    std::vector<std::u16string_view> lines_;
    std::size_t next_ = 0; // the line after the one being read; its number, counted from 1
};

// The counterpart of quoted(): it puts a backslash before exactly the two characters that quoted()
// unescapes.
std::string escaped(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s) {
        if (c == u'\\' || c == u'"')
            out.push_back(u'\\');
        out.push_back(c);
    }
    return toUtf8(out);
}

// The text of a REG_SZ when "text" would read back as exactly these bytes.
std::optional<std::u16string> plainText(const RegValue& v) {
    // Data without a whole two-byte terminator cannot come from quoted text, so it is left to the
    // hex form, which keeps every byte.
    if (v.type != kRegSz || v.data.size() < 2 || v.data.size() % 2 != 0)
        return std::nullopt;
    std::u16string text;
    // Low byte first, and the last pair is left out: 61 00 00 00 gives "a", and the test below
    // checks that the pair left out is zero.
    for (std::size_t i = 0; i + 2 < v.data.size(); i += 2)
        text.push_back(static_cast<char16_t>(v.data[i] | v.data[i + 1] << 8));
    if (v.data[v.data.size() - 2] != 0 || v.data.back() != 0 || !fitsRegFile(text))
        return std::nullopt;
    return text;
}

void appendHex(std::string& out, std::string line, const std::vector<std::uint8_t>& data) {
    // Lines of at most 80 columns, each broken line ending in ",\", as the registry editor does.
    constexpr std::size_t kWidth = 77;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char piece[4];
        std::snprintf(piece, sizeof piece, i + 1 < data.size() ? "%02x," : "%02x", data[i]);
        // A piece takes up to three characters, so a line stops at 77 and the backslash makes 78.
        // A long name can force a break right after the colon, which hexValue reads back because
        // it joins lines first.
        if (line.size() + 3 > kWidth && line.size() > 2) {
            out += line + "\\\n";
            line = "  ";
        }
        line += piece;
    }
    out += line + "\n";
}

} // namespace

// Only ASCII letters are folded, so Ä and ä are different names. The indexes fold with
// asciiLowered and must go on agreeing with this.
bool sameRegistryName(std::u16string_view a, std::u16string_view b) {
    return equalsIgnoringAsciiCase(a, b);
}

HiveKey::HiveKey(const HiveKey& other) : path(other.path), values_(other.values_) {
    reindex();
}

HiveKey& HiveKey::operator=(const HiveKey& other) {
    if (this != &other) {
        path = other.path;
        values_ = other.values_;
        reindex();
    }
    return *this;
}

// Needed after each copy of values_, because the index must point into this object's own items.
void HiveKey::reindex() {
    byName_.clear();
    for (auto it = values_.begin(); it != values_.end(); ++it)
        byName_.emplace(asciiLowered(it->first), it);
}

// Null when there is no such value; otherwise the pointer refers to the stored item and must not
// be used after that value is erased.
const RegValue* HiveKey::find(std::u16string_view name) const {
    const auto found = byName_.find(asciiLowered(name));
    return found == byName_.end() ? nullptr : &found->second->second;
}

void HiveKey::set(std::u16string_view name, RegValue value) {
    // One lookup serves both cases. Replacing keeps the value's place and its first spelling:
    // setting "foo" after "Foo" leaves the name "Foo". A new index entry has no usable iterator
    // until the last line fills it in.
    auto [found, added] = byName_.try_emplace(asciiLowered(name));
    if (!added) {
        found->second->second = std::move(value);
        return;
    }
    found->second = values_.emplace(values_.end(), std::u16string(name), std::move(value));
}

bool HiveKey::erase(std::u16string_view name) {
    const auto found = byName_.find(asciiLowered(name));
    if (found == byName_.end())
        return false;
    // The item goes first, because its iterator is held in the index entry erased next.
    values_.erase(found->second);
    byName_.erase(found);
    return true;
}

namespace {
// The folded paths of the keys below a folded path start with it and a backslash.
bool below(const std::u16string& folded, const std::u16string& prefix) {
    return folded.size() > prefix.size() && folded.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

Hive::Hive(const Hive& other) : keys_(other.keys_) {
    reindex();
}

Hive& Hive::operator=(const Hive& other) {
    if (this != &other) {
        keys_ = other.keys_;
        reindex();
    }
    return *this;
}

void Hive::reindex() {
    byPath_.clear();
    for (auto it = keys_.begin(); it != keys_.end(); ++it)
        byPath_.emplace(asciiLowered(it->path), it);
}

HiveKey* Hive::find(std::u16string_view path) {
    const auto found = byPath_.find(asciiLowered(path));
    return found == byPath_.end() ? nullptr : &*found->second;
}

const HiveKey* Hive::find(std::u16string_view path) const {
    return const_cast<Hive*>(this)->find(path);
}

// A key also exists when only something below it is stored: with A\B alone in the Hive, A exists
// here although find() gives null for it.
bool Hive::exists(std::u16string_view path) const {
    const std::u16string folded = asciiLowered(path);
    if (byPath_.contains(folded))
        return true;
    // The backslash keeps a neighbour such as A\Bc from counting as a key below A\B. In the sorted
    // index the first path not less than the prefix is the only one that needs a look.
    const std::u16string prefix = folded + u'\\';
    const auto next = byPath_.lower_bound(prefix);
    return next != byPath_.end() && below(next->first, prefix);
}

// Adds this one key and no parents; an existing key comes back with its values and its first
// spelling.
HiveKey& Hive::create(std::u16string_view path) {
    auto [found, added] = byPath_.try_emplace(asciiLowered(path));
    if (added)
        found->second = keys_.emplace(keys_.end(), std::u16string(path));
    return *found->second;
}

void Hive::removeTree(std::u16string_view path) {
    const std::u16string folded = asciiLowered(path);
    if (const auto found = byPath_.find(folded); found != byPath_.end()) {
        keys_.erase(found->second);
        byPath_.erase(found);
    }
    // Keys below need a second search, as they need not follow the key directly: "A b" sorts
    // between "A" and "A\c", since a blank comes before a backslash.
    const std::u16string prefix = folded + u'\\';
    auto it = byPath_.lower_bound(prefix);
    while (it != byPath_.end() && below(it->first, prefix)) {
        keys_.erase(it->second);
        // erase() returns the next entry, as the erased iterator can no longer be advanced.
        it = byPath_.erase(it);
    }
}

std::u16string currentUserKeyPath(std::u16string_view path) {
    while (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1); // a leading backslash only says the path starts at the root
    while (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.empty() || path.find(u"\\\\") != std::u16string_view::npos || !fitsRegFile(path))
        return {};
    return std::u16string(kCurrentUserRoot) + u'\\' + std::u16string(path);
}

// A line break inside a name would split its line on reading back, so control characters are
// refused, NUL included; a tab is allowed.
bool fitsRegFile(std::u16string_view name) {
    return wellFormedUtf16(name) && std::none_of(name.begin(), name.end(),
                                                 [](char16_t c) { return c < 0x20 && c != u'\t'; });
}

// The first problem throws RegFileError, so a caller gets a whole Hive or none.
Hive parseRegFile(std::string_view bytes) {
    return Parser(decodeFile(bytes)).run();
}

// Writes UTF-8 without a mark and with plain line feeds, which decodeFile and the parser accept.
// Each value takes the first form that fits: quoted text, dword, plain hex, or hex with its type
// number.
std::string formatRegFile(const Hive& hive) {
    std::string out = toUtf8(kHeader);
    out += "\n\n";
    for (const auto& key : hive.keys()) {
        out += "[" + toUtf8(key.path) + "]\n";
        for (const auto& [name, value] : key.values()) {
            const std::string lead = name.empty() ? "@=" : "\"" + escaped(name) + "\"=";
            if (const auto text = plainText(value)) {
                // A dword whose data is not four bytes long falls through to the typed hex form,
                // which keeps its length.
                out += lead + "\"" + escaped(*text) + "\"\n";
            } else if (value.type == kRegDword && value.data.size() == 4) {
                // Eight digits and the closing NUL; the unsigned cast makes -1 print as ffffffff.
                char digits[9];
                std::snprintf(digits, sizeof digits, "%08x",
                              static_cast<std::uint32_t>(readIntegerRule(&value, name)));
                out += lead + "dword:" + digits + "\n";
            } else if (value.type == kRegBinary) {
                appendHex(out, lead + "hex:", value.data);
            } else {
                char type[24];
                std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
                appendHex(out, lead + type, value.data);
            }
        }
        out += "\n";
    }
    return out;
}

} // namespace tb
