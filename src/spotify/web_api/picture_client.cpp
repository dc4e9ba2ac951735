/*
 * Fetches one picture with a single blocking GET. get() checks the client and the scheme first, so
 * nothing is sent for a refused address, then sends what prepare() built and returns the body's
 * bytes unchecked as to their kind.
 */
#include "spotify/web_api/picture_client.h"

#include "common/ascii_case.h"
#include "common/utf.h"

#include <stdexcept>

namespace tb {

namespace {
bool isHttpsUrl(const std::u16string& url) {
    constexpr std::u16string_view scheme = u"https://";
    return url.size() > scheme.size() &&
           asciiLowered(std::u16string_view(url).substr(0, scheme.size())) == scheme;
}
} // namespace

HttpRequest PictureClient::prepare(const std::u16string& url) {
    HttpRequest request;
    request.method = "GET";
    request.url = toUtf8(url);
    request.headers.emplace_back("Accept",
                                 "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.headers.emplace_back("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.cookies = true;
    request.followRedirects = false;
    request.connectTimeout = kTimeLimit;
    request.readTimeout = kTimeLimit;
    request.totalTimeout = kTimeLimit;
    request.maxBodyBytes = kSizeLimit;
    return request;
}

std::string PictureClient::get(const std::u16string& url) const {
    if (!http_)
        throw TransportError("no HTTP client");
    // In the clear, anyone on the way could swap the picture for one of their own.
    if (!isHttpsUrl(url))
        throw TransportError("the picture is fetched over HTTPS only");
    HttpResponse answer = http_->send(prepare(url));
    // With redirects off, a 301 or 302 ends up here as an error too.
    if (answer.status >= 300)
        throw std::runtime_error("picture host answered " + std::to_string(answer.status));
    // The body is a member, not a local of its own, so without the move it would be copied.
    return std::move(answer.body);
}

} // namespace tb
