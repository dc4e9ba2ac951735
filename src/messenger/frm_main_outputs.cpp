// The line's outputs on the Settings page: its own format, the text file and the cover for
// streaming software; and the Profile page's note where the line goes nowhere else.
#include "common/app_error.h"
#include "messenger/broadcaster.h"
#include "messenger/now_playing_format.h"
#include "messenger/output_path.h"
#include "settings/registry.h"
#include "shell/dialogs.h"
#include "shell/frm_main.h"
#include "shell/tray.h"

namespace tb {

namespace {
constexpr char16_t kNowPlayingFormat[] = u"NowPlayingFormat";
constexpr char16_t kNowPlayingFile[] = u"NowPlayingFile";
constexpr char16_t kCoverFile[] = u"CoverFile";

std::u16string withArgument(std::u16string text, const std::u16string& argument) {
    if (const auto at = text.find(u"%1"); at != std::u16string::npos)
        text.replace(at, 2, argument);
    return text;
}
} // namespace

void TfrmMain::LoadOutputSettings() {
    Registry& reg = *cfgManager;
    // Written only when the user sets them; a value of another type counts as none.
    auto read = [&](const char16_t* name) {
        try {
            return reg.ValueExists(name) ? reg.ReadString(name) : std::u16string();
        } catch (const std::exception&) {
            return std::u16string();
        }
    };
    std::u16string format = read(kNowPlayingFormat);
    if (!format.empty() && !validNowPlayingFormat(format)) {
        DebugLine(u"The stored Now Playing format is not one the messenger takes: using " +
                  std::u16string(kDefaultNowPlayingFormat));
        refusedStoredFormat_ = format;
        format.clear();
    }
    nowPlayingFormat_ = format.empty() ? std::u16string(kDefaultNowPlayingFormat) : format;
    model_.setText("edtNowPlayingFormat", nowPlayingFormat_);
    nowPlayingFile_.setFormat(nowPlayingFormat_);
    // Stored as typed; a path edited by hand into a relative one writes nothing.
    auto usable = [&](const char16_t* name, const std::u16string& typed) {
        const auto path = expandOutputPath(typed);
        if (!path)
            DebugLine(u"The stored " + std::u16string(name) +
                      u" is not a full path: nothing is written there");
        return path.value_or(u"");
    };
    model_.setText("edtNowPlayingFile", read(kNowPlayingFile));
    nowPlayingFile_.setPath(usable(kNowPlayingFile, model_.get("edtNowPlayingFile").text));
    model_.setText("edtCoverFile", read(kCoverFile));
    coverFile_.setPath(usable(kCoverFile, model_.get("edtCoverFile").text));
    ShowFormatPreview();
    ShowOutputNote();
}

void TfrmMain::StoreOutputSetting(const char16_t* name, const std::u16string& value) {
    OpenedKey settings(*cfgManager, kSettingsKey);
    cfgManager->WriteString(name, value);
}

void TfrmMain::edtNowPlayingFormatExit() {
    refusedStoredFormat_.clear();
    const std::u16string typed = model_.get("edtNowPlayingFormat").text;
    const std::u16string before = nowPlayingFormat_;
    // An emptied field goes back to the usual format.
    if (typed.empty()) {
        {
            OpenedKey settings(*cfgManager, kSettingsKey);
            cfgManager->DeleteValue(kNowPlayingFormat);
        }
        nowPlayingFormat_ = std::u16string(kDefaultNowPlayingFormat);
        model_.setText("edtNowPlayingFormat", nowPlayingFormat_);
    } else {
        if (!validNowPlayingFormat(typed)) {
            // As a refused Client ID: the one in use stays, and the field says so again.
            model_.setText("edtNowPlayingFormat", nowPlayingFormat_);
            throw AppError(outputTexts_.FormatRefused);
        }
        StoreOutputSetting(kNowPlayingFormat, typed);
        nowPlayingFormat_ = typed;
    }
    nowPlayingFile_.setFormat(nowPlayingFormat_);
    // What plays is shown in the new format at once, not only from the next change on.
    if (nowPlayingFormat_ != before && lastLine_.shown)
        DeliverLine(lastLine_);
    else
        ShowFormatPreview();
}

std::u16string TfrmMain::OutputPathTyped(const char* field, const char16_t* name) {
    const std::u16string typed = model_.get(field).text;
    const auto path = expandOutputPath(typed);
    if (!path) {
        // As a refused format: the path in use stays, and the field says so again.
        model_.setText(field, StoredOutputPath(name));
        throw AppError(outputTexts_.RelativePath);
    }
    StoreOutputSetting(name, typed);
    return *path;
}

void TfrmMain::edtNowPlayingFileExit() {
    nowPlayingFile_.setPath(OutputPathTyped("edtNowPlayingFile", kNowPlayingFile));
    ShowOutputNote();
}

void TfrmMain::edtCoverFileExit() {
    coverFile_.setPath(OutputPathTyped("edtCoverFile", kCoverFile));
}

std::u16string TfrmMain::StoredOutputPath(const char16_t* name) {
    OpenedKey settings(*cfgManager, kSettingsKey);
    try {
        return cfgManager->ValueExists(name) ? cfgManager->ReadString(name) : std::u16string();
    } catch (const std::exception&) {
        return {};
    }
}

std::u16string TfrmMain::ChooseOutputFile(const char* field, const std::u16string& caption,
                                          const std::u16string& filter,
                                          const std::u16string& extension,
                                          const std::u16string& fileName) {
    // The dialog starts at the file in use, else in the home folder: the working folder of a
    // program started from the desktop is nobody's choice.
    const auto current = expandOutputPath(model_.get(field).text);
    std::u16string path =
        current && !current->empty() ? *current : inFolder(userHomeFolder(), fileName);
    if (!platform_.dialogs->chooseSaveFile(caption, filter, extension, path))
        return {};
    return path;
}

void TfrmMain::btnChooseNowPlayingFileClick() {
    const std::u16string path =
        ChooseOutputFile("edtNowPlayingFile", outputTexts_.ChooseTextFile,
                         outputTexts_.TextFilesFilter, u"txt", u"now-playing.txt");
    if (path.empty())
        return;
    model_.setText("edtNowPlayingFile", path);
    edtNowPlayingFileExit();
}

void TfrmMain::btnChooseCoverFileClick() {
    const std::u16string path = ChooseOutputFile("edtCoverFile", outputTexts_.ChooseCoverFile,
                                                 outputTexts_.PicturesFilter, u"jpg", u"cover.jpg");
    if (path.empty())
        return;
    model_.setText("edtCoverFile", path);
    edtCoverFileExit();
}

void TfrmMain::ShowOutputTexts() {
    if (!model_.contains("edtNowPlayingFormat"))
        return;
    model_.setCaption("edtNowPlayingFormat", outputTexts_.FormatLabel);
    model_.setCaption("lblNowPlayingFile", outputTexts_.TextFileLabel);
    model_.setCaption("lblCoverFile", outputTexts_.CoverFileLabel);
    model_.setCaption("lblOutputNote", outputTexts_.ShownHereOnly);
    ShowFormatPreview();
}

void TfrmMain::ShowFormatPreview() {
    if (!model_.contains("lblFormatPreview"))
        return;
    // What plays, or a track of our choosing while nothing does.
    const NowPlayingLine& line = lastLine_;
    const std::u16string shown =
        line.shown ? applyNowPlayingFormat(nowPlayingFormat_, line.artists, line.title, line.album)
                   : applyNowPlayingFormat(nowPlayingFormat_, u"Nina Simone", u"Feeling Good",
                                           u"I Put a Spell on You");
    // A format edited by hand and refused at start would otherwise be lost without a word.
    if (!refusedStoredFormat_.empty()) {
        model_.setCaption("lblFormatPreview",
                          withArgument(outputTexts_.StoredFormatRefused,
                                       u"\u201C" + refusedStoredFormat_.substr(0, 80) + u"\u201D"));
        return;
    }
    model_.setCaption("lblFormatPreview", withArgument(outputTexts_.Preview, shown));
}

void TfrmMain::ShowOutputNote() {
    if (!model_.contains("lblOutputNote"))
        return;
    model_.setVisible("lblOutputNote",
                      !platform_.broadcaster->reachesMessenger() && !nowPlayingFile_.active());
}

void TfrmMain::OutputProblem(const std::u16string& path, const std::u16string& why) {
    // Once for the path, not at every track: a debug line and a balloon, never a box.
    DebugLine(u"Cannot write " + path + u": " + why);
    Tray& tray = *platform_.tray;
    tray.setBalloonHint(withArgument(outputTexts_.CannotWrite, path));
    tray.setBalloonTitle(outputTexts_.CannotWriteTitle);
    tray.setBalloonTimeout(10);
    tray.setBalloonFlags(BalloonIcon::Warning);
    tray.showBalloonHint();
}

} // namespace tb
