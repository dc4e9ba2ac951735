// Decodes the profile picture. The picture comes from a remote host, so every input is treated
// as hostile: anything but a complete JPEG within the size limits is refused with ImageError.
#pragma once

#include "common/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace tb {

// A picture that is not a JPEG, is cut short or damaged, or is larger than the limits below.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits on the size a JPEG declares, checked before any pixel memory is allocated.
inline constexpr unsigned kMaxJpegSide = 8192;
inline constexpr unsigned long long kMaxJpegPixels = 4096ULL * 4096ULL; // 16 megapixels
// A progressive JPEG can repeat cheap scans that each cost a pass over the whole image. Enforced
// where the library lets the decoder count scans (libjpeg-turbo, not WIC).
inline constexpr int kMaxJpegScans = 500;

class JpegDecoder {
public:
    virtual ~JpegDecoder();
    // Decodes a whole JPEG file into RGBA (alpha 255), rows top to bottom. Throws ImageError for
    // anything else; never ends the process.
    virtual Bitmap decode(const std::uint8_t* data, std::size_t size) = 0;
};

std::unique_ptr<JpegDecoder> makePlatformJpegDecoder();

// Throws ImageError for an empty size or one over the limits.
void requireJpegSizeWithinLimits(unsigned long long width, unsigned long long height);

} // namespace tb
