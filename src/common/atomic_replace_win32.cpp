// Windows: the new contents go to a file beside the target, flushed to the disk, which
// MoveFileExW then puts in the target's place in one step.
#include "common/atomic_replace.h"
#include "common/utf.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace tb {

namespace {

[[noreturn]] void throwLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

std::wstring wide(const std::string& utf8) {
    const std::u16string text = fromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

// A name of our own beside the target: ".NAME." and a number no other writer picks at once.
std::wstring temporaryBeside(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring dir = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    static unsigned counter = 0;
    return dir + L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L".tmp";
}

} // namespace

std::string linkTarget(const std::string& path) {
    return path;
}

// A new file takes its folder's permissions on Windows, whatever `usualMode` says.
void replaceFileAtomically(const std::string& path, std::string_view contents,
                           const std::function<void()>& beforeReplace, bool) {
    const std::wstring target = wide(path);
    const std::wstring temp = temporaryBeside(target);
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throwLastError("cannot create a file beside " + path);
    DWORD written = 0;
    const bool ok =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size() && FlushFileBuffers(file);
    const DWORD writeError = GetLastError();
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temp.c_str());
        SetLastError(writeError);
        throwLastError("cannot write beside " + path);
    }
    if (beforeReplace)
        beforeReplace();
    // A reader that has the target open without sharing its deletion holds the rename off for
    // a moment; it is tried again a few times before the write counts as failed.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        const DWORD error = GetLastError();
        if (attempt < 10 && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)) {
            Sleep(10);
            continue;
        }
        DeleteFileW(temp.c_str());
        SetLastError(error);
        throwLastError("cannot replace " + path);
    }
}

void removeOwnFile(const std::string& path) {
    // DeleteFileW takes files only: a folder or a device name is refused.
    if (DeleteFileW(wide(path).c_str()))
        return;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return;
    throwLastError("cannot remove " + path);
}

void removeLeftoverTemporaries(const std::string&) {
    // The writer removes its temporary file on every way out but a crash; nothing sweeps here.
}

} // namespace tb
