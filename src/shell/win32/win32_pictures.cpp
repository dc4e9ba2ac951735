#include "shell/win32/win32_pictures.h"

#include "common/ascii_case.h"
#include "common/com_ref_win32.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <iterator>

namespace tb {

std::wstring builtInResourceName(const std::string& resource) {
    std::wstring name = L"TB_";
    std::transform(resource.begin(), resource.end(), std::back_inserter(name),
                   [](char c) { return static_cast<wchar_t>(asciiUpper(c)); });
    return name;
}

std::shared_ptr<const Bitmap> loadBuiltInPicture(const std::string& resource) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const std::wstring name = builtInResourceName(resource);
    HRSRC found = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    auto* bytes = static_cast<BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!bytes || size == 0)
        return nullptr;

    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.out()))) ||
        FAILED(factory->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(bytes, size)) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) ||
        FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 4096 ||
        height > 4096)
        return nullptr;
    auto picture = std::make_shared<Bitmap>();
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
    picture->rgba.resize(std::size_t{width} * height * 4);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture->rgba.size()),
                                     picture->rgba.data())))
        return nullptr;
    for (std::size_t i = 0; i < picture->rgba.size(); i += 4)
        std::swap(picture->rgba[i], picture->rgba[i + 2]); // BGRA to RGBA
    return picture;
}

} // namespace tb
