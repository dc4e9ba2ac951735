// The loopback listener that the browser is sent back to after the user signs in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tb {

// A request's parameters in the order they came, each "name=value" as decoded text; an item
// without "=" stays as it came.
using Params = std::vector<std::u16string>;

class RedirectListener {
public:
    // Runs on the connection's own thread, for every GET, HEAD or POST whatever its path, and
    // possibly on several connections at once. Returns the page to answer with; none gives
    // the empty answer. An exception leaving it also gives the empty answer.
    using Handler = std::function<std::optional<std::u16string>(const Params& params)>;

    virtual ~RedirectListener() = default;
    // Takes effect at the next start().
    virtual void setHandler(Handler handler) = 0;
    // Listens on `port` of 127.0.0.1 and, where the system offers IPv6, of ::1; port 0 takes
    // a free port. When `port` cannot be bound on 127.0.0.1 and `whenTaken` allows, a free
    // port the system chooses instead. ::1 listens on the port 127.0.0.1 got; where it cannot,
    // TakeFreePort listens on 127.0.0.1 alone and Fail fails. Throws AppError when it cannot
    // listen, and then listens on nothing. Does nothing while active.
    enum class WhenTaken { Fail, TakeFreePort };
    virtual void start(std::uint16_t port, WhenTaken whenTaken) = 0;
    // Stops listening and ends the connections still waiting for their request. Never waits
    // for a handler that is running: that connection answers once it returns. Any thread.
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // The port listened on; 0 when not active.
    virtual std::uint16_t port() const = 0;
};

// The listener of this platform with its standard limits.
std::unique_ptr<RedirectListener> makePlatformRedirectListener();

} // namespace tb
