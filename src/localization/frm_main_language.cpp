// The window's language: the list of language files, applying one, storing the choice and
// dumping the current texts.
#include "shell/frm_main.h"
#include "shell/tray.h"

#include "common/app_error.h"
#include "common/utf.h"
#include "common/version.h"
#include "localization/directory_search.h"
#include "localization/file_paths.h"
#include "localization/language_list.h"
#include "localization/language_texts.h"
#include "localization/private_profile.h"
#include "settings/registry.h"
#include "shell/window_host.h"

namespace tb {

namespace {
// Sections of a language file. SetLanguage reads them, and the dump writes the form and Misc
// sections under the same names, so its entries have the layout of a language file.
constexpr char16_t kFormSection[] = u"frmMain";
constexpr char16_t kMiscSection[] = u"Misc";
constexpr char16_t kTraySection[] = u"TrayMenu";
constexpr char16_t kSignInSection[] = u"SignIn";
constexpr char16_t kOutputSection[] = u"NowPlayingOutput";

// The role that takesLanguageText weighs together with the component's name. Loading and dumping
// both go through it, so they cover the same components.
TextRole textRole(Kind kind) {
    switch (kind) {
    case Kind::Button:
    case Kind::LabeledEdit:
    case Kind::TabSheet:
    case Kind::GroupBox:
    case Kind::CheckBox:
        return TextRole::Caption;
    case Kind::Label:
        return TextRole::Label;
    default:
        return TextRole::None;
    }
}
} // namespace

void TfrmMain::ListFileDir(const std::u16string& Path, std::vector<std::u16string>& FileList) {
    // Appends to the list without clearing it, so entries the caller already has stay in front.
    for (auto& item : listLanguageItems(*platform_.directorySearch, Path))
        FileList.push_back(std::move(item.text));
}

// Fills the language box from the language folder, selects the language remembered for the start
// and applies it. The box must be filled before an entry can be selected, and the selection made
// before SetLanguage reads the box's text.
void TfrmMain::StartLanguage() {
    platform_.privateProfile->RemoveLeftovers(dumpFilePath(platform_.app->exeName()));
    auto items =
        listLanguageItems(*platform_.directorySearch, languageFolder(platform_.app->exeName()));
    // Only the items of the folder's own "." and ".." are taken off the top: a search that
    // leaves those two out (or a root folder, which has none) keeps every language.
    for (int i = 0; i < 2 && !items.empty() && items.front().folderEntry; ++i)
        items.erase(items.begin());
    std::vector<std::u16string> names;
    for (auto& item : items)
        names.push_back(std::move(item.text));
    model_.setItems("cbxLanguages", names);
    // If the remembered language has no entry, no index is set here, and whatever text the box
    // then shows is applied; an empty one falls back to en-US in SetLanguage.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == languageAtStart_) {
            model_.setItemIndex("cbxLanguages", static_cast<int>(i));
            break;
        }
    }
    SetLanguage(model_.comboText("cbxLanguages"));
}

// Loads every text of one language and shows it at once. Each lookup carries a default for a key
// the file lacks, so an incomplete file still works. The Show... methods run after the texts they
// display have been replaced.
void TfrmMain::SetLanguage(const std::u16string& languageFile) {
    PrivateProfile& profile = *platform_.privateProfile;
    const std::u16string file =
        languageFilePath(platform_.app->exeName(), languageFile.empty() ? u"en-US" : languageFile);

    // The names are gathered first, so that no caption is changed while the component list is
    // being walked.
    std::vector<std::string> translated;
    for (const auto& c : model_.components())
        if (takesLanguageText(textRole(c.kind), c.name))
            translated.push_back(c.name);
    // The default is empty here: the captions of the previous language are not kept for keys the
    // file lacks.
    for (const auto& name : translated)
        model_.setCaption(name, profile.GetString(file, kFormSection, fromAscii(name), u""));

    CloseBalloonHintText = profile.GetString(
        file, kMiscSection, u"CloseBalloonHintText",
        u"Tunebeacon is on your tray, if you wanna quit right click on the  tray icon and select "
        u"Quit ");
    CloseBalloonHintTitle =
        profile.GetString(file, kMiscSection, u"CloseBalloonHintTitle", u"Running on tray");
    CloseMsgBoxText = profile.GetString(file, kMiscSection, u"CloseMsgBoxText",
                                        u"Are you sure that you want to quit Tunebeacon?");
    CloseMsgBoxTitle =
        profile.GetString(file, kMiscSection, u"CloseMsgBoxTitle", u"Quit Tunebeacon");
    AuthText = profile.GetString(file, kMiscSection, u"AuthText", u"Authenticated with success!");
    AuthTitle = profile.GetString(file, kMiscSection, u"AuthTitle", u"Authenticated");

    // Read after the loop above has set the captions, so that it picks up the new language's text
    // for the group. ShowNowPlayingCaption needs it in place.
    const Component* group = model_.find("GroupBox1");
    NowPlayingText = group ? group->caption : std::u16string();
    // The caption keeps the mark of what the line shows, whatever the language.
    ShowNowPlayingCaption();
    ApplyPlainTexts(file);

    const std::u16string show = profile.GetString(file, kTraySection, u"ShowOpt", u"Show");
    const std::u16string quit = profile.GetString(file, kTraySection, u"QuitOpt", u"Quit");
    if (model_.contains("Show1"))
        model_.setCaption("Show1", show);
    if (model_.contains("Quit1"))
        model_.setCaption("Quit1", quit);
    // The tray gets its captions whether or not the window's model has the two menu items.
    platform_.tray->setShowCaption(show);
    platform_.tray->setQuitCaption(quit);

    // The Authenticate page's notes; a file without them keeps the page readable in English.
    signInTexts_ = SignInTexts{};
    // Each text serves as its own default. The reset just before puts the built-in texts back;
    // without it, a key missing from this file would keep the text of the language shown before.
    forEachSignInText(signInTexts_, [&](const char16_t* key, std::u16string& text) {
        text = profile.GetString(file, kSignInSection, key, text);
    });
    ShowAuthPageNote();
    ShowSignInPanel();

    outputTexts_ = OutputTexts{};
    // Works like the sign-in texts, and relies on the reset above in the same way.
    forEachOutputText(outputTexts_, [&](const char16_t* key, std::u16string& text) {
        text = profile.GetString(file, kOutputSection, key, text);
    });
    ShowOutputTexts();

    // Uses the same en-US fallback as the file path, so the application is told the language whose
    // file was asked for.
    platform_.app->setInterfaceLanguage(languageFile.empty() ? u"en-US" : languageFile);
}

// Sets the texts that are stored under names of their own in the Misc section and not under a
// component's name. SetLanguage calls it with the path of the file it is reading.
void TfrmMain::ApplyPlainTexts(const std::u16string& file) {
    PrivateProfile& profile = *platform_.privateProfile;
    // A file without these keys (an older one) keeps the design's texts.
    NoSongText = profile.GetString(file, kMiscSection, u"NoSong", u"No Song");
    NoArtistText = profile.GetString(file, kMiscSection, u"NoArtist", u"No Artist");
    NotAuthenticatedText =
        profile.GetString(file, kMiscSection, u"NotAuthenticated", u"Not Authenticated");
    // While a song is shown the labels hold its title and artists, which a change of language must
    // not overwrite; only the placeholders are replaced.
    if (!songShown_) {
        model_.setCaption("lblSong", NoSongText);
        model_.setCaption("lblArtists", NoArtistText);
    }
    ShowProfileHeading();
    if (model_.contains("Label4"))
        model_.setCaption("Label4",
                          profile.GetString(file, kMiscSection, u"Version", u"Version :") + u" " +
                              kVersionText);
    if (model_.contains("memAbout")) {
        const std::u16string design[] = {
            u"This program uses SSL to communicate with Spotify ", u"API.",
            u"Made for personal use, and distributed in good faith.",
            u"Special thanks to: Ana Ribeiro, Jonas Weber and everyone who tried the early "
            u"builds."};
        // Cleared first, because the lines are appended and would otherwise pile up with each
        // change of language.
        model_.clearLines("memAbout");
        model_.appendLine("memAbout", u"");
        // The keys count from 1 and the array from 0: About1 falls back to design[0], About4 to
        // design[3]. The bound has to match the number of design lines.
        for (int i = 0; i < 4; ++i)
            model_.appendLine("memAbout",
                              profile.GetString(file, kMiscSection,
                                                u"About" + fromAscii(std::to_string(i + 1)),
                                                design[i]));
    }
}

// Stores the choice first and applies it afterwards, so a failed write leaves the window in its
// current language.
void TfrmMain::cbxLanguagesCloseUp() {
    const std::u16string chosen = model_.comboText("cbxLanguages");
    // The creation sequence makes the accessor; a window without one still applies the choice.
    if (cfgManager) {
        cfgManager->OpenKey(kSettingsKey, true);
        // The key is closed on both ways out. The error is passed on after that, which also skips
        // SetLanguage below.
        try {
            cfgManager->WriteString(u"Language", chosen);
        } catch (...) {
            cfgManager->CloseKey();
            throw;
        }
        cfgManager->CloseKey();
    }
    SetLanguage(chosen);
}

void TfrmMain::cbxLanguagesExit() {
    // Leaving the box stores and applies its text again, even when the choice has not changed.
    cbxLanguagesCloseUp();
}

// Writes the texts now in use to the dump file beside the executable, under the sections and keys
// SetLanguage reads them from.
void TfrmMain::btnDumpLanguageClick() {
    PrivateProfile& profile = *platform_.privateProfile;
    const std::u16string file = dumpFilePath(platform_.app->exeName());
    auto write = [&](const char16_t* section, const std::u16string& key,
                     const std::u16string& value) {
        // The first write that fails ends the dump with an error; the entries before it have
        // already been handed to the profile.
        if (!profile.WriteString(file, section, key, value))
            throw AppError(u"Unable to write to " + file);
    };
    // Writes the captions as the model holds them at this moment, with the component's name as the
    // key.
    for (const auto& c : model_.components()) {
        if (takesLanguageText(textRole(c.kind), c.name))
            write(kFormSection, fromAscii(c.name), c.caption);
    }
    // These texts belong to no component, so they are written from the members SetLanguage filled.
    write(kMiscSection, u"CloseBalloonHintText", CloseBalloonHintText);
    write(kMiscSection, u"CloseBalloonHintTitle", CloseBalloonHintTitle);
    write(kMiscSection, u"CloseMsgBoxText", CloseMsgBoxText);
    write(kMiscSection, u"CloseMsgBoxTitle", CloseMsgBoxTitle);
    write(kMiscSection, u"AuthText", AuthText);
    write(kMiscSection, u"AuthTitle", AuthTitle);
}

} // namespace tb
