// The list of languages: one item for each entry of the lang folder.
#pragma once

#include "localization/directory_search.h"

#include <optional>
#include <string>
#include <vector>

namespace tb {

// The item for a found entry: its name up to its first "." (empty when the name has none
// or starts with one); nothing for a folder whose attribute word is the directory bit alone.
std::optional<std::u16string> languageItemFor(const FoundEntry& entry);

struct LanguageItem {
    std::u16string text;
    bool folderEntry = false; // made from the folder's own "." or its parent ".."
};

// The items for every entry that a search of path (a folder ending in a separator)
// followed by "*.*" finds, in the order of the search.
std::vector<LanguageItem> listLanguageItems(DirectorySearch& search, const std::u16string& path);

} // namespace tb
