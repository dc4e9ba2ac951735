#pragma once

#include "common/version.h"
#include "shell/form_model.h"

#include <vector>

namespace tb {

// The main window's components as designed, in owner order, with their design texts.
std::vector<Component> mainFormDesign();

// Window-level design values.
inline constexpr int kClientWidth = 312;
inline constexpr int kClientHeight = 416;
inline constexpr char16_t kApplicationTitle[] = u"Tunebeacon by Marlowick";

} // namespace tb
