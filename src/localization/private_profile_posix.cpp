// Our own reader and writer of INI files, following the private-profile rules. Files with
// a byte-order mark are read in its encoding; files without one as UTF-8 when they are
// valid UTF-8 and as Windows-1252 (the ANSI code page the files come from) otherwise.
// A rewritten file keeps its encoding; a new one is UTF-8. Every write replaces the file
// through a temporary file and a rename, so a crash leaves the old file or the new one.
#include "localization/private_profile.h"

#include "common/utf.h"
#include "localization/private_profile_text.h"
#include "localization/text_encoding.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tb {

namespace {

enum class Read { Ok, Missing, Failed };

// The file's status as it was read goes to read when it is given.
Read readFile(const std::string& path, std::string& bytes, struct stat* read = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Read::Failed;
    }
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return Read::Failed;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (read)
        *read = st;
    return Read::Ok;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A link to a language file is followed, so the rename replaces the file and not the link.
std::string resolveLink(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Writes bytes to a new file beside path and renames it over path. An existing file's
// permission bits are kept; a new one gets the usual ones under the process's umask.
bool replaceFile(const std::string& path, const std::string& bytes, const struct stat* existing) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + (slash == std::string::npos ? "/." : ".") + base + ".tmp" +
               std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    if (ok && existing)
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the rename itself reaches the disk
        ::close(dir);
    }
    return true;
}

// Whether name is one of replaceFile's temporary files for base, and which process made it.
std::optional<pid_t> writerOfTemporary(std::string_view name, std::string_view base) {
    const std::string prefix = "." + std::string(base) + ".tmp";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() < 10 &&
               s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) ||
        !digits(rest.substr(dash + 1)))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

// The temporary files beside path whose writer is no longer running: a live writer, this
// process or another copy, renames or removes its own.
void removeLeftoversBeside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> gone;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const auto writer = writerOfTemporary(entry->d_name, base);
            if (writer && *writer > 0 && ::kill(*writer, 0) != 0 && errno == ESRCH)
                gone.emplace_back(folder + "/" + entry->d_name);
        }
        ::closedir(listing);
    }
    for (const auto& leftover : gone) {
        struct stat st {};
        if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(leftover.c_str());
    }
}

// What tells one version of a file from another without reading it.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileVersion of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileVersion& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// A file changed again within the file system's timestamp granularity keeps its size and
// times (a same-length edit): a file whose last change is this recent is read anew each time.
constexpr time_t kSettledSeconds = 2;

bool settledBefore(const timespec& changed, const timespec& now) {
    return changed.tv_sec + kSettledSeconds < now.tv_sec;
}

class ProfileFiles : public PrivateProfile {
public:
    // Setting a language reads some forty keys of one file: the file is parsed once and kept
    // for as long as it is unchanged on disk, so the user's edits and our own writes count at
    // once.
    std::u16string GetString(const std::u16string& file, const std::u16string& section,
                             const std::u16string& key,
                             const std::u16string& defaultValue) override {
        std::optional<std::u16string> value;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (const PrivateProfileIndex* index = parsed(file))
                value = index->find(section, key);
        }
        std::u16string out = value ? std::move(*value) : trimDefault(defaultValue);
        if (out.size() > kProfileValueMax)
            out.resize(kProfileValueMax);
        return out;
    }

    bool WriteString(const std::u16string& file, const std::u16string& section,
                     const std::u16string& key, const std::u16string& value) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            kept_.reset();
        }
        const std::string path = resolveLink(toUtf8(file));
        std::string bytes;
        const Read read = readFile(path, bytes);
        if (read == Read::Failed)
            return false;
        struct stat st {};
        const bool exists = read == Read::Ok && ::stat(path.c_str(), &st) == 0;
        // A read-only file stays as it is, as the rename would otherwise go around it.
        if (exists && ::access(path.c_str(), W_OK) != 0)
            return false;
        DecodedText decoded = exists ? decodeText(bytes) : DecodedText{{}, TextEncoding::Utf8};
        const std::u16string text = setPrivateProfileValue(decoded.text, section, key, value);
        auto encoded = encodeText(text, decoded.encoding);
        // A Windows-1252 file that takes a character it has no place for becomes UTF-8,
        // which keeps every line's text.
        if (!encoded)
            encoded = encodeText(text, TextEncoding::Utf8);
        return replaceFile(path, *encoded, exists ? &st : nullptr);
    }

    void RemoveLeftovers(const std::u16string& file) override {
        const std::string path = toUtf8(file);
        removeLeftoversBeside(path);
        if (const std::string target = resolveLink(path); target != path)
            removeLeftoversBeside(target);
    }

private:
    struct Kept {
        std::u16string file;
        FileVersion version;
        bool settled; // changed long enough ago for its version to tell every change
        PrivateProfileIndex index;
    };

    // The file's values as they are on disk now; null when it cannot be read.
    const PrivateProfileIndex* parsed(const std::u16string& file) {
        const std::string path = toUtf8(file);
        struct stat st {};
        if (kept_ && kept_->settled && kept_->file == file && ::stat(path.c_str(), &st) == 0 &&
            FileVersion::of(st) == kept_->version)
            return &kept_->index;
        kept_.reset();
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::string bytes;
        if (readFile(path, bytes, &st) != Read::Ok)
            return nullptr;
        const bool settled = settledBefore(st.st_mtim, now) && settledBefore(st.st_ctim, now);
        kept_.emplace(
            Kept{file, FileVersion::of(st), settled, PrivateProfileIndex(decodeText(bytes).text)});
        return &kept_->index;
    }

    std::mutex mutex_;
    std::optional<Kept> kept_;
};

} // namespace

std::unique_ptr<PrivateProfile> makePlatformPrivateProfile() {
    return std::make_unique<ProfileFiles>();
}

} // namespace tb
