// The program's one window. Its handlers and published methods are defined in the folder
// of the subsystem that owns them; this class holds the state they share.
#pragma once

#include "shell/form_model.h"
#include "shell/platform.h"
#include "shell/ui_thread.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class Registry;

// Events a front end forwards to the window's handlers.
enum class UiEvent { Click, Exit, CloseUp };

class TfrmMain {
public:
    TfrmMain(const Platform& platform, bool debugMode);
    ~TfrmMain();
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    FormModel& model() { return model_; }
    const FormModel& model() const { return model_; }
    bool debugMode() const { return debugMode_; }

    // The creation sequence; an error in a step is reported and skips the steps after it.
    void FormCreate();

    // Runs the handler of the component's event; false when the design gives it none.
    bool raise(std::string_view component, UiEvent event);

    // Appends a line to the debug log in debug mode; does nothing otherwise.
    // User-interface thread only: other threads hand their lines over.
    void DebugLine(std::u16string line);

    // The standard error report: the message, with a full stop added when its last
    // character sorts above one, under the application title.
    void ReportError(const std::u16string& message);

    Timer& UpdateTimer() { return *updateTimer_; }

    // Messenger Now Playing.
    void SetMSNPSM(const std::u16string& Artista, const std::u16string& Album,
                   const std::u16string& Titulo, bool clear);
    void SetMSNPSMEx(const std::u16string& Mode, const std::u16string& Param1,
                     const std::u16string& Param2, const std::u16string& Param3);

    // Debug page tools.
    void btnStartTimerClick();
    void btnStopTimerClick();
    void btnClearNPClick();
    void btnCustomNPClick();
    void Button1Click();

    // Currently-playing poll.
    void UpdateTimerTimer();

    // Language files.
    void SetLanguage(const std::u16string& languageFile);
    void ListFileDir(const std::u16string& Path, std::vector<std::u16string>& FileList);
    void cbxLanguagesCloseUp();
    void cbxLanguagesExit();
    void btnDumpLanguageClick();

private:
    // Blocks of the creation sequence owned by other subsystems.
    void CreateConfigManager();
    void LoadSettings();
    void StartLanguage();
    void StartAuthorization();

    void FormCreateSteps();

    Platform platform_;
    FormModel model_;
    const bool debugMode_;
    std::unique_ptr<Timer> updateTimer_;

    // The language name the settings load read, for the language step after it.
    std::u16string languageAtStart_;

    // The window's private fields, in declaration order.
    bool WillClose = false;
    std::unique_ptr<Registry> cfgManager;
    std::u16string CloseBalloonHintText;
    std::u16string CloseBalloonHintTitle;
    std::u16string CloseMsgBoxText;
    std::u16string CloseMsgBoxTitle;
    std::u16string AuthText;
    std::u16string AuthTitle;
    std::u16string NowPlayingText;

    friend struct TfrmMainAccess; // tests read the private fields through it
};

} // namespace tb
