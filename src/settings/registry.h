// The registry accessor: the current user's settings as keys holding typed values.
// One key is open at a time; every use opens its key by full path and closes it again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tb {

class Registry {
public:
    virtual ~Registry() = default;
    // Opens the key by its full path under the current user's root; creates it when asked.
    virtual bool OpenKey(const std::u16string& path, bool canCreate) = 0;
    // Releases the open key; harmless when none is open.
    virtual void CloseKey() = 0;
    // True when the open key holds a value of that name, of any type.
    virtual bool ValueExists(const std::u16string& name) = 0;
    // Throws AppError "Failed to get data for '%s'" or "Invalid data type for '%s'".
    virtual std::int32_t ReadInteger(const std::u16string& name) = 0;
    // Text up to its first NUL; empty when missing. Throws "Invalid data type for '%s'".
    virtual std::u16string ReadString(const std::u16string& name) = 0;
    // Throw AppError "Failed to set data for '%s'".
    virtual void WriteInteger(const std::u16string& name, std::int32_t value) = 0;
    virtual void WriteString(const std::u16string& name, const std::u16string& value) = 0;
    // False when nothing was deleted; a missing value is no error.
    virtual bool DeleteValue(const std::u16string& name) = 0;
};

inline constexpr char16_t kSettingsKey[] = u"Software\\Tunebeacon";
inline constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The program's entry under kRunKey: its quoted full path, started at the user's logon.
inline constexpr char16_t kRunValue[] = u"Tunebeacon";

// Opens a key for the length of a scope and closes it on every way out, errors included.
class OpenedKey {
public:
    OpenedKey(Registry& registry, const std::u16string& path) : registry_(registry) {
        registry_.OpenKey(path, true); // a failed open shows in the next read or write
    }
    ~OpenedKey() { registry_.CloseKey(); }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

private:
    Registry& registry_;
};

// What a store must tell the user and cannot throw, such as a settings file it cannot read.
using RegistryProblemReport = std::function<void(const std::u16string& message)>;

// The settings store of this platform: the registry on Windows, a file elsewhere.
std::unique_ptr<Registry> makePlatformRegistry(RegistryProblemReport report);

} // namespace tb
