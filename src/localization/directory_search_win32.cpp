// The folder search of Windows, entry by entry as FindFirstFileW and FindNextFileW give them.
#include "localization/directory_search.h"

#include <windows.h>

namespace tb {

namespace {

class Win32DirectorySearch : public DirectorySearch {
public:
    // The pattern goes to Windows as it is, and the entries come back in the order the file system
    // gives them, unsorted.
    std::vector<FoundEntry> FindAll(const std::u16string& pattern) override {
        std::vector<FoundEntry> found;
        WIN32_FIND_DATAW data{};
        HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &data);
        // A missing folder and a mask that matches nothing both end here, with no handle to close.
        if (search == INVALID_HANDLE_VALUE)
            return found;
        // FindFirstFileW has already filled in the first entry, so it is stored before the next
        // one is asked for.
        do {
            found.push_back({std::u16string(reinterpret_cast<const char16_t*>(data.cFileName)),
                             static_cast<std::uint32_t>(data.dwFileAttributes)});
        } while (FindNextFileW(search, &data));
        FindClose(search);
        return found;
    }
};

} // namespace

std::unique_ptr<DirectorySearch> makePlatformDirectorySearch() {
    return std::make_unique<Win32DirectorySearch>();
}

} // namespace tb
