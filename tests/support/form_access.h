// Read access to the window's private fields for tests.
#pragma once

#include "settings/registry.h"
#include "shell/frm_main.h"

#include <memory>

namespace tb {

struct TfrmMainAccess {
    static bool WillClose(const TfrmMain& f) { return f.WillClose; }
    static const std::u16string& NowPlayingText(const TfrmMain& f) { return f.NowPlayingText; }
    static const std::u16string& CloseBalloonHintText(const TfrmMain& f) {
        return f.CloseBalloonHintText;
    }
    static const std::u16string& CloseBalloonHintTitle(const TfrmMain& f) {
        return f.CloseBalloonHintTitle;
    }
    static const std::u16string& CloseMsgBoxText(const TfrmMain& f) { return f.CloseMsgBoxText; }
    static const std::u16string& CloseMsgBoxTitle(const TfrmMain& f) { return f.CloseMsgBoxTitle; }
    static const std::u16string& AuthText(const TfrmMain& f) { return f.AuthText; }
    static const std::u16string& AuthTitle(const TfrmMain& f) { return f.AuthTitle; }
    static const std::u16string& languageAtStart(const TfrmMain& f) { return f.languageAtStart_; }
    // The four texts of the tray and closing, as the language step would set them.
    static void setCloseTexts(TfrmMain& f, std::u16string balloonText, std::u16string balloonTitle,
                              std::u16string boxText, std::u16string boxTitle) {
        f.CloseBalloonHintText = std::move(balloonText);
        f.CloseBalloonHintTitle = std::move(balloonTitle);
        f.CloseMsgBoxText = std::move(boxText);
        f.CloseMsgBoxTitle = std::move(boxTitle);
    }
    static void setLanguageAtStart(TfrmMain& f, std::u16string name) {
        f.languageAtStart_ = std::move(name);
    }
    static void setCfgManager(TfrmMain& f, std::unique_ptr<Registry> r) {
        f.cfgManager = std::move(r);
    }
    static void StartLanguage(TfrmMain& f) { f.StartLanguage(); }
    static void setRespNowPlaying(TfrmMain& f, RestResponse r) { f.respNowPlaying = std::move(r); }
    static void setRespProfile(TfrmMain& f, RestResponse r) { f.respProfile = std::move(r); }
    // Sends what waits for the messenger line's interval now, and ends the interval: the next
    // message goes out at once, as after a quiet quarter second.
    static void flushLine(TfrmMain& f) { f.lineCoalescer_->flush(); }
    // A value of the program's settings key as text; empty when it is not there.
    static std::u16string settingString(TfrmMain& f, const std::u16string& name) {
        if (!f.cfgManager)
            return {};
        OpenedKey settings(*f.cfgManager, kSettingsKey);
        return f.cfgManager->ValueExists(name) ? f.cfgManager->ReadString(name) : u"";
    }
};

} // namespace tb
