// JPEG decoding with the Windows Imaging Component. WIC reads many formats; only its JPEG
// container is accepted, as on the other platforms.
#include "common/com_ref_win32.h"
#include "spotify/jpeg_decoder.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <limits>
#include <new>
#include <string>
#include <utility>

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

void check(HRESULT hr, const char* step) {
    if (FAILED(hr)) {
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
        throw ImageError(std::string("JPEG image cannot be decoded: ") + step + " failed (" + code +
                         ")");
    }
}

bool isFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// WIC decodes a stream that ends early or whose scan data breaks off into a marker it does not
// expect, filling in the rest of the picture. So the stream is walked first: segment by segment,
// through each scan's data, to the end-of-image marker after a scan. (How much of the picture a
// scan covers only a decoder can tell; WIC fills that in as well.)
void requireWholeStream(const std::uint8_t* data, std::size_t size) {
    const auto cut = [] { throw ImageError("JPEG image is cut short"); };
    const auto damaged = [] { throw ImageError("JPEG image is damaged"); };
    bool frame = false;
    bool scan = false;
    std::size_t at = 2;
    for (;;) {
        if (at + 2 > size)
            cut();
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
        const bool known = isFrameHeader(marker) || marker == 0xC4 || marker == 0xCC ||
                           (marker >= 0xDA && marker <= 0xDF) || marker >= 0xE0;
        if (!known || (frame && isFrameHeader(marker)) || (!frame && marker == 0xDA))
            damaged();
        frame = frame || isFrameHeader(marker);
        if (at + 4 > size)
            cut();
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        if (length < 2)
            damaged();
        at += 2 + length;
        if (at > size)
            cut();
        if (marker != 0xDA)
            continue;
        scan = true;
        // The scan's data runs to the next marker; 0xFF 0x00 is a stuffed byte, 0xFF 0xD0-D7 a
        // restart, and further 0xFF bytes fill.
        for (;;) {
            if (at >= size)
                cut();
            if (data[at] != 0xFF) {
                ++at;
                continue;
            }
            if (at + 1 >= size)
                cut();
            const std::uint8_t next = data[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else if (next == 0xFF)
                ++at;
            else
                break;
        }
    }
}

class WicJpegDecoder final : public JpegDecoder {
public:
    Bitmap decode(const std::uint8_t* data, std::size_t size) override {
        checkJpegHeader(data, size);
        // Before WIC sees the data: Wine's WIC allocates whatever size a frame header declares,
        // and a stray byte hides the header from the first look.
        requireWholeStream(data, size);
        if (size > std::numeric_limits<DWORD>::max())
            throw ImageError("JPEG file too large");
        ComScope com;

        ComRef<IWICImagingFactory> factory;
        check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())),
              "creating the imaging factory");
        ComRef<IWICStream> stream;
        check(factory->CreateStream(stream.out()), "creating a stream");
        // WIC only reads through this pointer; the parameter is not const in its signature.
        check(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)),
              "reading the data");
        ComRef<IWICBitmapDecoder> decoder;
        check(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                               WICDecodeMetadataCacheOnDemand, decoder.out()),
              "recognising the image");
        GUID container{};
        check(decoder->GetContainerFormat(&container), "reading the container format");
        if (!IsEqualGUID(container, GUID_ContainerFormatJpeg))
            throw ImageError("not a JPEG image");

        ComRef<IWICBitmapFrameDecode> frame;
        check(decoder->GetFrame(0, frame.out()), "reading the frame");
        UINT width = 0;
        UINT height = 0;
        check(frame->GetSize(&width, &height), "reading the size");
        requireJpegSizeWithinLimits(width, height);

        // BGRA is the target the converter supports from every source format, grey and CMYK
        // included; the channels are put in RGBA order below.
        ComRef<IWICFormatConverter> converter;
        check(factory->CreateFormatConverter(converter.out()), "creating a converter");
        check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                    WICBitmapDitherTypeNone, nullptr, 0.0,
                                    WICBitmapPaletteTypeCustom),
              "converting the pixels");

        Bitmap bitmap;
        try {
            const std::size_t stride = std::size_t{width} * 4;
            bitmap.width = static_cast<int>(width);
            bitmap.height = static_cast<int>(height);
            bitmap.rgba.assign(stride * height, 0);
            // The limits keep the stride and the buffer size well inside a UINT.
            check(converter->CopyPixels(nullptr, static_cast<UINT>(stride),
                                        static_cast<UINT>(bitmap.rgba.size()), bitmap.rgba.data()),
                  "decoding the pixels");
            for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4)
                std::swap(bitmap.rgba[i], bitmap.rgba[i + 2]);
        } catch (const std::bad_alloc&) {
            throw ImageError("not enough memory to decode the JPEG image");
        }
        return bitmap;
    }
};

} // namespace

std::unique_ptr<JpegDecoder> makePlatformJpegDecoder() {
    return std::make_unique<WicJpegDecoder>();
}

} // namespace tb
