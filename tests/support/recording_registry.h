// A registry that passes every call on (to the in-memory store, in tests) and notes it, so tests
// see the order of the accesses, what was written under which key, and that every opened key
// is closed again.
#pragma once

#include "common/utf.h"
#include "settings/registry.h"
#include "settings/registry_value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tb::test {

// What the registries of a test were asked; every registry the test makes may note here.
struct RegistryCalls {
    struct Write {
        std::u16string key, name, value; // the key as it was opened; an integer as its digits
        bool operator==(const Write&) const = default;
    };

    // One line a call: "open <path>" (" create" when asked to), "close", "exists <name>",
    // "readint <name>", "readstr <name>", "writeint <name> <value>", "writestr <name> <value>",
    // "delete <name>".
    std::vector<std::string> calls;
    // The writes the store took.
    std::vector<Write> writes;
    // Every write fails as a store that cannot write does.
    bool failWrites = false;

    // The calls of that kind ("open", "close", ...).
    int count(std::string_view kind) const {
        int n = 0;
        for (const auto& call : calls)
            n += call.substr(0, call.find(' ')) == kind;
        return n;
    }
};

class RecordingRegistry : public Registry {
public:
    RecordingRegistry(std::unique_ptr<Registry> inner, RegistryCalls& record)
        : inner_(std::move(inner)), record_(record) {}

    bool OpenKey(const std::u16string& path, bool canCreate) override {
        note("open " + toUtf8(path) + (canCreate ? " create" : ""));
        const bool opened = inner_->OpenKey(path, canCreate);
        open_ = opened ? path : std::u16string();
        return opened;
    }
    void CloseKey() override {
        note("close");
        open_.clear();
        inner_->CloseKey();
    }
    bool ValueExists(const std::u16string& name) override {
        note("exists " + toUtf8(name));
        return inner_->ValueExists(name);
    }
    std::int32_t ReadInteger(const std::u16string& name) override {
        note("readint " + toUtf8(name));
        return inner_->ReadInteger(name);
    }
    std::u16string ReadString(const std::u16string& name) override {
        note("readstr " + toUtf8(name));
        return inner_->ReadString(name);
    }
    void WriteInteger(const std::u16string& name, std::int32_t value) override {
        note("writeint " + toUtf8(name) + " " + std::to_string(value));
        failIfAsked(name);
        inner_->WriteInteger(name, value);
        record_.writes.push_back({open_, name, fromUtf8(std::to_string(value))});
    }
    void WriteString(const std::u16string& name, const std::u16string& value) override {
        note("writestr " + toUtf8(name) + " " + toUtf8(value));
        failIfAsked(name);
        inner_->WriteString(name, value);
        record_.writes.push_back({open_, name, value});
    }
    bool DeleteValue(const std::u16string& name) override {
        note("delete " + toUtf8(name));
        return inner_->DeleteValue(name);
    }

private:
    void note(std::string call) { record_.calls.push_back(std::move(call)); }
    void failIfAsked(const std::u16string& name) const {
        if (record_.failWrites)
            throwFailedToSetData(name);
    }

    std::unique_ptr<Registry> inner_;
    RegistryCalls& record_;
    std::u16string open_;
};

} // namespace tb::test
