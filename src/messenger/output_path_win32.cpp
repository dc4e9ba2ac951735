#include "messenger/output_path.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

namespace tb {

namespace {
std::u16string fromWide(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// A drive's root ("C:\...", "C:/...") or a share ("\\server\..."); "C:name" and "\name" depend
// on the current drive or its folder.
bool fullPath(const std::u16string& path) {
    if (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/'))
        return true;
    return path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') &&
           (path[1] == u'\\' || path[1] == u'/');
}
} // namespace

std::u16string userHomeFolder() {
    PWSTR folder = nullptr;
    std::u16string home;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder)) && folder)
        home = fromWide(folder);
    CoTaskMemFree(folder);
    return home;
}

std::optional<std::u16string> expandOutputPath(const std::u16string& typed) {
    if (typed.empty())
        return typed;
    const auto* source = reinterpret_cast<const wchar_t*>(typed.c_str());
    const DWORD needed = ExpandEnvironmentStringsW(source, nullptr, 0);
    if (needed == 0)
        return std::nullopt;
    std::vector<wchar_t> expanded(needed + 1, L'\0');
    if (ExpandEnvironmentStringsW(source, expanded.data(), needed + 1) == 0)
        return std::nullopt;
    std::u16string path = fromWide(expanded.data());
    // A variable that is not set stays as "%NAME%", which is no folder of anyone's.
    if (!fullPath(path) || path.find(u'%') != std::u16string::npos)
        return std::nullopt;
    return path;
}

std::u16string inFolder(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/')
        return folder + name;
    return folder + u"\\" + name;
}

} // namespace tb
