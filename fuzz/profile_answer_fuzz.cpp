// The profile answer, any status and any body, through GetProfileData on the scripted window,
// and the picture its first image names, any bytes, through the JPEG decoder and the
// whole-stream walk that the Windows decoder runs before WIC sees a picture.
// Input: the answer header of fuzz_input.h, two bytes (little-endian) with the length of the
// profile's body, the body, and then the picture's bytes. A length of 0xFFFF makes the whole
// rest the body, with no picture, so bodies past the Web API's size limit are reached too.
#include "fuzz_input.h"
#include "scripted_window.h"

#include "spotify/web_api/jpeg_decoder.h"
#include "spotify/web_api/jpeg_stream.h"
#include "spotify/web_api/rest_client.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    const auto in = fuzz::readHttpAnswerInput(data, size);
    if (in.rest.size() < 2)
        return 0;
    const std::size_t bodySize =
        static_cast<unsigned char>(in.rest[0]) | static_cast<unsigned char>(in.rest[1]) << 8;
    const std::string_view after = in.rest.substr(2);
    const bool bodyOnly = bodySize == 0xFFFF;
    const std::string body(bodyOnly ? after : after.substr(0, bodySize));
    const std::string picture(bodyOnly ? std::string_view()
                                       : after.substr(std::min(bodySize, after.size())));

    try {
        requireWholeJpegStream(reinterpret_cast<const std::uint8_t*>(picture.data()),
                               picture.size());
    } catch (const ImageError&) {
        // Refused, as most inputs are.
    }

    auto& w = fuzz::ScriptedWindow::get();
    const std::string profileUrl = "https://api.spotify.invalid/v1/me";
    w.frontEnd.http->answer([&](const HttpRequest& request) {
        HttpResponse r;
        r.status = request.url == profileUrl ? in.status : 200;
        r.body = request.url == profileUrl ? body : picture;
        r.headers.emplace_back("Content-Type",
                               request.url == profileUrl ? in.contentType : "image/jpeg");
        return r;
    });
    const RestClient client(w.frontEnd.http, std::make_shared<OAuth2Authenticator>(),
                            "https://api.spotify.invalid");
    try {
        TfrmMainAccess::setRespProfile(*w.form, client.execute("v1/me"));
        w.form->GetProfileData();
    } catch (const std::exception&) {
        // A failed request, or a body that does not fit: the request's worker drops it.
    }
    w.reset();
    return 0;
}
