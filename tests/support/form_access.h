// Read access to the window's private fields for tests.
#pragma once

#include "settings/registry.h"
#include "shell/frm_main.h"

#include <memory>

namespace tb {

struct TfrmMainAccess {
    static bool WillClose(const TfrmMain& f) { return f.WillClose; }
    static const std::u16string& NowPlayingText(const TfrmMain& f) { return f.NowPlayingText; }
    static const std::u16string& CloseBalloonHintText(const TfrmMain& f) { return f.CloseBalloonHintText; }
    static const std::u16string& CloseBalloonHintTitle(const TfrmMain& f) { return f.CloseBalloonHintTitle; }
    static const std::u16string& CloseMsgBoxText(const TfrmMain& f) { return f.CloseMsgBoxText; }
    static const std::u16string& CloseMsgBoxTitle(const TfrmMain& f) { return f.CloseMsgBoxTitle; }
    static const std::u16string& AuthText(const TfrmMain& f) { return f.AuthText; }
    static const std::u16string& AuthTitle(const TfrmMain& f) { return f.AuthTitle; }
    static void setLanguageAtStart(TfrmMain& f, std::u16string name) {
        f.languageAtStart_ = std::move(name);
    }
    static void setCfgManager(TfrmMain& f, std::unique_ptr<Registry> r) {
        f.cfgManager = std::move(r);
    }
    static void StartLanguage(TfrmMain& f) { f.StartLanguage(); }
};

} // namespace tb
