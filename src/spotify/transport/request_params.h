// The parameter list of a request that reaches the redirect listener.
#pragma once

#include "spotify/transport/redirect_listener.h"

#include <string_view>

namespace tb {

// Splits an application/x-www-form-urlencoded text at "&" and appends its items: "+" reads as
// a blank, "%XX" escapes are decoded, a "%" that starts no valid escape stays as it is, empty
// items are skipped. Decoded bytes are read as UTF-8, or as ISO-8859-1 when they are not
// valid UTF-8.
void appendFormItems(std::string_view encoded, Params& params);

// Whether a Content-Type value names a form body, whatever its parameters.
bool isFormContentType(std::string_view contentType);

// The items of the target's query, then, for a POST with a form body, those of the body.
Params requestParams(std::string_view method, std::string_view target, std::string_view contentType,
                     std::string_view body);

} // namespace tb
