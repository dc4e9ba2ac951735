#include "shell/frm_main.h"
#include "spotify/web_api/jpeg_decoder.h"
#include "spotify/web_api/json_reading.h"
#include "spotify/web_api/picture_client.h"
#include "spotify/web_api/refusal.h"

namespace tb {

void TfrmMain::RequestProfile() {
    ExecuteAsync(
        RESTClient1, "v1/me", *platform_.ui,
        [this, generation = tokenGeneration_](RestResponse response) {
            // A profile asked for before a sign-out or the session's end shows nothing.
            if (TokenChangedSince(generation) && session_ != Session::SignedIn)
                return;
            respProfile = std::move(response);
            GetProfileData();
        },
        [] {});
}

void TfrmMain::GetProfileData() {
    if (const auto refusal = refusalOf(respProfile); refusal && session_ == Session::SignedIn) {
        RefusedBySpotify(*refusal);
        return;
    }
    if (respProfile.StatusCode() != 200) {
        model_.setCaption("lblUsername", u"Error");
        DebugLine(u"Error on GetProfileData");
        return;
    }
    DebugLine(u"Spotify Api returned 200 on GetProfileData");
    // A failure from here to the picture step stops the routine and keeps what was set.
    const JsonValue root = respProfile.JSONValue();
    if (!root.isObject())
        throw JsonReadError(root.absent() ? "The answer is not JSON"
                                          : "The answer is not an object");
    model_.setCaption("lblUsername", root["display_name"].text());
    signedInName_ = model_.get("lblUsername").caption;
    ShowSignInPanel();
    const std::u16string url = root["images"].at(0)["url"].text();
    DebugLine(url);
    try {
        // Shorter addresses cannot name a picture host.
        if (url.size() > 7) {
            const std::string picture = IdHTTP1.get(url);
            auto bitmap = std::make_shared<Bitmap>(platform_.jpeg->decode(
                reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()));
            model_.setBitmap("imgPicture", std::move(bitmap));
        }
    } catch (const std::exception&) {
        // The picture stays as it was; nothing is shown or logged.
    }
}

} // namespace tb
