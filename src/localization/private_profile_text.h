// The private-profile format on a file's decoded text: finding a value and setting one.
// A section begins at a line "[name]"; a line with "=" is a key and its value; any other
// line (comments, blank lines) is kept as it is and otherwise ignored. A line ends at CR LF,
// at LF or at a lone CR, as on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tb {

// The value of key in the first section of that name, both matched without regard to
// case and to surrounding blanks: its first occurrence there, trimmed, without one pair of
// matching outer quotes, and not cut to any length. Empty when the section or key is missing.
std::optional<std::u16string> findPrivateProfileValue(std::u16string_view text,
                                                      std::u16string_view section,
                                                      std::u16string_view key);

// A file's values parsed once, for many lookups with the same answers as
// findPrivateProfileValue: the first section of each name, the first key of each name in it.
class PrivateProfileIndex {
public:
    explicit PrivateProfileIndex(std::u16string_view text);
    std::optional<std::u16string> find(std::u16string_view section, std::u16string_view key) const;

private:
    // By names in capitals (upperCase), which match as equalsIgnoringCase does.
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::u16string>>
        sections_;
};

// The text with key=value (the value trimmed) in place of the key's first line in the
// first section of that name; or, when the key is missing, after the section's last line
// that is not blank; or, when the section is missing, at the end under a new section line.
// Every other line stays as it is, with its own line end; new lines take the file's first.
std::u16string setPrivateProfileValue(std::u16string_view text, std::u16string_view section,
                                      std::u16string_view key, std::u16string_view value);

// A default as the platform hands it back: without its trailing blanks.
std::u16string trimDefault(std::u16string_view defaultValue);

} // namespace tb
