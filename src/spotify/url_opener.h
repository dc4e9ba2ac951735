// Hands a URI to the system's default browser. The result is not looked at.
#pragma once

#include <memory>
#include <string>

namespace tb {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns at once; the browser is never waited for.
    virtual void open(const std::u16string& uri) = 0;
};

std::unique_ptr<UrlOpener> makePlatformUrlOpener();

} // namespace tb
