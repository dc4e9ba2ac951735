/*
 * Lists a folder's entries by search, dropping those languageItemFor rejects and flagging the dot
 * entries.
 */
#include "localization/language_list.h"

namespace tb {

std::optional<std::u16string> languageItemFor(const FoundEntry& entry) {
    // Equality, not a bit test: a directory with another attribute bit set still becomes an item.
    if (entry.attributes == FileAttribute::Directory)
        return std::nullopt;
    const size_t dot = entry.name.find(u'.');
    // "de.x.lng" gives "de"; ".." gives empty text, which still counts as an item.
    return dot == std::u16string::npos ? std::u16string() : entry.name.substr(0, dot);
}

std::vector<LanguageItem> listLanguageItems(DirectorySearch& search, const std::u16string& path) {
    std::vector<LanguageItem> items;
    for (const auto& entry : search.FindAll(path + u"*.*"))
        if (auto text = languageItemFor(entry))
            items.push_back({std::move(*text), entry.name == u"." || entry.name == u".."});
    return items;
}

} // namespace tb
