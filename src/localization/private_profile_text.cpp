#include "localization/private_profile_text.h"

#include "common/trim.h"
#include "localization/text_case.h"

#include <vector>

namespace tb {

namespace {

std::u16string_view trim(std::u16string_view s) {
    return trimWhitespaceAndEofMark(s);
}

struct Line {
    std::u16string_view content; // without its line end
    std::u16string_view end;     // "\r\n", "\n", "\r" or empty on a last line without one
};

// Windows ends a line at a carriage return as well as at a line feed, so a file saved with
// the classic Mac line ends (or a lone CR left by a hand edit) still reads line by line.
std::vector<Line> splitLines(std::u16string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t at = text.find_first_of(u"\r\n");
        if (at == std::u16string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const size_t endSize =
            text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
        lines.push_back({text.substr(0, at), text.substr(at, endSize)});
        text.remove_prefix(at + endSize);
    }
    return lines;
}

// The section name of a line "[name]" (up to its last "]"), or nothing for other lines.
std::optional<std::u16string_view> sectionOf(std::u16string_view content) {
    const auto t = trim(content);
    if (t.empty() || t.front() != u'[')
        return std::nullopt;
    const size_t close = t.rfind(u']');
    if (close == std::u16string_view::npos || close == 0)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::u16string_view key;
    std::u16string_view value;
};

std::optional<KeyLine> keyOf(std::u16string_view content) {
    const auto t = trim(content);
    const size_t eq = t.find(u'=');
    if (eq == std::u16string_view::npos)
        return std::nullopt;
    return KeyLine{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

struct Place {
    size_t header = 0; // the section line
    size_t end = 0;    // the line after the section's last
    std::optional<size_t> key;
};

std::optional<Place> locate(const std::vector<Line>& lines, std::u16string_view section,
                            std::u16string_view key) {
    section = trim(section);
    key = trim(key);
    std::optional<Place> place;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (sectionOf(lines[i].content)) {
            if (place)
                break; // a later section of the same name is never looked at
            if (equalsIgnoringCase(*sectionOf(lines[i].content), section))
                place = Place{i, lines.size(), std::nullopt};
            continue;
        }
        if (!place || place->key)
            continue;
        if (auto k = keyOf(lines[i].content); k && equalsIgnoringCase(k->key, key))
            place->key = i;
    }
    if (place) {
        place->end = place->header + 1;
        while (place->end < lines.size() && !sectionOf(lines[place->end].content))
            ++place->end;
    }
    return place;
}

// A value without one pair of matching outer quotes.
std::u16string_view unquoted(std::u16string_view value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::u16string capitals(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        c = upperCase(c);
    return out;
}

} // namespace

PrivateProfileIndex::PrivateProfileIndex(std::u16string_view text) {
    std::unordered_map<std::u16string, std::u16string>* section = nullptr;
    for (const auto& line : splitLines(text)) {
        if (const auto name = sectionOf(line.content)) {
            // A later section of a name already seen is never looked at.
            const auto [at, added] = sections_.try_emplace(capitals(*name));
            section = added ? &at->second : nullptr;
            continue;
        }
        if (!section)
            continue;
        if (const auto k = keyOf(line.content))
            section->try_emplace(capitals(k->key), unquoted(k->value));
    }
}

std::optional<std::u16string> PrivateProfileIndex::find(std::u16string_view section,
                                                        std::u16string_view key) const {
    const auto s = sections_.find(capitals(trim(section)));
    if (s == sections_.end())
        return std::nullopt;
    const auto k = s->second.find(capitals(trim(key)));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

std::optional<std::u16string> findPrivateProfileValue(std::u16string_view text,
                                                      std::u16string_view section,
                                                      std::u16string_view key) {
    const auto lines = splitLines(text);
    const auto place = locate(lines, section, key);
    if (!place || !place->key)
        return std::nullopt;
    return std::u16string(unquoted(keyOf(lines[*place->key].content)->value));
}

std::u16string setPrivateProfileValue(std::u16string_view text, std::u16string_view section,
                                      std::u16string_view key, std::u16string_view value) {
    auto lines = splitLines(text);
    std::u16string_view newline = u"\r\n";
    for (const auto& line : lines)
        if (!line.end.empty()) {
            newline = line.end;
            break;
        }
    const auto place = locate(lines, section, key);
    const std::u16string keyText = std::u16string(trim(key)) + u"=" + std::u16string(trim(value));
    std::u16string replaced;
    std::vector<std::u16string> added;
    size_t insertAt = lines.size();
    if (place && place->key) {
        // The key keeps its spelling in the file.
        const auto existing = keyOf(lines[*place->key].content)->key;
        replaced = std::u16string(existing) + u"=" + std::u16string(trim(value));
        lines[*place->key].content = replaced;
    } else if (place) {
        insertAt = place->end;
        while (insertAt > place->header + 1 && trim(lines[insertAt - 1].content).empty())
            --insertAt;
        added.push_back(keyText);
    } else {
        added.push_back(u"[" + std::u16string(trim(section)) + u"]");
        added.push_back(keyText);
    }
    std::u16string out;
    out.reserve(text.size() + keyText.size() + section.size() + 8);
    for (size_t i = 0; i <= lines.size(); ++i) {
        if (i == insertAt) {
            if (i > 0 && lines[i - 1].end.empty())
                out += newline; // the last line had no line end of its own
            for (const auto& a : added)
                out += a + std::u16string(newline);
        }
        if (i < lines.size()) {
            out += lines[i].content;
            out += lines[i].end;
        }
    }
    return out;
}

std::u16string trimDefault(std::u16string_view defaultValue) {
    while (!defaultValue.empty() && defaultValue.back() == u' ')
        defaultValue.remove_suffix(1);
    return std::u16string(defaultValue);
}

} // namespace tb
