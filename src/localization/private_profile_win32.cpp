// The private-profile functions of Windows. A write goes to a copy of the file beside it,
// which then replaces the file, so a crash in the middle never leaves it cut short.
#include "localization/private_profile.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tb {

namespace {

const wchar_t* wide(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::wstring folderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut + 1);
}

bool startUnicodeFile(const wchar_t* path) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static const unsigned char byteOrderMark[] = {0xFF, 0xFE};
    DWORD written = 0;
    const bool ok = WriteFile(file, byteOrderMark, sizeof byteOrderMark, &written, nullptr) &&
                    written == sizeof byteOrderMark;
    CloseHandle(file);
    return ok;
}

class Win32PrivateProfile : public PrivateProfile {
public:
    std::u16string GetString(const std::u16string& file, const std::u16string& section,
                             const std::u16string& key,
                             const std::u16string& defaultValue) override {
        std::vector<wchar_t> buffer(kProfileValueMax + 1);
        const DWORD length =
            GetPrivateProfileStringW(wide(section), wide(key), wide(defaultValue), buffer.data(),
                                     static_cast<DWORD>(buffer.size()), wide(file));
        return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
    }

    bool WriteString(const std::u16string& file, const std::u16string& section,
                     const std::u16string& key, const std::u16string& value) override {
        const std::wstring path(wide(file));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
            return false;
        wchar_t temp[MAX_PATH];
        if (!GetTempFileNameW(folderOf(path).c_str(), L"tbl", 0, temp))
            return false;
        // Windows writes a new file in the ANSI code page, losing every character outside it;
        // a file that starts with a UTF-16LE byte-order mark stays UTF-16LE.
        bool ok = exists ? CopyFileW(path.c_str(), temp, FALSE) != 0 : startUnicodeFile(temp);
        ok = ok && WritePrivateProfileStringW(wide(section), wide(key), wide(value), temp);
        // Windows keeps recently used profiles in memory; this hands the copy to the disk.
        if (ok)
            WritePrivateProfileStringW(nullptr, nullptr, nullptr, temp);
        ok = ok && MoveFileExW(temp, path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!ok)
            DeleteFileW(temp);
        return ok;
    }
};

} // namespace

std::unique_ptr<PrivateProfile> makePlatformPrivateProfile() {
    return std::make_unique<Win32PrivateProfile>();
}

} // namespace tb
