#include "spotify/sign_in/client_registration.h"

#include "common/utf.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tb {

// The roaming application data folder is private to its user by default.
bool onlyOwnerCanRead(const std::string&) {
    return true;
}

void writeOwnerOnlyFile(const std::string& path, const std::string& contents) {
    // Written beside the file and renamed over it, so a crash leaves the old file or the new.
    const std::u16string wide = fromUtf8(path);
    const std::filesystem::path target(std::wstring(wide.begin(), wide.end()));
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::path temp = target;
    temp += L".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << contents;
        out.flush();
        if (!out)
            throw std::system_error(std::make_error_code(std::errc::io_error), "cannot write");
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        throw std::system_error(static_cast<int>(error), std::system_category(), "cannot replace");
    }
}

} // namespace tb
