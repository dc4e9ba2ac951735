// The pictures built into the executable (the logo and the profile placeholder) as PNG data
// resources, decoded with the Windows Imaging Component.
#pragma once

#include "shell/form_model.h"

#include <memory>
#include <string>

namespace tb {

// The picture of that resource name ("logo" is the data resource TB_LOGO); null when the
// resource is missing or cannot be decoded. COM must be initialised on the calling thread.
std::shared_ptr<const Bitmap> loadBuiltInPicture(const std::string& resource);

// The resource name a built-in picture or icon of the component tree has in the executable.
std::wstring builtInResourceName(const std::string& resource);

} // namespace tb
