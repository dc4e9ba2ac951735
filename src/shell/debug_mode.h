#pragma once

#include <string_view>

namespace tb {

// Debug mode holds when the first argument is exactly "-debug", case and all.
inline bool isDebugMode(std::u16string_view firstArgument) {
    return firstArgument == u"-debug";
}

} // namespace tb
