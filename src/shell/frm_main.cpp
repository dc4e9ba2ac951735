/*
 * Sets up the main window's logic, starts it, routes its events and takes it down. The constructor
 * joins the model, the platform's services and the outputs of the now-playing line; FormCreate()
 * then runs the start-up steps, and raise() turns an event of a named control into a handler call.
 * Errors from both end up in ReportError(), so neither a failed start-up step nor a failed handler
 * ends the program. The destructor first cuts off callbacks that could still arrive, then sends
 * out the last line.
 */
#include "shell/frm_main.h"

#include "common/app_error.h"
#include "messenger/broadcaster.h"
#include "settings/registry.h"
#include "shell/dialogs.h"
#include "shell/main_form_design.h"
#include "shell/platform_services.h"
#include "shell/window_host.h"
#include "spotify/local_player/local_player.h"
#include "spotify/resume_watch.h"
#include "spotify/sign_in/authorization_request.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/sign_in/secret_keeper.h"
#include "spotify/transport/redirect_listener.h"
#include "spotify/web_api/oauth2_authenticator.h"

namespace tb {

// Members are initialised in the order the class declares them, not in the order written here.
// platform_ and OAuth2Authenticator1 must therefore be declared before the members built from
// them, such as RESTClient1. Many callbacks capture this, so they must not run once the window is
// gone.
TfrmMain::TfrmMain(const Platform& platform, bool debugMode)
    : platform_(completePlatform(platform)), model_(mainFormDesign()), debugMode_(debugMode),
      updateTimer_(platform_.ui->createTimer([this] { UpdateTimerTimer(); })),
      OAuth2Authenticator1(std::make_shared<OAuth2Authenticator>()),
      RESTClient1(std::make_shared<RestClient>(platform_.http, OAuth2Authenticator1,
                                               platform_.spotify->webApiBase,
                                               platform_.spotify->timeouts)),
      IdHTTP1(platform_.http), clientId_(platform_.spotify->clientId),
      messengerLine_([this](const NowPlayingLine& line) { SendLineToMessenger(line); },
                     [this] { ClearMessengerAtEnd(); }),
      nowPlayingFile_([this](const auto& path, const auto& why) { OutputProblem(path, why); }),
      coverCalls_(std::make_shared<LateCallGate>(*platform_.ui)),
      coverFile_([this](const std::u16string& url,
                        CoverOutput::Done done) { FetchCover(url, std::move(done)); },
                 [this](const auto& path, const auto& why) { OutputProblem(path, why); },
                 [this](std::u16string line) { DebugLine(std::move(line)); }),
      NowPlayingText(u"Now Playing") {
    // All three outputs are registered before the coalescer that delivers to them exists.
    lineOutputs_.add(messengerLine_);
    lineOutputs_.add(nowPlayingFile_);
    lineOutputs_.add(coverFile_);
    // Without a secret store secrets_ stays null, so code that uses it has to test for that.
    if (platform_.secrets)
        secrets_ = std::make_unique<SecretKeeper>(platform_.secrets, *platform_.ui);
    // Lines reach the outputs through this callback, also when the destructor flushes it, so
    // lineEnded_ holds back a pending line there as well.
    lineCoalescer_ = std::make_unique<LineCoalescer<NowPlayingLine>>(
        *platform_.ui, [this](const NowPlayingLine& line) {
            // Nothing is set again once the line was cleared for the end of the program.
            if (!lineEnded_)
                lineOutputs_.deliver(line);
        });
    CreateTrayIcon();
    WatchForReceivers();
    if (platform_.watchResume)
        resumeWatch_ = platform_.watchResume([this] { SleepEnded(); });
}

// The order matters: the gates close and the resume watch and the player stop before the flush, so
// that nothing new comes in while the last line goes out. lateCalls_ and localPlayer_ are tested
// because the window can go without either having been made.
TfrmMain::~TfrmMain() {
    if (lateCalls_)
        lateCalls_->close();
    coverCalls_->close();
    resumeWatch_.reset();
    // No state of the player may reach a window that is going.
    if (localPlayer_)
        localPlayer_->stop();
    // The last state of the line goes out now rather than never.
    lineCoalescer_->flush();
    // The messenger windows may be served from another thread: it reaches them before the
    // window goes. Nobody reads the debug log any more to see a window that did not answer.
    platform_.broadcaster->finish();
    RemoveTrayIcon();
}

// creating_ is true just while the steps run, and is reset after a reported error too. An error
// skips the steps after it: if LoadSettings() throws, neither StartLanguage() nor
// StartAuthorization() runs, yet the window stays.
void TfrmMain::FormCreate() {
    creating_ = true;
    try {
        FormCreateSteps();
    } catch (const AppError& e) {
        // The message is UTF-16 already, whereas what() below has to be converted from UTF-8.
        ReportError(e.message());
    } catch (const std::exception& e) {
        ReportError(fromUtf8(e.what()));
    }
    creating_ = false;
}

void TfrmMain::FormCreateSteps() {
    // Comes before the first DebugLine() and takes everything on the page with it. Later code must
    // expect memDebug to be missing.
    if (!debugMode_)
        model_.remove("tabDebug");
    DebugLine(u"Initialization");
    WillClose = false;
    CreateConfigManager();
    DebugLine(u"Loading Config");
    LoadSettings();
    StartLanguage();
    StartAuthorization();
}

// May be called at any time: outside debug mode, or once the memo is gone, the line is dropped.
void TfrmMain::DebugLine(std::u16string line) {
    if (!debugMode_ || !model_.contains("memDebug"))
        return;
    // The echo comes first, because the line is moved into the model below and is empty or
    // unspecified afterwards.
    if (platform_.debugEcho)
        platform_.debugEcho(line);
    model_.appendLine("memDebug", std::move(line));
}

// A full stop is added when the last character sorts after it: "Disk full" becomes "Disk full.",
// while a text ending in "." or "!" stays as it is. An empty message is shown without one.
void TfrmMain::ReportError(const std::u16string& message) {
    std::u16string text = message;
    if (!text.empty() && text.back() > u'.')
        text.push_back(u'.');
    platform_.dialogs->errorReport(text, platform_.app->title());
}

// Tells whether a handler was found, not whether it succeeded: an error is reported and the result
// is still true.
bool TfrmMain::raise(std::string_view component, UiEvent event) {
    struct Route {
        std::string_view component;
        UiEvent event;
        void (TfrmMain::*handler)();
    };
    // Each row pairs a control and an event with a handler. A control may have several rows, and a
    // handler may serve several controls, as btnSignOutClick does. An event without a row is
    // ignored, so a new control needs one here.
    static constexpr Route kRoutes[] = {
        {"btnStartTimer", UiEvent::Click, &TfrmMain::btnStartTimerClick},
        {"btnStopTimer", UiEvent::Click, &TfrmMain::btnStopTimerClick},
        {"btnClearNP", UiEvent::Click, &TfrmMain::btnClearNPClick},
        {"btnCustomNP", UiEvent::Click, &TfrmMain::btnCustomNPClick},
        {"Button1", UiEvent::Click, &TfrmMain::Button1Click},
        {"edtPoolInterval", UiEvent::Exit, &TfrmMain::edtPoolIntervalExit},
        {"chkAutoStart", UiEvent::Exit, &TfrmMain::chkAutoStartExit},
        {"chkExternalAuth", UiEvent::Exit, &TfrmMain::chkExternalAuthExit},
        {"chkStartMinimized", UiEvent::Exit, &TfrmMain::chkStartMinimizedExit},
        {"chkShowBalloonHint", UiEvent::Exit, &TfrmMain::chkShowBalloonHintExit},
        {"edtNowPlayingFormat", UiEvent::Exit, &TfrmMain::edtNowPlayingFormatExit},
        {"edtNowPlayingFile", UiEvent::Exit, &TfrmMain::edtNowPlayingFileExit},
        {"edtCoverFile", UiEvent::Exit, &TfrmMain::edtCoverFileExit},
        {"btnChooseNowPlayingFile", UiEvent::Click, &TfrmMain::btnChooseNowPlayingFileClick},
        {"btnChooseCoverFile", UiEvent::Click, &TfrmMain::btnChooseCoverFileClick},
        {"cbxLanguages", UiEvent::CloseUp, &TfrmMain::cbxLanguagesCloseUp},
        {"cbxLanguages", UiEvent::Exit, &TfrmMain::cbxLanguagesExit},
        {"btnDumpLanguage", UiEvent::Click, &TfrmMain::btnDumpLanguageClick},
        {"btnSignIn", UiEvent::Click, &TfrmMain::btnSignInClick},
        {"edtClientId", UiEvent::Enter, &TfrmMain::btnSignInClick},
        {"btnSignOut", UiEvent::Click, &TfrmMain::btnSignOutClick},
        {"btnSettingsSignOut", UiEvent::Click, &TfrmMain::btnSignOutClick},
        {"edtSettingsClientId", UiEvent::Exit, &TfrmMain::edtSettingsClientIdExit},
        {"btnUseLocalPlayer", UiEvent::Click, &TfrmMain::btnUseLocalPlayerClick},
        {"cbxSource", UiEvent::CloseUp, &TfrmMain::cbxSourceCloseUp},
        {"cbxSource", UiEvent::Exit, &TfrmMain::cbxSourceCloseUp},
    };
    // A removed component's events stop here, even though its rows remain in the table.
    if (!model_.contains(component))
        return false;
    for (const auto& route : kRoutes) {
        if (route.component != component || route.event != event)
            continue;
        // An error that leaves a handler is reported and the program goes on.
        try {
            (this->*route.handler)();
        } catch (const AppError& e) {
            ReportError(e.message());
        } catch (const std::exception& e) {
            ReportError(fromUtf8(e.what()));
        }
        return true;
    }
    return false;
}

} // namespace tb
