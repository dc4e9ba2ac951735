// The body of a page the redirect listener answers with.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The text in ISO-8859-1, the charset the answer names. A character beyond it becomes a
// decimal numeric character reference ("&#8364;") so the browser still shows it; an unpaired
// surrogate becomes "&#65533;".
std::string toLatin1Page(std::u16string_view text);

} // namespace tb
