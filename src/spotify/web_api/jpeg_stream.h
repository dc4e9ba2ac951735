// Walks over the marker segments of a JPEG file, without decoding a pixel. The picture comes
// from a remote host, so these run before any decoding library sees the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tb {

// Throws ImageError unless the data begins with the JPEG start-of-image marker, or when the frame
// header among the leading segments declares a size over the limits. Run before the data reaches
// a library, since some decoders allocate the whole picture as soon as they read its header.
void checkJpegHeader(const std::uint8_t* data, std::size_t size);

// Throws ImageError unless the data is one whole picture: the start-of-image marker, segments
// in an order a picture can have them (one frame header, scans after it), each scan's data, and
// the end-of-image marker after a scan. Whatever follows that marker is not looked at. For
// decoders that fill in a picture that ends early or breaks off instead of refusing it.
void requireWholeJpegStream(const std::uint8_t* data, std::size_t size);

} // namespace tb
