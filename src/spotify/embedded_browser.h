// WebBrowser1: the browser inside the Authenticate page.
#pragma once

#include <string>

namespace tb {

class EmbeddedBrowser {
public:
    virtual ~EmbeddedBrowser() = default;
    // Loads the page in the Authenticate page's browser; false where no browser engine can
    // be had, and nothing was loaded.
    virtual bool navigate(const std::u16string& uri) = 0;
};

} // namespace tb
