// JPEG decoding with libjpeg-turbo, through its libjpeg API.
#include "spotify/web_api/jpeg_decoder.h"
#include "spotify/web_api/jpeg_stream.h"

// jpeglib.h expects FILE and size_t to be declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include <jpeglib.h>
// After jpeglib.h, which it builds on.
#include <jerror.h>

namespace tb {
namespace {

// libjpeg's default fatal-error handler ends the process. Ours jumps back into the decode call
// instead; a C++ exception must not cross libjpeg's C frames, so nothing is thrown from here.
struct ErrorState {
    jpeg_error_mgr mgr; // first member: libjpeg's pointer to it also points to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

ErrorState& errorStateOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorState*>(cinfo->err);
}

[[noreturn]] void jumpWithLibraryMessage(j_common_ptr cinfo) {
    ErrorState& state = errorStateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, state.message);
    std::longjmp(state.jump, 1);
}

// After these warnings libjpeg carries on with made-up data: grey or repeated blocks where the
// picture was cut off or damaged. A picture like that is refused rather than shown.
// Bytes between segments (JWRN_EXTRANEOUS_DATA) are let through: some encoders pad the last
// scan that way and the picture is whole. So is an inconsistent progression, a redundant scan
// that kMaxJpegScans keeps cheap.
bool meansDamagedImage(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
        return true;
#endif
    default:
        return false;
    }
}

// Level -1 is a warning; the rest are trace messages. Nothing is printed.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && meansDamagedImage(cinfo->err->msg_code))
        jumpWithLibraryMessage(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans) {
        ErrorState& state = errorStateOf(cinfo);
        std::snprintf(state.message, sizeof state.message, "more than %d scans", kMaxJpegScans);
        std::longjmp(state.jump, 1);
    }
}

// Photoshop writes CMYK JPEGs with inverted samples (255 = no ink), and nearly every CMYK JPEG
// follows it, whatever its Adobe marker says; browsers read them the same way.
void invertedCmykToRgba(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned k = pixels[3];
        for (int channel = 0; channel < 3; ++channel)
            pixels[channel] = static_cast<std::uint8_t>((pixels[channel] * k + 127) / 255);
        pixels[3] = 255;
    }
}

// Lives in the caller's frame: a jump back into decodeInto must skip no destructor, so the
// objects that own resources are all here.
struct Session {
    jpeg_decompress_struct cinfo{};
    ErrorState error{};
    jpeg_progress_mgr progress{};
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Safe on a zeroed or half-created struct too.
    ~Session() { jpeg_destroy_decompress(&cinfo); }
};

// Returns false, with the reason in session.error.message, when libjpeg gives up.
bool decodeInto(Session& session, const std::uint8_t* data, std::size_t size, Bitmap& out) {
    j_decompress_ptr cinfo = &session.cinfo;
    cinfo->err = jpeg_std_error(&session.error.mgr);
    session.error.mgr.error_exit = jumpWithLibraryMessage;
    session.error.mgr.emit_message = onMessage;
    if (setjmp(session.error.jump) != 0)
        return false;

    jpeg_create_decompress(cinfo);
    session.progress.progress_monitor = onProgress;
    cinfo->progress = &session.progress;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    requireJpegSizeWithinLimits(cinfo->image_width, cinfo->image_height);

    bool cmyk = false;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_EXT_RGBA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        throw ImageError("JPEG image has an unsupported colour space");
    }

    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4 || cinfo->output_width != cinfo->image_width ||
        cinfo->output_height != cinfo->image_height)
        throw ImageError("JPEG image decodes to an unexpected layout");
    const std::size_t rowBytes = std::size_t{cinfo->output_width} * 4;
    out.width = static_cast<int>(cinfo->output_width);
    out.height = static_cast<int>(cinfo->output_height);
    // Memory is reserved for the whole picture but only touched row by row, so a file that
    // declares a large picture and breaks off early costs little.
    out.rgba.reserve(rowBytes * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        out.rgba.resize(out.rgba.size() + rowBytes);
        JSAMPROW row = out.rgba.data() + out.rgba.size() - rowBytes;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            throw ImageError("JPEG image ended early");
    }
    // Reads on to the end-of-image marker, so a picture cut after its last row still fails.
    jpeg_finish_decompress(cinfo);

    if (cmyk)
        invertedCmykToRgba(out.rgba.data(), out.rgba.size() / 4);
    return true;
}

class TurboJpegDecoder final : public JpegDecoder {
public:
    Bitmap decode(const std::uint8_t* data, std::size_t size) override {
        checkJpegHeader(data, size);
        if (size > std::numeric_limits<unsigned long>::max())
            throw ImageError("JPEG file too large");
        Session session;
        Bitmap bitmap;
        try {
            if (!decodeInto(session, data, size, bitmap))
                throw ImageError(std::string("JPEG image cannot be decoded: ") +
                                 session.error.message);
        } catch (const std::bad_alloc&) {
            throw ImageError("not enough memory to decode the JPEG image");
        }
        return bitmap;
    }
};

} // namespace

std::unique_ptr<JpegDecoder> makePlatformJpegDecoder() {
    return std::make_unique<TurboJpegDecoder>();
}

} // namespace tb
