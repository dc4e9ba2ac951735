// A decoded picture, as the picture decoders hand it to the window.
#pragma once

#include <cstdint>
#include <vector>

namespace tb {

// 8-bit RGBA, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

} // namespace tb
