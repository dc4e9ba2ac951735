// A picture in memory opened with the Windows Imaging Component, for every WIC decode of the
// Windows program: the profile picture and the pictures built into the executable. COM must be
// initialised on the calling thread.
#pragma once

#include "common/bitmap.h"
#include "common/com_ref_win32.h"

#include <windows.h>

#include <wincodec.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tb {

// A WIC call that failed; what() names the step and the result code.
class WicError : public std::runtime_error {
public:
    WicError(const char* step, HRESULT result);
};

class WicPicture {
public:
    // Recognises the data and opens its first frame. WIC reads the data in place: it must
    // outlive the object.
    WicPicture(const std::uint8_t* data, std::size_t size);
    WicPicture(const WicPicture&) = delete;
    WicPicture& operator=(const WicPicture&) = delete;

    bool hasContainer(const GUID& format) const;
    // Of the first frame, as its header declares it; nothing is allocated for it yet.
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    // The first frame in RGBA (alpha 255 where the picture has none), rows top to bottom.
    // Whatever the source format, grey and CMYK included. Check the size first: this allocates
    // it.
    Bitmap pixels();

private:
    ComRef<IWICImagingFactory> factory_;
    ComRef<IWICStream> stream_;
    ComRef<IWICBitmapDecoder> decoder_;
    ComRef<IWICBitmapFrameDecode> frame_;
    UINT width_ = 0;
    UINT height_ = 0;
};

} // namespace tb
