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
    // Why navigate() loaded nothing: the engine was not prepared at this start (which did not
    // look as if it would show the page), or it is missing or cannot run on this system.
    virtual bool preparedAtStart() const = 0;
};

} // namespace tb
