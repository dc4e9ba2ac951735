#include "spotify/jpeg_decoder.h"

#include <cstddef>
#include <string>

namespace tb {

JpegDecoder::~JpegDecoder() = default;

namespace {

bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool hasNoLength(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace

void checkJpegHeader(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        throw ImageError("not a JPEG image");
    // Walks the segments up to the frame header. Anything unexpected on the way ends the walk
    // and is left to the decoder, which refuses what it cannot read.
    std::size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // a scan or the end before any frame header
            return;
        if (hasNoLength(marker)) {
            at += 2;
            continue;
        }
        if (isStartOfFrame(marker)) {
            if (at + 9 <= size)
                requireJpegSizeWithinLimits(data[at + 7] << 8 | data[at + 8],
                                            data[at + 5] << 8 | data[at + 6]);
            return;
        }
        at += 2 + (std::size_t{data[at + 2]} << 8 | data[at + 3]);
    }
}

void requireJpegSizeWithinLimits(unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0)
        throw ImageError("JPEG image has no pixels");
    // Each side is checked first, so the product cannot overflow.
    if (width > kMaxJpegSide || height > kMaxJpegSide || width * height > kMaxJpegPixels)
        throw ImageError("JPEG image too large: " + std::to_string(width) + " x " +
                         std::to_string(height));
}

} // namespace tb
