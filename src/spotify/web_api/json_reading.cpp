#include "spotify/web_api/json_reading.h"

#include "common/utf.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>

#include <cstdint>
#include <type_traits>

namespace tb {

namespace {
using Node = rapidjson::Value;
const Node& node(const void* p) {
    return *static_cast<const Node*>(p);
}
} // namespace

struct JsonDocument::Impl {
    rapidjson::Document doc;
    // The text of every number, one after the other; the document's number values point into
    // it, which is how a number is told from a string of the same digits.
    std::string numbers;
    bool parsed = false;
};

namespace {
// Hands the reader's events to the document, each number as a string of its digits that lives
// in `numbers` (reserved beforehand, so it never moves).
template <typename Handler> class NumbersKept {
public:
    NumbersKept(Handler& document, std::string& numbers) : document_(document), numbers_(numbers) {}
    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned u) { return document_.Uint(u); }
    bool Int64(std::int64_t i) { return document_.Int64(i); }
    bool Uint64(std::uint64_t u) { return document_.Uint64(u); }
    bool Double(double d) { return document_.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* kept = numbers_.data() + numbers_.size();
        numbers_.append(text, length);
        return document_.String(kept, length, false);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool StartObject() { return document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) { return document_.EndObject(members); }
    bool StartArray() { return document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return document_.EndArray(elements); }

private:
    Handler& document_;
    std::string& numbers_;
};
} // namespace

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
    // No number's text is longer than the text it came in.
    impl_->numbers.reserve(utf8.size());
    bool parsed = false;
    auto generate = [&](auto& document) {
        NumbersKept<std::remove_reference_t<decltype(document)>> handler(document, impl_->numbers);
        rapidjson::MemoryStream bytes(utf8.data(), utf8.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> text(bytes);
        rapidjson::Reader reader;
        parsed = !reader.Parse<kFlags>(text, handler).IsError();
        return parsed;
    };
    impl_->doc.Populate(generate);
    impl_->parsed = parsed;
}

JsonDocument::~JsonDocument() = default;

JsonValue JsonDocument::root() const {
    return JsonValue(impl_->parsed ? &impl_->doc : nullptr, "root", &impl_->numbers);
}

bool JsonValue::isObject() const {
    return node_ && node(node_).IsObject();
}
bool JsonValue::isNull() const {
    return node_ && node(node_).IsNull();
}
bool JsonValue::isNumber() const {
    if (!node_ || !numbers_ || !node(node_).IsString())
        return false;
    const char* text = node(node_).GetString();
    return text >= numbers_->data() && text < numbers_->data() + numbers_->size();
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
            return JsonValue(&it->value, path, numbers_);
    return JsonValue(nullptr, path, numbers_);
}

JsonValue JsonValue::at(std::size_t index) const {
    const std::string path = path_ + "[" + std::to_string(index) + "]";
    if (!node_ || !node(node_).IsArray())
        throw JsonReadError("Cannot read element " + std::to_string(index) + " of " + path_ +
                            (node_ ? ", which is not an array" : ", which is absent"));
    const auto& array = node(node_);
    if (index >= array.Size())
        return JsonValue(nullptr, path, numbers_);
    return JsonValue(&array[static_cast<rapidjson::SizeType>(index)], path, numbers_);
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
