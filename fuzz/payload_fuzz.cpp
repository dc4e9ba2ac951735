// The Now Playing message from any UTF-16 texts: the mode and the three texts, each any code
// units (unpaired surrogates and NULs included), cut from the input at each 0x0001 unit.
#include "fuzz_input.h"

#include "messenger/now_playing_payload.h"

#include <algorithm>
#include <array>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    if (size < 1)
        return 0;
    const bool enabled = data[0] & 1;
    const std::u16string units =
        fuzz::utf16Units({reinterpret_cast<const char*>(data) + 1, size - 1});
    std::array<std::u16string, 4> parts;
    std::size_t part = 0;
    for (char16_t c : units) {
        if (c == 1 && part + 1 < parts.size())
            ++part;
        else
            parts[part] += c;
    }
    const std::u16string text = nowPlayingText(parts[0], enabled, parts[1], parts[2], parts[3]);
    const NowPlayingPayload payload = buildNowPlayingPayload(text);
    // The text whole in UTF-16LE and zeros after it, or nothing at all; never a cut text.
    NowPlayingPayload expected{};
    if (text.size() < kPayloadBytes / 2)
        for (std::size_t i = 0; i < text.size(); ++i) {
            expected[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
            expected[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
        }
    if (payload != expected)
        __builtin_trap();
    return 0;
}
