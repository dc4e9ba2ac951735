#include "common/bounded_read.h"
#include "common/utf.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>

namespace tb {

namespace {

[[noreturn]] void throwLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

class OpenHandle {
public:
    explicit OpenHandle(HANDLE handle) : handle_(handle) {}
    ~OpenHandle() { CloseHandle(handle_); }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

std::string readRegularFile(const std::string& path, std::size_t limit) {
    const std::u16string text = fromUtf8(path);
    const std::wstring name(text.begin(), text.end());
    // A folder is not opened without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a device is, and
    // is refused by its type before anything is read.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throwLastError("cannot open " + path);
    const OpenHandle file(handle);
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        throw std::runtime_error("not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        throwLastError("cannot look at " + path);
    if (static_cast<unsigned long long>(size.QuadPart) > limit)
        throw std::runtime_error("the file is too large");
    // The size may still grow while it is read: the limit holds for what is read, too.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t left = bytes.size() - got;
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data() + got,
                      static_cast<DWORD>(left < 0x10000000 ? left : 0x10000000), &read, nullptr))
            throwLastError("cannot read " + path);
        if (read == 0)
            break;
        got += read;
    }
    if (got > limit)
        throw std::runtime_error("the file is too large");
    bytes.resize(got);
    return bytes;
}

} // namespace tb
