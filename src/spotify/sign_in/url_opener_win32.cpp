// ShellExecuteW "OPEN" with the URI. A browser it starts inherits this process's environment
// block, so the program's own settings (its client secret among them) are taken out of the
// block first. The program itself reads them through the C runtime's copy of the environment,
// made at start, which SetEnvironmentVariableW leaves as it is.
#include "spotify/sign_in/url_opener.h"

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

// ShellExecuteW's own codes, 32 and below, in words; anything else in the system's words.
std::u16string notStarted(INT_PTR code) {
    switch (code) {
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
        return u"no program is set to open web addresses on this system";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return u"the program set to open web addresses was not found";
    case SE_ERR_ACCESSDENIED:
        return u"the system refused to start the program set to open web addresses";
    case 0:
    case SE_ERR_OOM:
        return u"the system has not enough memory left";
    default:
        break;
    }
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string why;
    if (n != 0 && text) {
        std::wstring_view w(text, n);
        while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L'.'))
            w.remove_suffix(1);
        why.assign(w.begin(), w.end());
    } else {
        const std::wstring number = std::to_wstring(code);
        why = u"error " + std::u16string(number.begin(), number.end());
    }
    LocalFree(text);
    return why;
}

class ShellUrlOpener : public UrlOpener {
public:
    void open(const std::u16string& uri, Failed failed) override {
        dropOwnVariablesFromTheBlock();
        const std::wstring file(uri.begin(), uri.end());
        const auto code = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"OPEN", file.c_str(), L"", L"", SW_SHOWNORMAL));
        if (code <= 32 && failed)
            failed(notStarted(code));
    }
};

} // namespace

std::unique_ptr<UrlOpener> makePlatformUrlOpener() {
    return std::make_unique<ShellUrlOpener>();
}

} // namespace tb
