// The Linux program's application object: Qt Widgets for the window and dialogs, the Qt
// event loop as the user-interface thread.
#pragma once

#include "shell/close_requests.h"
#include "shell/headless_dialogs.h"
#include "shell/platform_services.h"
#include "shell/program_entry.h"
#include "shell/qt/qt_dialogs.h"
#include "shell/qt/qt_embedded_browser.h"
#include "shell/qt/qt_translation.h"
#include "shell/qt/qt_tray.h"
#include "shell/qt/qt_ui_thread.h"
#include "shell/window_host.h"

#include <memory>

class QApplication;

namespace tb {

class QtMainWindow;
class QtEndSignals;

class QtFrontEnd : public FrontEnd, public Application, public WindowHost {
public:
    // Without a display (headless) no box is opened: nobody could see or close it, and
    // reports go to standard error instead.
    QtFrontEnd(QApplication& app, bool echoDebugLines, bool headless = false);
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
    void setInterfaceLanguage(const std::u16string& languageFile) override;

    void show() override;
    void hide() override;
    bool visible() const override;
    void close() override;
    void postClose() override;

private:
    void showAtStart();
    void watchSessionEnd();

    QApplication& app_;
    QtUiThread ui_;
    QtDialogs dialogs_;
    HeadlessDialogs headlessDialogs_;
    QtTray tray_;
    QtEmbeddedBrowser embeddedBrowser_;
    SystemServices system_;
    std::unique_ptr<QtMainWindow> window_;
    CloseRequests closing_;
    bool saidNoTray_ = false;
    Platform platform_;
    bool headless_;
    std::u16string title_;
    TfrmMain* form_ = nullptr;
    std::unique_ptr<QtEndSignals> endSignals_;
    QtBaseTranslation qtTexts_;
};

} // namespace tb
