/*
 * Looks up a picture's bytes in the running executable's own resources and decodes them into a
 * shared, read-only bitmap, giving null when the data is missing, empty, undecodable or too large.
 */
#include "shell/win32/win32_pictures.h"

#include "common/ascii_case.h"
#include "common/com_ref_win32.h"
#include "common/wic_picture_win32.h"

#include <windows.h>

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
    // The bytes belong to the loaded module, so nothing is freed here, and the decoder reads them
    // in place.
    const auto* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!bytes || size == 0)
        return nullptr;
    try {
        WicPicture picture(bytes, size);
        // The size is checked before the pixels are asked for: 4096 by 4096 passes, 4097 by 1
        // gives null.
        if (picture.width() == 0 || picture.height() == 0 || picture.width() > 4096 ||
            picture.height() > 4096)
            return nullptr;
        return std::make_shared<Bitmap>(picture.pixels());
    } catch (const WicError&) {
        return nullptr;
    }
}

} // namespace tb
