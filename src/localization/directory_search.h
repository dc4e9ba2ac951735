// Lists the entries of a folder, as the platform's directory search returns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tb {

// Attribute bits of a found entry, with the platform's own values.
namespace FileAttribute {
inline constexpr std::uint32_t ReadOnly = 0x01;
inline constexpr std::uint32_t Hidden = 0x02;
inline constexpr std::uint32_t System = 0x04;
inline constexpr std::uint32_t Directory = 0x10;
inline constexpr std::uint32_t Archive = 0x20;
inline constexpr std::uint32_t Normal = 0x80;
} // namespace FileAttribute

struct FoundEntry {
    std::u16string name; // the entry's own name, without the folder
    std::uint32_t attributes = 0;
};

class DirectorySearch {
public:
    virtual ~DirectorySearch() = default;
    // Every entry of every kind (files, folders, hidden and system entries) that matches
    // pattern, a folder path followed by a mask such as "*.*", in the order the search
    // yields them. Empty when the folder is missing or nothing matches.
    virtual std::vector<FoundEntry> FindAll(const std::u16string& pattern) = 0;
};

// The directory search of this platform.
std::unique_ptr<DirectorySearch> makePlatformDirectorySearch();

} // namespace tb
