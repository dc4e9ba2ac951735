// Stand-ins for the seams the language handlers use: a registry in memory, a profile that
// records what is read and written, and a folder search with made-up entries.
#pragma once

#include "common/app_error.h"
#include "localization/directory_search.h"
#include "localization/private_profile.h"
#include "settings/registry.h"

#include <map>
#include <string>
#include <vector>

namespace tb::test {

// Keeps the values of each key path as strings, integers in decimal. Reads and writes go to the
// key opened last and throw when none is open.
class MemoryRegistry : public Registry {
public:
    // Counts failed attempts too. When the key is missing and may not be created, it returns false
    // and leaves the key opened before as the current one.
    bool OpenKey(const std::u16string& path, bool canCreate) override {
        ++opens;
        if (!canCreate && !keys.count(path))
            return false;
        keys[path];
        open = path;
        return true;
    }
    void CloseKey() override {
        ++closes;
        open.clear();
    }
    bool ValueExists(const std::u16string& name) override { return key().count(name) > 0; }
    // Throws when the value is missing or is not a number, whereas ReadString returns an empty
    // string for a missing value.
    std::int32_t ReadInteger(const std::u16string& name) override {
        return std::stoi(toUtf8(key().at(name)));
    }
    std::u16string ReadString(const std::u16string& name) override {
        auto it = key().find(name);
        return it == key().end() ? std::u16string() : it->second;
    }
    void WriteInteger(const std::u16string& name, std::int32_t value) override {
        // Going through WriteString makes failWrites and the write record cover integers as well.
        WriteString(name, fromUtf8(std::to_string(value)));
    }
    void WriteString(const std::u16string& name, const std::u16string& value) override {
        // Thrown before anything is recorded, so writes lists only the values that were stored.
        if (failWrites)
            throw AppError(u"Failed to set data for '" + name + u"'");
        writes.push_back({open, name, value});
        key()[name] = value;
    }
    bool DeleteValue(const std::u16string& name) override { return key().erase(name) > 0; }

    struct Write {
        std::u16string key, name, value;
        bool operator==(const Write&) const = default;
    };
    std::map<std::u16string, std::map<std::u16string, std::u16string>> keys;
    // Empty stands for no open key, so a key with an empty path cannot be used.
    std::u16string open;
    std::vector<Write> writes;
    int opens = 0, closes = 0;
    bool failWrites = false;

private:
    std::map<std::u16string, std::u16string>& key() {
        if (open.empty())
            throw AppError(u"no key open");
        return keys[open];
    }
};

// Passes every call on to the real files and remembers it.
class RecordingProfile : public PrivateProfile {
public:
    struct Call {
        std::u16string file, section, key;
        bool operator==(const Call&) const = default;
    };

    std::u16string GetString(const std::u16string& file, const std::u16string& section,
                             const std::u16string& key,
                             const std::u16string& defaultValue) override {
        // Recorded before the call is passed on, and without the default, so a key that falls back
        // to it looks the same as one found in the file.
        reads.push_back({file, section, key});
        return files->GetString(file, section, key, defaultValue);
    }
    bool WriteString(const std::u16string& file, const std::u16string& section,
                     const std::u16string& key, const std::u16string& value) override {
        writes.push_back({file, section, key});
        // The current call is already counted here. With failFrom at 3, the fourth write makes the
        // size 4 and fails without reaching the file; 0 fails every write, and a negative value
        // none.
        if (failFrom >= 0 && writes.size() > static_cast<size_t>(failFrom))
            return false;
        return files->WriteString(file, section, key, value);
    }

    // Keeps the order of the reads and any repeats, so tests can compare both.
    std::vector<std::u16string> keysRead(const std::u16string& section) const {
        std::vector<std::u16string> out;
        for (const auto& r : reads)
            if (r.section == section)
                out.push_back(r.key);
        return out;
    }

    std::unique_ptr<PrivateProfile> files = makePlatformPrivateProfile();
    std::vector<Call> reads, writes;
    int failFrom = -1; // the writes from this one on fail
};

// Returns the same entries for whatever pattern is asked; a test checks the pattern itself through
// patterns.
class FakeDirectorySearch : public DirectorySearch {
public:
    std::vector<FoundEntry> FindAll(const std::u16string& pattern) override {
        patterns.push_back(pattern);
        return entries;
    }
    std::vector<FoundEntry> entries;
    std::vector<std::u16string> patterns;
};

} // namespace tb::test
