// Registry keys and values held in memory, and their text form: the registry editor's export
// format ("Windows Registry Editor Version 5.00"), kept as UTF-8. The text is what a person can
// read and edit by hand; the parser takes what the registry editor itself would take.
#pragma once

#include "settings/registry_value.h"

#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tb {

inline constexpr char16_t kCurrentUserRoot[] = u"HKEY_CURRENT_USER";

// The full path of a key given by its path under the current user's root; empty when the path
// holds an empty name or cannot be written to the file.
std::u16string currentUserKeyPath(std::u16string_view path);

// Key and value names compare as the registry compares them, without regard to case.
bool sameRegistryName(std::u16string_view a, std::u16string_view b);

// Both hold an index by the case-folded name beside the values in their order, so a file of
// many values or keys (hand-edited or hostile) reads in linear time rather than in the square
// of its size.
class HiveKey {
public:
    using Value = std::pair<std::u16string, RegValue>;

    HiveKey() = default;
    explicit HiveKey(std::u16string keyPath) : path(std::move(keyPath)) {}
    HiveKey(const HiveKey& other);
    HiveKey& operator=(const HiveKey& other);
    HiveKey(HiveKey&&) noexcept = default;
    HiveKey& operator=(HiveKey&&) noexcept = default;

    std::u16string path; // full path, starting with its root: HKEY_CURRENT_USER\Software\...

    const RegValue* find(std::u16string_view name) const;
    // Replaces the value of that name in place, or adds it at the end.
    void set(std::u16string_view name, RegValue value);
    bool erase(std::u16string_view name);
    // In the order they came.
    const std::list<Value>& values() const { return values_; }
    bool operator==(const HiveKey& other) const {
        return path == other.path && values_ == other.values_;
    }

private:
    void reindex();

    std::list<Value> values_;
    std::unordered_map<std::u16string, std::list<Value>::iterator> byName_;
};

class Hive {
public:
    Hive() = default;
    Hive(const Hive& other);
    Hive& operator=(const Hive& other);
    Hive(Hive&&) noexcept = default;
    Hive& operator=(Hive&&) noexcept = default;

    HiveKey* find(std::u16string_view path);
    const HiveKey* find(std::u16string_view path) const;
    // The key itself, or a key below it, is held.
    bool exists(std::u16string_view path) const;
    // The key of that path, added at the end when it is not held yet.
    HiveKey& create(std::u16string_view path);
    // The key and every key below it.
    void removeTree(std::u16string_view path);
    // In the order they came.
    const std::list<HiveKey>& keys() const { return keys_; }
    bool operator==(const Hive& other) const { return keys_ == other.keys_; }

private:
    void reindex();

    std::list<HiveKey> keys_;
    // Ordered, so that the keys below a path are one run from the path and a backslash on.
    std::map<std::u16string, std::list<HiveKey>::iterator> byPath_;
};

// A file that is not in the format; line counts from 1.
class RegFileError : public std::runtime_error {
public:
    RegFileError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Reads the file's bytes: UTF-8 (with or without a byte order mark) or the registry editor's
// own UTF-16LE with its byte order mark. Deletions ("Name"=- and [-Key]) apply as they come.
// An empty file is an empty hive.
Hive parseRegFile(std::string_view bytes);

// The hive as UTF-8 text: strings as "text" where the data is plain text with its one
// terminating NUL, 4-byte REG_DWORDs as dword:, everything else as hex(N): bytes, so every
// value reads back with the type and bytes it had.
std::string formatRegFile(const Hive& hive);

// Whether a key path or value name can be written to the file and read back the same.
bool fitsRegFile(std::u16string_view name);

} // namespace tb
