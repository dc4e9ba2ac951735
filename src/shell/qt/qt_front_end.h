// The Linux program's application object: Qt Widgets for the window and dialogs, the Qt
// event loop as the user-interface thread.
#pragma once

#include "localization/directory_search.h"
#include "localization/private_profile.h"
#include "messenger/broadcaster.h"
#include "shell/program_entry.h"
#include "shell/qt/qt_dialogs.h"
#include "shell/qt/qt_embedded_browser.h"
#include "shell/qt/qt_tray.h"
#include "shell/qt/qt_ui_thread.h"
#include "shell/window_host.h"
#include "spotify/jpeg_decoder.h"
#include "spotify/url_opener.h"

#include <memory>

class QApplication;

namespace tb {

class QtMainWindow;

class QtFrontEnd : public FrontEnd, public Application, public WindowHost {
public:
    QtFrontEnd(QApplication& app, bool echoDebugLines);
    ~QtFrontEnd() override;

    void initialize() override;
    bool trySetStyle(const std::u16string& name) override;
    void setTitle(const std::u16string& title) override;
    const Platform& platform() override { return platform_; }
    void attach(TfrmMain& form) override;
    void detach() override;
    int run() override;

    std::u16string title() const override { return title_; }
    std::u16string exeName() const override;
    void terminate() override;

    void show() override;
    void hide() override;
    bool visible() const override;
    void close() override;
    void postClose() override;

private:
    // Every close request, from the window manager, the program or the session: true when
    // the window may close.
    bool closeRequested();
    // Shows the window at start, then lets a close posted before it through.
    void showAtStart();
    void watchSessionEnd();

    QApplication& app_;
    bool echoDebugLines_;
    QtUiThread ui_;
    QtDialogs dialogs_;
    QtTray tray_;
    std::unique_ptr<Broadcaster> broadcaster_;
    std::unique_ptr<JpegDecoder> jpeg_;
    std::unique_ptr<UrlOpener> urlOpener_;
    QtEmbeddedBrowser embeddedBrowser_;
    std::unique_ptr<PrivateProfile> privateProfile_ = makePlatformPrivateProfile();
    std::unique_ptr<DirectorySearch> directorySearch_ = makePlatformDirectorySearch();
    std::unique_ptr<QtMainWindow> window_;
    TfrmMain* form_ = nullptr;
    bool quitting_ = false;
    bool saidNoTray_ = false;
    bool started_ = false;
    bool closePostedEarly_ = false;
    Platform platform_;
    std::u16string title_;
};

} // namespace tb
