/*
 * Keeps settings in a shared hive and remembers the open key as a path, not a pointer. OpenKey
 * sets that path, and reads, writes and deletions look the key up in the hive again by it, so they
 * see what the hive's owner changed in between. Values are encoded and decoded by the shared value
 * rules.
 */
#include "settings/registry_memory.h"

namespace tb {

bool MemoryRegistry::OpenKey(const std::u16string& path, bool canCreate) {
    CloseKey();
    const std::u16string full = currentUserKeyPath(path);
    // A path of which only deeper keys are held also opens; the create below then adds the key
    // itself.
    if (full.empty() || (!canCreate && !hive_->exists(full)))
        return false;
    hive_->create(full);
    open_ = full;
    return true;
}

const RegValue* MemoryRegistry::find(const std::u16string& name) const {
    const HiveKey* key = open_.empty() ? nullptr : hive_->find(open_);
    return key ? key->find(name) : nullptr;
}

bool MemoryRegistry::ValueExists(const std::u16string& name) {
    return find(name) != nullptr;
}

std::int32_t MemoryRegistry::ReadInteger(const std::u16string& name) {
    return readIntegerRule(find(name), name);
}

std::u16string MemoryRegistry::ReadString(const std::u16string& name) {
    return readStringRule(find(name), name);
}

void MemoryRegistry::write(const std::u16string& name, RegValue value) {
    if (open_.empty() || !fitsRegFile(name))
        throwFailedToSetData(name);
    // create brings the open key back if it was removed from the hive meanwhile.
    hive_->create(open_).set(name, std::move(value));
}

void MemoryRegistry::WriteInteger(const std::u16string& name, std::int32_t value) {
    write(name, dwordValue(value));
}

void MemoryRegistry::WriteString(const std::u16string& name, const std::u16string& value) {
    write(name, stringValue(value));
}

bool MemoryRegistry::DeleteValue(const std::u16string& name) {
    HiveKey* key = open_.empty() ? nullptr : hive_->find(open_);
    return key && key->erase(name);
}

} // namespace tb
