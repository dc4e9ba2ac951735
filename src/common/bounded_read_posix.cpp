#include "common/bounded_read.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tb {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void takeOnlyRegular(const struct stat& st, std::size_t limit) {
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > limit)
        throw std::runtime_error("the file is too large");
}

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::string readRegularFile(const std::string& path, std::size_t limit) {
    // Looked at before it is opened: opening a device may itself do something (rewind a
    // tape, raise a modem's line).
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        throwErrno("cannot open " + path);
    takeOnlyRegular(named, limit);
    // A FIFO put in the file's place meanwhile would hold a plain open() until some writer
    // came; without blocking it opens at once and is then refused as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throwErrno("cannot open " + path);
    const OpenFile file(fd);
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0)
        throwErrno("cannot look at " + path);
    takeOnlyRegular(opened, limit);
    // The size may still grow while it is read: the limit holds for what is read, too.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno("cannot read " + path);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit)
        throw std::runtime_error("the file is too large");
    bytes.resize(got);
    return bytes;
}

} // namespace tb
