// A settings store held only in memory, over a hive its owner can fill and inspect. The
// scripted front end uses it, so no test reaches a real settings file unless it asks to.
#pragma once

#include "settings/registry.h"
#include "settings/registry_hive_file.h"

#include <memory>

namespace tb {

class MemoryRegistry : public Registry {
public:
    explicit MemoryRegistry(std::shared_ptr<Hive> hive) : hive_(std::move(hive)) {}

    bool OpenKey(const std::u16string& path, bool canCreate) override;
    void CloseKey() override { open_.clear(); }
    bool ValueExists(const std::u16string& name) override;
    std::int32_t ReadInteger(const std::u16string& name) override;
    std::u16string ReadString(const std::u16string& name) override;
    void WriteInteger(const std::u16string& name, std::int32_t value) override;
    void WriteString(const std::u16string& name, const std::u16string& value) override;
    bool DeleteValue(const std::u16string& name) override;

private:
    const RegValue* find(const std::u16string& name) const;
    void write(const std::u16string& name, RegValue value);

    std::shared_ptr<Hive> hive_;
    std::u16string open_; // full path of the open key; empty when none is open
};

} // namespace tb
