// Any bytes a visitor sends the sign-in redirect listener, read by Beast as the listener reads
// them (with its limits), its parameters handed to a handler, and the answer made.
// A handler page repeats the parameters, so every decoded character goes through the page's
// Latin-1 writing too.
#include "spotify/transport/loopback_redirect_listener.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    static const RedirectListenerLimits limits = [] {
        RedirectListenerLimits l;
        // Smaller than the listener's, so inputs of fuzzing size reach them.
        l.maxHeaderBytes = 1024;
        l.maxBodyBytes = 1024;
        return l;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const RedirectListener::Handler handler =
        [](const Params& params) -> std::optional<std::u16string> {
        if (params.empty())
            return std::nullopt;
        if (params.front() == u"throw")
            throw std::runtime_error("handler failed");
        std::u16string page;
        for (const auto& p : params)
            page += p + u"<br>";
        return page;
    };
    const std::string answer = answerRequestBytes(bytes, handler, limits);
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0)
        __builtin_trap();
    answerRequestBytes(bytes, handler); // the listener's own limits
    return 0;
}
