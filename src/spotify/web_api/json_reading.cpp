#include "spotify/web_api/json_reading.h"

#include "common/utf.h"

#include <rapidjson/document.h>

namespace tb {

namespace {
using Node = rapidjson::Value;
const Node& node(const void* p) {
    return *static_cast<const Node*>(p);
}
} // namespace

struct JsonDocument::Impl {
    rapidjson::Document doc;
    bool parsed = false;
};

JsonDocument::JsonDocument(std::string_view utf8) : impl_(std::make_unique<Impl>()) {
    if (utf8.empty())
        return;
    // Numbers stay as written, so their text is what the server sent.
    // Anything but white space after the value makes the text not JSON.
    // The iterative parser keeps its nesting on the heap, not the thread's stack, so a body of
    // a million '[' is a deep document or not JSON, never a stack overflow; and the pool
    // allocator lets the document go without walking it.
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseIterativeFlag;
    impl_->doc.Parse<kFlags>(utf8.data(), utf8.size());
    impl_->parsed = !impl_->doc.HasParseError();
}

JsonDocument::~JsonDocument() = default;

JsonValue JsonDocument::root() const {
    return impl_->parsed ? JsonValue(&impl_->doc, "root") : JsonValue(nullptr, "root");
}

bool JsonValue::isObject() const {
    return node_ && node(node_).IsObject();
}
bool JsonValue::isNull() const {
    return node_ && node(node_).IsNull();
}
bool JsonValue::isNumber() const {
    return node_ && node(node_).IsNumber();
}

JsonValue JsonValue::operator[](std::string_view name) const {
    const std::string path = path_ + "." + std::string(name);
    if (!node_)
        throw JsonReadError("Cannot read member '" + std::string(name) + "' of absent " + path_);
    if (!node(node_).IsObject())
        throw JsonReadError("Cannot read member '" + std::string(name) + "' of " + path_ +
                            ", which is not an object");
    // FindMember returns the first member of that name, as the reading rules want.
    const auto& object = node(node_);
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == name)
            return JsonValue(&it->value, path);
    return JsonValue(nullptr, path);
}

JsonValue JsonValue::at(std::size_t index) const {
    const std::string path = path_ + "[" + std::to_string(index) + "]";
    if (!node_ || !node(node_).IsArray())
        throw JsonReadError("Cannot read element " + std::to_string(index) + " of " + path_ +
                            (node_ ? ", which is not an array" : ", which is absent"));
    const auto& array = node(node_);
    if (index >= array.Size())
        return JsonValue(nullptr, path);
    return JsonValue(&array[static_cast<rapidjson::SizeType>(index)], path);
}

std::size_t JsonValue::size() const {
    if (!node_ || !node(node_).IsArray())
        throw JsonReadError("Cannot walk the elements of " + path_ +
                            (node_ ? ", which is not an array" : ", which is absent"));
    return node(node_).Size();
}

std::u16string JsonValue::text() const {
    if (!node_)
        throw JsonReadError("No value at " + path_);
    const auto& n = node(node_);
    if (n.IsString())
        return fromUtf8(std::string_view(n.GetString(), n.GetStringLength()));
    if (n.IsBool())
        return n.GetBool() ? u"true" : u"false";
    if (n.IsNull())
        return u"null";
    return {};
}

} // namespace tb
