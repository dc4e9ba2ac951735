// A folder search that finds made-up entries and remembers the patterns it was asked for.
#pragma once

#include "localization/directory_search.h"

#include <string>
#include <vector>

namespace tb::test {

class FakeDirectorySearch : public DirectorySearch {
public:
    std::vector<FoundEntry> FindAll(const std::u16string& pattern) override {
        patterns.push_back(pattern);
        return entries;
    }
    std::vector<FoundEntry> entries;
    std::vector<std::u16string> patterns;
};

} // namespace tb::test
