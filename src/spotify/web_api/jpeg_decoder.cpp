#include "spotify/web_api/jpeg_decoder.h"

#include <string>

namespace tb {

JpegDecoder::~JpegDecoder() = default;

void requireJpegSizeWithinLimits(unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0)
        throw ImageError("JPEG image has no pixels");
    // Each side is checked first, so the product cannot overflow.
    if (width > kMaxJpegSide || height > kMaxJpegSide || width * height > kMaxJpegPixels)
        throw ImageError("JPEG image too large: " + std::to_string(width) + " x " +
                         std::to_string(height));
}

} // namespace tb
