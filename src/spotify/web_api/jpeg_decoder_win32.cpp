// JPEG decoding with the Windows Imaging Component. WIC reads many formats; only its JPEG
// container is accepted, as on the other platforms.
#include "common/wic_picture_win32.h"
#include "spotify/web_api/jpeg_decoder.h"
#include "spotify/web_api/jpeg_stream.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <limits>
#include <new>
#include <string>

namespace tb {
namespace {

// WIC needs COM on the calling thread. A thread that already has it in either model keeps it.
class ComScope {
public:
    ComScope() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(hr))
            owned_ = true;
        else if (hr != RPC_E_CHANGED_MODE)
            throw ImageError("COM is not available to decode the JPEG image");
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (owned_)
            CoUninitialize();
    }

private:
    bool owned_ = false;
};

class WicJpegDecoder final : public JpegDecoder {
public:
    Bitmap decode(const std::uint8_t* data, std::size_t size) override {
        checkJpegHeader(data, size);
        // Before WIC sees the data: WIC fills in a picture that ends early or breaks off into a
        // marker it does not expect, Wine's WIC allocates whatever size a frame header
        // declares, and a stray byte hides the header from the first look.
        requireWholeJpegStream(data, size);
        if (size > std::numeric_limits<DWORD>::max())
            throw ImageError("JPEG file too large");
        ComScope com;
        try {
            WicPicture picture(data, size);
            if (!picture.hasContainer(GUID_ContainerFormatJpeg))
                throw ImageError("not a JPEG image");
            requireJpegSizeWithinLimits(picture.width(), picture.height());
            return picture.pixels();
        } catch (const WicError& e) {
            throw ImageError(std::string("JPEG image cannot be decoded: ") + e.what());
        } catch (const std::bad_alloc&) {
            throw ImageError("not enough memory to decode the JPEG image");
        }
    }
};

} // namespace

std::unique_ptr<JpegDecoder> makePlatformJpegDecoder() {
    return std::make_unique<WicJpegDecoder>();
}

} // namespace tb
