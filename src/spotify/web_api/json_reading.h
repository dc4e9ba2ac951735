// Reading the Web API's JSON the way the window's handlers expect: members by exact name
// (the first of duplicates counts), elements by position, and the text of a value. Any
// step into something absent or of the wrong kind throws JsonReadError, which the handler's
// guard turns into one debug line.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tb {

class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonDocument;

// A position in a parsed document, or absent. Cheap to copy; valid while its document lives.
class JsonValue {
public:
    JsonValue() = default;

    bool absent() const { return node_ == nullptr; }
    bool isObject() const;
    bool isNull() const;
    // A number in the text (a string of digits is none); its text is the number as written.
    bool isNumber() const;

    // Member lookup: throws when this is absent or not an object; a missing member is absent.
    JsonValue operator[](std::string_view name) const;
    // Element lookup: throws when this is absent or not an array; out of range is absent.
    JsonValue at(std::size_t index) const;
    // Element count: throws when this is absent or not an array.
    std::size_t size() const;
    // Strings with escapes resolved, "true"/"false", "null", numbers as written; objects and
    // arrays have no text (empty). Throws when absent.
    std::u16string text() const;

private:
    friend class JsonDocument;
    JsonValue(const void* node, std::string path, const std::string* numbers)
        : node_(node), path_(std::move(path)), numbers_(numbers) {}
    const void* node_ = nullptr;
    std::string path_;                     // where this value sits, for error messages
    const std::string* numbers_ = nullptr; // the document's numbers, as written
};

class JsonDocument {
public:
    // Parses UTF-8 text; the root is absent when the text is empty or not JSON.
    explicit JsonDocument(std::string_view utf8);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    JsonValue root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tb
