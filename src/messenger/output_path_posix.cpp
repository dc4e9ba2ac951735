#include "messenger/output_path.h"

#include "common/utf.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tb {

std::u16string userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fromUtf8(home);
    // A session without HOME (a service, a bare sudo) still has the password database's.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/')
        return fromUtf8(found->pw_dir);
    return u"/";
}

std::optional<std::u16string> expandOutputPath(const std::u16string& typed) {
    if (typed.empty())
        return typed;
    if (typed == u"~" || typed.rfind(u"~/", 0) == 0) {
        std::u16string home = userHomeFolder();
        if (home.size() > 1 && home.back() == u'/')
            home.pop_back();
        return home + typed.substr(1);
    }
    // "~name" (another user's home) and anything relative are refused.
    if (typed.front() != u'/')
        return std::nullopt;
    return typed;
}

std::u16string inFolder(const std::u16string& folder, const std::u16string& name) {
    return folder.empty() || folder.back() == u'/' ? folder + name : folder + u"/" + name;
}

} // namespace tb
