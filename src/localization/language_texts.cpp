#include "localization/language_texts.h"

#include <algorithm>
#include <iterator>

namespace tb {

namespace {

// Labels filled by the profile and the poll, or fixed on the About page.
bool isTranslatedLabel(TextRole role, std::string_view name) {
    constexpr std::string_view kOwnTexts[] = {"lblUsername", "lblSong", "lblArtists",
                                              "Label2",      "Label3",  "Label4"};
    return role == TextRole::Label &&
           std::find(std::begin(kOwnTexts), std::end(kOwnTexts), name) == std::end(kOwnTexts);
}

} // namespace

bool takesLanguageText(TextRole role, std::string_view name) {
    // The sign-in panel's texts, and the choice of the source of what plays, come from
    // section "SignIn", with the page's other notes.
    constexpr std::string_view kSignInPanel[] = {
        "lblAuthStatus",       "edtClientId",       "btnSignIn", "btnSignOut",
        "btnUseLocalPlayer",   "lblSource",         "cbxSource", "lblLineSource",
        "edtSettingsClientId", "btnSettingsSignOut"};
    if (std::find(std::begin(kSignInPanel), std::end(kSignInPanel), name) != std::end(kSignInPanel))
        return false;
    // So do the outputs' texts, from section "NowPlayingOutput"; the choosers' "..." is no text.
    constexpr std::string_view kOutputs[] = {
        "edtNowPlayingFormat", "lblFormatPreview",        "lblNowPlayingFile",
        "edtNowPlayingFile",   "btnChooseNowPlayingFile", "lblCoverFile",
        "edtCoverFile",        "btnChooseCoverFile",      "lblOutputNote"};
    if (std::find(std::begin(kOutputs), std::end(kOutputs), name) != std::end(kOutputs))
        return false;
    return role == TextRole::Caption || isTranslatedLabel(role, name);
}

} // namespace tb
