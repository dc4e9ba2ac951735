// The tray icon and the close decision: closing the window hides it to the tray; only Quit,
// answered Yes, ends the program.
#include "shell/dialogs.h"
#include "shell/frm_main.h"
#include "shell/tray.h"
#include "shell/window_host.h"

#include <cstddef>
#include <utility>

namespace tb {

namespace {

// What the notification area takes, in UTF-16 code units, terminator not counted.
constexpr std::size_t kToolTipMax = 127;
constexpr std::size_t kBalloonTextMax = 255;
constexpr std::size_t kBalloonTitleMax = 63;
constexpr int kBalloonTimeout = 10;

constexpr char kProgramIcon[] = "icon";

// Cut to at most `max` code units; a surrogate pair the cut would split goes whole, so the
// shell is never handed half a character.
std::u16string cutTo(const std::u16string& text, std::size_t max) {
    if (text.size() <= max)
        return text;
    std::size_t end = max;
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    return text.substr(0, end);
}

} // namespace

void TfrmMain::SetBalloon(const std::u16string& text, const std::u16string& title, int timeout,
                          BalloonIcon icon) {
    Tray& tray = *platform_.tray;
    tray.setBalloonHint(cutTo(text, kBalloonTextMax));
    tray.setBalloonTitle(cutTo(title, kBalloonTitleMax));
    tray.setBalloonTimeout(timeout);
    tray.setBalloonFlags(icon);
}

void TfrmMain::CreateTrayIcon() {
    Tray& tray = *platform_.tray;
    tray.setIcon(kProgramIcon);
    tray.setToolTip(cutTo(platform_.app->title(), kToolTipMax));
    tray.setHeadingCaption(u"Tunebeacon");
    tray.setShowCaption(u"Show");
    tray.setQuitCaption(u"Quit");
    tray.setQuitShortcutText(u"Alt+F4");
    tray.setHandlers({[this] { Show1Click(); }, [this] { Quit1Click(); },
                      [this] { TrayIcon1DblClick(); }, [this] { BalloonClicked(); }});
    tray.setVisible(true);
}

void TfrmMain::ShowToolTip(const std::u16string& doing) {
    const std::u16string title = platform_.app->title();
    platform_.tray->setToolTip(cutTo(doing.empty() ? title : title + u"\n" + doing, kToolTipMax));
}

void TfrmMain::RemoveTrayIcon() {
    Tray& tray = *platform_.tray;
    tray.setVisible(false);
    tray.setHandlers({});
}

bool TfrmMain::FormCloseQuery() {
    if (WillClose) {
        if (!platform_.dialogs->askYesNo(CloseMsgBoxText, CloseMsgBoxTitle))
            return false;
        ClearLineAtEnd();
        return true;
    }
    // A start to the tray gives way when the user must act on the Authenticate page.
    const bool startToTray = std::exchange(startToTray_, false);
    if (startToTray && userMustAct_)
        return false;
    sessionBalloon_ = false;

    platform_.window->hide();
    SetBalloon(CloseBalloonHintText, CloseBalloonHintTitle, kBalloonTimeout, BalloonIcon::Info);
    // The check box as it stands now decides, not the stored setting.
    if (model_.get("chkShowBalloonHint").checked)
        platform_.tray->showBalloonHint();
    return false;
}

void TfrmMain::Show1Click() {
    ShowFromTray();
}

void TfrmMain::ShowForAnotherStart() {
    DebugLine(u"Started again: showing the window of the copy that runs");
    platform_.window->show();
}

void TfrmMain::TrayIcon1DblClick() {
    ShowFromTray();
}

void TfrmMain::ShowFromTray() {
    const bool hidden = !platform_.window->visible();
    platform_.window->show();
    // The line may be as old as the long wait of a window nobody saw: ask at once.
    if (hidden)
        WindowShown();
}

void TfrmMain::BalloonClicked() {
    // The balloon that told of the session's end leads to where the user signs in again.
    if (!std::exchange(sessionBalloon_, false))
        return;
    ShowFromTray();
    model_.setActivePage(0);
}

void TfrmMain::ShowWhereUserMustAct() {
    userMustAct_ = true;
    model_.setActivePage(0);
    // At start the window is shown anyway and the start to the tray gives way.
    if (!startToTray_ && !creating_)
        ShowFromTray();
}

void TfrmMain::Quit1Click() {
    WillClose = true;
    platform_.window->close();
}

} // namespace tb
