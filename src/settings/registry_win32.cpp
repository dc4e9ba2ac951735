// The settings store on Windows: the current user's registry.
#include "settings/registry.h"
#include "settings/registry_value.h"

#include <windows.h>

#include <optional>

namespace tb {

namespace {

// wchar_t has 16 bits on Windows, so the units can be passed as they are. The pointer is good only
// while s lives unchanged.
const wchar_t* wide(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Owns at most one open key handle. Reads fetch type and bytes through query and leave their
// meaning to the shared read rules; writes encode the value first and go through set.
class Win32Registry : public Registry {
public:
    ~Win32Registry() override { CloseKey(); }

    bool OpenKey(const std::u16string& path, bool canCreate) override {
        // Closing first releases the old handle, and a failed open then leaves no key open instead
        // of the previous one.
        CloseKey();
        // Every path is a full path under the root; a leading backslash says the same.
        std::u16string full = path;
        while (!full.empty() && full.front() == u'\\')
            full.erase(0, 1);
        HKEY key = nullptr;
        // RegCreateKeyExW opens the key if it exists and otherwise creates it with its missing
        // parents. Both calls ask for full access, so a key the user may only read does not open.
        const LSTATUS status =
            canCreate
                ? RegCreateKeyExW(HKEY_CURRENT_USER, wide(full), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                : RegOpenKeyExW(HKEY_CURRENT_USER, wide(full), 0, KEY_ALL_ACCESS, &key);
        if (status != ERROR_SUCCESS)
            return false;
        key_ = key;
        return true;
    }

    void CloseKey() override {
        if (key_) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

    bool ValueExists(const std::u16string& name) override {
        // With no buffers given, the call only tells whether the value is there, whatever its
        // type.
        return key_ && RegQueryValueExW(key_, wide(name), nullptr, nullptr, nullptr, nullptr) ==
                           ERROR_SUCCESS;
    }

    std::int32_t ReadInteger(const std::u16string& name) override {
        const auto value = query(name);
        return readIntegerRule(value ? &*value : nullptr, name);
    }

    std::u16string ReadString(const std::u16string& name) override {
        const auto value = query(name);
        return readStringRule(value ? &*value : nullptr, name);
    }

    void WriteInteger(const std::u16string& name, std::int32_t value) override {
        set(name, dwordValue(value));
    }

    void WriteString(const std::u16string& name, const std::u16string& value) override {
        set(name, stringValue(value));
    }

    bool DeleteValue(const std::u16string& name) override {
        return key_ && RegDeleteValueW(key_, wide(name)) == ERROR_SUCCESS;
    }

private:
    // The value's type and all of its bytes, whatever their length: the read rules, not this
    // buffer, decide what is too long.
    std::optional<RegValue> query(const std::u16string& name) {
        if (!key_)
            return std::nullopt;
        RegValue value;
        DWORD type = REG_NONE;
        DWORD size = 0;
        // Without a data buffer this call succeeds and gives the size needed.
        LSTATUS status = RegQueryValueExW(key_, wide(name), nullptr, &type, nullptr, &size);
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            value.data.resize(size);
            // The call overwrites this count with the bytes it stored or needs, so it starts from
            // the buffer's size on each round.
            DWORD got = size;
            status = RegQueryValueExW(key_, wide(name), nullptr, &type,
                                      value.data.empty() ? nullptr : value.data.data(), &got);
            if (status == ERROR_SUCCESS) {
                value.type = type;
                // The value may have shrunk since its size was asked: with 10 bytes reserved and 6
                // stored, the last 4 are cut off.
                value.data.resize(got);
                return value;
            }
            size = got; // it grew in between: ask again with the new size
        }
        // A missing value and any other failure both end here, and the read rules then treat them
        // as no value.
        return std::nullopt;
    }

    void set(const std::u16string& name, const RegValue& value) {
        if (!key_ || RegSetValueExW(key_, wide(name), 0, value.type, value.data.data(),
                                    static_cast<DWORD>(value.data.size())) != ERROR_SUCCESS)
            throwFailedToSetData(name);
    }

    // Null when no key is open; reads then find nothing, and writes throw.
    HKEY key_ = nullptr;
};

} // namespace

std::unique_ptr<Registry> makePlatformRegistry(RegistryProblemReport) {
    return std::make_unique<Win32Registry>();
}

} // namespace tb
