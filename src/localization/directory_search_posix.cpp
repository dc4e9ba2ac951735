// The folder search on POSIX systems, shaped like the Windows one the program was made
// for: entries come in name order (letter case ignored), a folder other than the root
// reports "." and ".." first, and file modes become Windows attribute words.
#include "localization/directory_search.h"

#include "common/utf.h"
#include "localization/text_case.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb {

namespace {

std::uint32_t attributesOf(const std::string& path, bool dotName) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0)
        return FileAttribute::Normal;
    const std::uint32_t hidden = dotName ? FileAttribute::Hidden : 0;
    // A folder's word is the directory bit alone unless it is hidden: Windows folders
    // rarely carry the read-only or archive bit.
    if (S_ISDIR(st.st_mode))
        return FileAttribute::Directory | hidden;
    std::uint32_t word = hidden;
    if (::access(path.c_str(), W_OK) != 0)
        word |= FileAttribute::ReadOnly;
    if (S_ISREG(st.st_mode))
        word |= FileAttribute::Archive;
    return word ? word : FileAttribute::Normal;
}

// "*.*" and "*" stand for every name, as on Windows; other masks match as shell patterns
// without regard to case.
bool matches(const std::string& mask, const std::string& name) {
    if (mask == "*.*" || mask == "*")
        return true;
    return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool isRoot(const std::string& folder) {
    struct stat here {
    }, root{};
    return ::stat(folder.c_str(), &here) == 0 && ::stat("/", &root) == 0 &&
           here.st_dev == root.st_dev && here.st_ino == root.st_ino;
}

class PosixDirectorySearch : public DirectorySearch {
public:
    std::vector<FoundEntry> FindAll(const std::u16string& pattern) override {
        const std::string p = toUtf8(pattern);
        const size_t slash = p.rfind('/');
        const std::string folder = slash == std::string::npos ? "./" : p.substr(0, slash + 1);
        const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return {};
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && matches(mask, name))
                names.push_back(name);
        }
        ::closedir(dir);

        std::vector<FoundEntry> found;
        if (!isRoot(folder))
            for (const char* self : {".", ".."})
                if (matches(mask, self))
                    found.push_back({fromUtf8(self), attributesOf(folder + self, false)});
        std::vector<FoundEntry> entries;
        for (const auto& name : names)
            entries.push_back({fromUtf8(name), attributesOf(folder + name, name[0] == '.')});
        std::sort(entries.begin(), entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
            return lessIgnoringCase(a.name, b.name);
        });
        found.insert(found.end(), entries.begin(), entries.end());
        return found;
    }
};

} // namespace

std::unique_ptr<DirectorySearch> makePlatformDirectorySearch() {
    return std::make_unique<PosixDirectorySearch>();
}

} // namespace tb
