#include "common/atomic_replace.h"
#include "common/link_rule.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tb {

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
// The X's that mkostemp fills with letters and digits.
constexpr std::size_t kRandomPart = 6;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

void makeDirectories(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string prefix = dir.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno("cannot make the folder " + prefix);
        if (slash == std::string::npos)
            return;
    }
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwErrno("cannot write");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string readLink(const std::string& path, std::size_t sizeHint) {
    std::string target(sizeHint < 256 ? 256 : sizeHint + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            throwErrno("cannot read the link " + path);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2); // the link grew since it was looked at
    }
}

// The temporary file's name for the file: ".NAME." and the random part.
std::string temporaryPrefix(const std::string& file) {
    return "." + nameOf(file) + ".";
}

bool isTemporaryOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kRandomPart || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A new temporary file, locked for as long as it stays open. A sweep may take a file between
// its making and its locking; it unlinks before it lets go, so a file found unlinked once
// locked is given up for another.
int createLockedTemporary(const std::string& dir, const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        name = dir + "/" + prefix + std::string(kRandomPart, 'X');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throwErrno("cannot create a file in " + dir);
        // Where the file system has no locks the store still goes ahead, unguarded.
        int locked = 0;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    throwErrno("cannot keep a file in " + dir);
}

void removeLeftoversBeside(const std::string& file) {
    const std::string dir = folderOf(file);
    const std::string prefix = temporaryPrefix(file);
    std::vector<std::string> found;
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (isTemporaryOf(entry->d_name, prefix))
                found.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    for (const auto& name : found) {
        const std::string path = dir + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {
        }, named{};
        // Unlinked while the lock is held, so a writer that locks it afterwards sees it gone.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// Each link of a chain is judged in its own folder, as the kernel judges it when it walks one.
void refuseForeignLink(const std::string& link, const struct stat& linkStat) {
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        throwErrno("cannot look at the folder of " + link);
    const LinkPlace place{static_cast<unsigned>(linkStat.st_uid),
                          static_cast<unsigned>(folder.st_uid),
                          static_cast<unsigned>(folder.st_mode & 07777)};
    if (!mayFollowLink(static_cast<unsigned>(::geteuid()), place)) {
        errno = EACCES;
        throwErrno("not following " + link +
                   ", a link of another user's in a folder that everyone may write to");
    }
}

} // namespace

std::string linkTarget(const std::string& path) {
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        refuseForeignLink(current, st);
        const std::string target = readLink(current, static_cast<std::size_t>(st.st_size));
        current =
            !target.empty() && target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    errno = ELOOP;
    throwErrno("too many links from " + path);
}

namespace {
// The process's umask, read without changing it: umask() can only be read by setting it, which
// for a moment would give other threads' new files no protection at all.
mode_t currentUmask() {
    static const mode_t mask = [] {
        std::FILE* status = std::fopen("/proc/self/status", "re");
        unsigned value = 022;
        if (status) {
            char line[128];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "Umask: %o", &value) == 1)
                    break;
            std::fclose(status);
        }
        return static_cast<mode_t>(value & 0777);
    }();
    return mask;
}
} // namespace

void replaceFileAtomically(const std::string& path, std::string_view contents,
                           const std::function<void()>& beforeReplace, bool usualMode) {
    const std::string target = linkTarget(path);
    const std::string dir = folderOf(target);
    // The folders of a linked file are the link's owner's business.
    if (target == path)
        makeDirectories(dir);
    std::string temp;
    int fd = createLockedTemporary(dir, temporaryPrefix(target), temp);
    try {
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0)
            ::fchmod(fd, old.st_mode & 07777); // the new file keeps the old one's permissions
        else if (usualMode)
            ::fchmod(fd, 0666 & ~currentUmask());
        writeAll(fd, contents);
        if (::fsync(fd) != 0)
            throwErrno("cannot sync " + temp);
        if (beforeReplace)
            beforeReplace();
        // Renamed while still open, so the lock stands until the name is gone. The sync has
        // already told of any failed write.
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throwErrno("cannot replace " + target);
        ::close(fd);
        fd = -1;
    } catch (...) {
        if (fd >= 0) {
            ::unlink(temp.c_str());
            ::close(fd);
        }
        throw;
    }
    // The rename itself is only durable once the folder is synced.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void removeOwnFile(const std::string& path) {
    const std::string target = linkTarget(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throwErrno("cannot look at " + target);
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM;
        throwErrno("not removing " + target + ", which is no file of this user's");
    }
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        throwErrno("cannot remove " + target);
}

void removeLeftoverTemporaries(const std::string& path) {
    removeLeftoversBeside(path);
    try {
        if (const std::string target = linkTarget(path); target != path)
            removeLeftoversBeside(target);
    } catch (const std::system_error&) {
    }
}

} // namespace tb
