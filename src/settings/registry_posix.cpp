/*
 * Keeps settings in one text file and the Run value in a separate autostart entry. Opening an
 * ordinary key loads the file into a held hive, and reads answer from that copy until the next
 * load. A write or deletion loads again, edits a copy of the hive and commits it, which replaces
 * the file before the copy becomes the held hive. While the Run key is open the hive is bypassed:
 * its one value is read from, written to and deleted with the autostart file. A settings file that
 * cannot be read leaves the held hive in use and turns off saving.
 */
#include "settings/registry_posix.h"

#include "common/atomic_replace.h"
#include "common/config_folder.h"
#include "common/utf.h"
#include "settings/autostart_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tb {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The file's bytes; nothing when it does not exist. Throws std::system_error for other failures.
std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throwErrno("cannot open " + path);
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any bytes came, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close can change errno, so the read's own error is put back before throwErrno picks
            // it up.
            const int error = errno;
            ::close(fd);
            errno = error;
            throwErrno("cannot read " + path);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

const std::u16string& runKeyPath() {
    static const std::u16string path = currentUserKeyPath(kRunKey);
    return path;
}

bool isRunValue(const std::u16string& name) {
    return sameRegistryName(name, kRunValue);
}

} // namespace

FileStorePaths fileStorePathsFromEnvironment() {
    return {programConfigFile("settings.reg"), userConfigFolder() + "/autostart/tunebeacon.desktop",
            programConfigFile("client.ini")};
}

FileRegistry::FileRegistry(FileStorePaths paths, RegistryProblemReport report)
    : paths_(std::move(paths)), report_(std::move(report)) {
    // The store is made at start: what stores killed in an earlier run left goes now.
    removeLeftoverTemporaries(paths_.settingsFile);
    removeLeftoverTemporaries(paths_.autostartFile);
    if (!paths_.clientRegistrationFile.empty())
        removeLeftoverTemporaries(paths_.clientRegistrationFile);
}

void FileRegistry::unreadable(const std::u16string& why) {
    // Set on every failed load, while the report goes out at most once for this object: load runs
    // at each ordinary open and each edit, and would otherwise repeat the message.
    unreadable_ = true;
    if (reported_ || !report_)
        return;
    reported_ = true;
    report_(u"The settings file \"" + fromUtf8(paths_.settingsFile) + u"\" cannot be read (" + why +
            u"). It is kept as it is, and settings are not saved until it is repaired or "
            u"removed");
}

void FileRegistry::load() {
    std::optional<std::string> bytes;
    try {
        bytes = readWholeFile(paths_.settingsFile);
    } catch (const std::system_error& e) {
        unreadable(fromUtf8(e.code().message()));
        return;
    }
    // A missing file is a valid empty store, not a failure. Removing a broken file therefore also
    // turns saving on again at the next load.
    if (!bytes) {
        hive_ = Hive();
        unreadable_ = false;
        return;
    }
    try {
        // A parse error is thrown before the assignment happens, so hive_ keeps its earlier
        // contents, and unreadable_ is cleared only after a full parse.
        hive_ = parseRegFile(*bytes);
        unreadable_ = false;
    } catch (const RegFileError& e) {
        unreadable(u"line " + fromAscii(std::to_string(e.line())) + u": " + fromUtf8(e.what()));
    }
}

bool FileRegistry::OpenKey(const std::u16string& path, bool canCreate) {
    CloseKey();
    const std::u16string full = currentUserKeyPath(path);
    if (full.empty())
        return false;
    // The Run key opens even when canCreate is false and no entry exists. open_ stays empty, so
    // the two kinds of open key never overlap.
    if (sameRegistryName(full, runKeyPath())) {
        runKeyOpen_ = true;
        return true;
    }
    load();
    if (!hive_.exists(full)) {
        if (!canCreate)
            return false;
        // The new key is saved at once, on a copy: if the save fails, hive_ does not gain a key
        // that the file lacks, and no key is left open.
        Hive next = hive_;
        next.create(full);
        if (!commit(std::move(next)))
            return false;
    }
    open_ = full;
    return true;
}

void FileRegistry::CloseKey() {
    open_.clear();
    runKeyOpen_ = false;
}

std::optional<RegValue> FileRegistry::find(const std::u16string& name) const {
    if (runKeyOpen_) {
        struct stat st {};
        // The entry's presence alone makes the value exist. lstat does not follow links, so a
        // symbolic link counts even when its target is gone.
        if (!isRunValue(name) || ::lstat(paths_.autostartFile.c_str(), &st) != 0)
            return std::nullopt;
        std::string entry;
        try {
            // An entry that is there but cannot be read gives empty text here instead of an error.
            entry = readWholeFile(paths_.autostartFile).value_or("");
        } catch (const std::system_error&) {
        }
        const std::string program = autostartProgram(entry);
        // The program is given back in quotes, as a command line: /opt/a b becomes "/opt/a b".
        // With no program found the value still exists, as an empty string.
        return stringValue(program.empty() ? u"" : u"\"" + fromUtf8(program) + u"\"");
    }
    const HiveKey* key = open_.empty() ? nullptr : hive_.find(open_);
    const RegValue* value = key ? key->find(name) : nullptr;
    return value ? std::optional<RegValue>(*value) : std::nullopt;
}

bool FileRegistry::ValueExists(const std::u16string& name) {
    return find(name).has_value();
}

std::int32_t FileRegistry::ReadInteger(const std::u16string& name) {
    const auto value = find(name);
    return readIntegerRule(value ? &*value : nullptr, name);
}

std::u16string FileRegistry::ReadString(const std::u16string& name) {
    const auto value = find(name);
    return readStringRule(value ? &*value : nullptr, name);
}

bool FileRegistry::update(const std::function<bool(HiveKey&)>& edit) {
    load();
    // The edit works on a copy, so a failed save leaves hive_ as loaded. create adds the open key
    // again if the file has lost it since OpenKey; when the edit returns false, that addition is
    // dropped with the copy and nothing is written.
    Hive next = hive_;
    if (!edit(next.create(open_)))
        return true;
    return commit(std::move(next));
}

bool FileRegistry::commit(Hive next) {
    // A file that could not be read is never overwritten; the run goes on in memory.
    if (!unreadable_) {
        try {
            replaceFileAtomically(paths_.settingsFile, formatRegFile(next), beforeReplace);
        } catch (const std::exception&) {
            return false;
        }
    }
    // Reached after a successful replace, or straight away while the file is unreadable; then the
    // change lives in memory and still counts as saved.
    hive_ = std::move(next);
    return true;
}

void FileRegistry::write(const std::u16string& name, RegValue value) {
    if (open_.empty() || !fitsRegFile(name))
        throwFailedToSetData(name);
    const bool saved = update([&](HiveKey& key) {
        // Type and bytes must both match for the write to be skipped, so a dword 1 still replaces
        // a string "1".
        const RegValue* old = key.find(name);
        if (old && *old == value)
            return false; // the file already says so
        key.set(name, std::move(value));
        return true;
    });
    if (!saved)
        throwFailedToSetData(name);
}

void FileRegistry::WriteInteger(const std::u16string& name, std::int32_t value) {
    // An autostart entry holds a command line, never a number.
    if (runKeyOpen_)
        throwFailedToSetData(name);
    write(name, dwordValue(value));
}

void FileRegistry::WriteString(const std::u16string& name, const std::u16string& value) {
    if (!runKeyOpen_) {
        write(name, stringValue(value));
        return;
    }
    if (!isRunValue(name))
        throwFailedToSetData(name); // only the program's own entry maps onto the desktop
    try {
        replaceFileAtomically(paths_.autostartFile, autostartEntry(toUtf8(runValueProgram(value))),
                              beforeReplace);
    } catch (const std::exception&) {
        throwFailedToSetData(name);
    }
}

bool FileRegistry::DeleteValue(const std::u16string& name) {
    if (runKeyOpen_)
        return isRunValue(name) && ::unlink(paths_.autostartFile.c_str()) == 0;
    if (open_.empty())
        return false;
    bool erased = false;
    // An absent name makes the edit return false, so update reports success without writing;
    // erased is what tells the caller that nothing was deleted.
    const bool saved = update([&](HiveKey& key) { return erased = key.erase(name); });
    return saved && erased;
}

std::unique_ptr<Registry> makePlatformRegistry(RegistryProblemReport report) {
    return std::make_unique<FileRegistry>(fileStorePathsFromEnvironment(), std::move(report));
}

} // namespace tb
