// ShellExecuteW "OPEN" with the URI. A browser it starts inherits this process's environment
// block, so the program's own settings (its client secret among them) are taken out of the
// block first. The program itself reads them through the C runtime's copy of the environment,
// made at start, which SetEnvironmentVariableW leaves as it is.
#include "spotify/url_opener.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

namespace {

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (std::towupper(text[i]) != std::towupper(start[i]))
            return false;
    }
    return true;
}

bool onlyForTheProgram(std::wstring_view name) {
    return startsWithIgnoringCase(name, L"TUNEBEACON_") ||
           (name.size() == 27 && startsWithIgnoringCase(name, L"QTWEBENGINE_DISABLE_SANDBOX"));
}

void dropOwnVariablesFromTheBlock() {
    wchar_t* block = GetEnvironmentStringsW();
    if (!block)
        return;
    std::vector<std::wstring> names;
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // The hidden per-drive variables' names start with "=".
        const std::wstring_view name = text.substr(0, text.find(L'=', 1));
        if (onlyForTheProgram(name))
            names.emplace_back(name);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& name : names)
        SetEnvironmentVariableW(name.c_str(), nullptr);
}

class ShellUrlOpener : public UrlOpener {
public:
    void open(const std::u16string& uri) override {
        dropOwnVariablesFromTheBlock();
        const std::wstring file(uri.begin(), uri.end());
        ShellExecuteW(nullptr, L"OPEN", file.c_str(), L"", L"", SW_SHOWNORMAL);
    }
};

} // namespace

std::unique_ptr<UrlOpener> makePlatformUrlOpener() {
    return std::make_unique<ShellUrlOpener>();
}

} // namespace tb
