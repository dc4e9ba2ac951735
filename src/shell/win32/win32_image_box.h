// An image control: a picture drawn over the button face, stretched to the box or, when it
// is larger than the box, scaled down with its proportions kept.
#pragma once

#include "shell/form_model.h"

#include <windows.h>

#include <memory>

namespace tb {

enum class ImageFit { Stretch, Proportional };

// Registers the window class once; the class name for CreateWindowExW.
const wchar_t* imageBoxClass();

// Shows the picture in a window of that class; null clears it.
void setImageBoxPicture(HWND box, std::shared_ptr<const Bitmap> picture, ImageFit fit);

} // namespace tb
