// The settings store where there is no Windows registry: the current user's keys in one
// registry-editor text file, $XDG_CONFIG_HOME/tunebeacon/settings.reg, and the Run value as the
// XDG autostart entry $XDG_CONFIG_HOME/autostart/tunebeacon.desktop.
#pragma once

#include "settings/registry.h"
#include "settings/registry_hive_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

struct FileStorePaths {
    std::string settingsFile;
    std::string autostartFile;
    // Not kept by this store, but replaced the same way beside the settings: its leftovers go
    // in the same sweep at start.
    std::string clientRegistrationFile;
};

// In the user's configuration folder (see userConfigFolder).
FileStorePaths fileStorePathsFromEnvironment();

class FileRegistry : public Registry {
public:
    FileRegistry(FileStorePaths paths, RegistryProblemReport report);

    bool OpenKey(const std::u16string& path, bool canCreate) override;
    void CloseKey() override;
    bool ValueExists(const std::u16string& name) override;
    std::int32_t ReadInteger(const std::u16string& name) override;
    std::u16string ReadString(const std::u16string& name) override;
    void WriteInteger(const std::u16string& name, std::int32_t value) override;
    void WriteString(const std::u16string& name, const std::u16string& value) override;
    bool DeleteValue(const std::u16string& name) override;

    // Runs after a new file is written and synced and before it takes the old one's place;
    // lets tests stand a crash or a failure there.
    std::function<void()> beforeReplace;

private:
    // Reads the file again; one that is there but cannot be read keeps what was held before.
    void load();
    void unreadable(const std::u16string& why);
    // Applies the edit to the open key of the file as it is now, so that changes made to it
    // meanwhile are kept, and saves it; false when it could not be saved.
    // Stores the whole hive and makes it the current one; false when the store failed.
    bool commit(Hive next);
    bool update(const std::function<bool(HiveKey&)>& edit);
    void write(const std::u16string& name, RegValue value);
    // The open key's value in the file, or the Run value from the autostart entry.
    std::optional<RegValue> find(const std::u16string& name) const;

    FileStorePaths paths_;
    RegistryProblemReport report_;
    Hive hive_;
    std::u16string open_; // full path of the open key; empty when none is open
    bool runKeyOpen_ = false;
    bool unreadable_ = false; // the file is there but cannot be read: it is never written then
    bool reported_ = false;
};

} // namespace tb
