#include "spotify/web_api/jpeg_stream.h"

#include "spotify/web_api/jpeg_decoder.h"

namespace tb {

namespace {

bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool hasNoLength(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

void requireStartOfImage(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        throw ImageError("not a JPEG image");
}

[[noreturn]] void cutShort() {
    throw ImageError("JPEG image is cut short");
}

[[noreturn]] void damaged() {
    throw ImageError("JPEG image is damaged");
}

// Where the scan data that starts at `at` ends: at the first marker that is not a stuffed
// byte (0xFF 0x00), a restart (0xFF 0xD0-D7) or fill (further 0xFF bytes).
std::size_t endOfScanData(const std::uint8_t* data, std::size_t size, std::size_t at) {
    for (;;) {
        if (at >= size)
            cutShort();
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        if (at + 1 >= size)
            cutShort();
        const std::uint8_t next = data[at + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            at += 2;
        else if (next == 0xFF)
            ++at;
        else
            return at;
    }
}

} // namespace

void checkJpegHeader(const std::uint8_t* data, std::size_t size) {
    requireStartOfImage(data, size);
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

// How much of the picture a scan covers only a decoder can tell; this walk sees the layout.
void requireWholeJpegStream(const std::uint8_t* data, std::size_t size) {
    requireStartOfImage(data, size);
    bool frame = false;
    bool scan = false;
    std::size_t at = 2;
    for (;;) {
        if (at + 2 > size)
            cutShort();
        if (data[at] != 0xFF)
            damaged();
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            if (!scan)
                damaged();
            return;
        }
        // Only the segments of a picture: no reserved marker, no restart outside a scan, no
        // second frame, no scan before the frame.
        const bool known = isStartOfFrame(marker) || marker == 0xC4 || marker == 0xCC ||
                           (marker >= 0xDA && marker <= 0xDF) || marker >= 0xE0;
        if (!known || (frame && isStartOfFrame(marker)) || (!frame && marker == 0xDA))
            damaged();
        frame = frame || isStartOfFrame(marker);
        if (at + 4 > size)
            cutShort();
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        if (length < 2)
            damaged();
        at += 2 + length;
        if (at > size)
            cutShort();
        if (marker == 0xDA) {
            scan = true;
            at = endOfScanData(data, size, at);
        }
    }
}

} // namespace tb
