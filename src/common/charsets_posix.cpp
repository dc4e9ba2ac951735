#include "common/charsets.h"
#include "common/utf.h"

#include <cerrno>
#include <iconv.h>

namespace tb {

namespace {

class IconvHandle {
public:
    explicit IconvHandle(const std::string& from) : cd_(iconv_open("UTF-16LE", from.c_str())) {}
    ~IconvHandle() {
        if (ok())
            iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes) {
    if (!isCharsetName(charset))
        return std::nullopt;
    const IconvHandle converter{std::string(charset)};
    if (!converter.ok())
        return std::nullopt;

    std::u16string text;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data()); // iconv's signature; it does not write there
    std::size_t inLeft = bytes.size();
    auto flush = [&](const char* end) {
        text += fromUtf16Bytes(std::string_view(buffer, static_cast<std::size_t>(end - buffer)),
                               ByteOrder::LittleEndian);
    };
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        const int error = errno;
        flush(out);
        if (done != static_cast<std::size_t>(-1))
            break;
        // A full buffer that took something goes round again; anything else is a byte that
        // starts no character, or a character cut off by the end of the body.
        if (error == E2BIG && out != buffer)
            continue;
        text.push_back(u'\uFFFD');
        ++in;
        --inLeft;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr); // back to the initial state
    }
    // What a stateful charset still holds when the bytes end.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(converter.get(), nullptr, nullptr, &out, &outLeft);
    flush(out);
    return text;
}

} // namespace tb
