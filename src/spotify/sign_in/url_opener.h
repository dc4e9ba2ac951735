// Hands a URI to the system's default browser.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tb {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Says why, in words a user understands, when the browser could not be started; at most
    // once, on any thread, possibly before open() returns.
    using Failed = std::function<void(const std::u16string& why)>;
    // Returns at once; the browser is never waited for.
    virtual void open(const std::u16string& uri, Failed failed) = 0;
};

std::unique_ptr<UrlOpener> makePlatformUrlOpener();

} // namespace tb
