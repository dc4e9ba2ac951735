/*
 * Opens a picture in memory through a chain of WIC objects, each made from the one before:
 * factory, stream, decoder, first frame. The constructor goes through the whole chain and reads
 * the size, so an object that exists has a frame to convert. pixels() converts that frame on
 * request. Each HRESULT passes through check(), which turns a failure into a WicError naming the
 * step.
 */
#include "common/wic_picture_win32.h"

#include <objbase.h>

#include <limits>
#include <string>
#include <utility>

namespace tb {

namespace {

std::string describe(const char* step, HRESULT result) {
    // Room for "0x", eight hexadecimal digits and the terminating null, eleven characters in all.
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(step) + " failed (" + code + ")";
}

void check(HRESULT result, const char* step) {
    if (FAILED(result))
        throw WicError(step, result);
}

} // namespace

WicError::WicError(const char* step, HRESULT result) : std::runtime_error(describe(step, result)) {}

WicPicture::WicPicture(const std::uint8_t* data, std::size_t size) {
    // The stream takes its length as a DWORD; a larger size would be cut by the cast below, and
    // WIC would see only part of the data.
    if (size > std::numeric_limits<DWORD>::max())
        throw WicError("reading the data", E_OUTOFMEMORY);
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory_.out())),
          "creating the imaging factory");
    check(factory_->CreateStream(stream_.out()), "creating a stream");
    // WIC only reads through this pointer; the parameter is not const in its signature.
    check(stream_->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)),
          "reading the data");
    check(factory_->CreateDecoderFromStream(stream_.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                            decoder_.out()),
          "recognising the image");
    check(decoder_->GetFrame(0, frame_.out()), "reading the frame");
    check(frame_->GetSize(&width_, &height_), "reading the size");
}

bool WicPicture::hasContainer(const GUID& format) const {
    // The container is the file format the decoder recognised, such as GUID_ContainerFormatPng,
    // and not the pixel format of the frame.
    GUID container{};
    check(decoder_->GetContainerFormat(&container), "reading the container format");
    return IsEqualGUID(container, format);
}

Bitmap WicPicture::pixels() {
    // BGRA is the target the converter supports from every source format; the channels are
    // put in RGBA order below.
    ComRef<IWICFormatConverter> converter;
    check(factory_->CreateFormatConverter(converter.out()), "creating a converter");
    check(converter->Initialize(frame_.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                nullptr, 0.0, WICBitmapPaletteTypeCustom),
          "converting the pixels");
    // Four bytes a pixel with no padding between rows: a picture 100 wide and 50 high has a stride
    // of 400 and takes 20000 bytes.
    const std::size_t stride = std::size_t{width_} * 4;
    // CopyPixels takes the buffer size as a UINT, hence this limit, tested before the buffer is
    // allocated.
    if (stride * height_ > std::numeric_limits<UINT>::max())
        throw WicError("decoding the pixels", E_OUTOFMEMORY);
    Bitmap bitmap;
    bitmap.width = static_cast<int>(width_);
    bitmap.height = static_cast<int>(height_);
    bitmap.rgba.assign(stride * height_, 0);
    // A null rectangle asks for the whole frame.
    check(converter->CopyPixels(nullptr, static_cast<UINT>(stride),
                                static_cast<UINT>(bitmap.rgba.size()), bitmap.rgba.data()),
          "decoding the pixels");
    // Swaps the first and third byte of each pixel, blue and red; green and alpha are already in
    // place.
    for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4)
        std::swap(bitmap.rgba[i], bitmap.rgba[i + 2]);
    return bitmap;
}

} // namespace tb
