// The program's one window. Its handlers and published methods are defined in the folder
// of the subsystem that owns them; this class holds the state they share.
#pragma once

#include "common/late_call_gate.h"
#include "common/ui_thread.h"
#include "messenger/file_outputs.h"
#include "messenger/line_coalescer.h"
#include "messenger/now_playing_payload.h"
#include "messenger/output_texts.h"
#include "shell/form_model.h"
#include "shell/platform.h"
#include "shell/tray.h"
#include "spotify/sign_in/sign_in_help.h"
#include "spotify/source_choice.h"
#include "spotify/web_api/picture_client.h"
#include "spotify/web_api/poll_backoff.h"
#include "spotify/web_api/poll_pace.h"
#include "spotify/web_api/refusal.h"
#include "spotify/web_api/rest_client.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class Registry;
class OAuth2Authenticator;
class RestClient;
class RedirectListener;
class SecretKeeper;
class LocalPlayer;
class ResumeWatch;
struct LocalPlayerState;
struct AuthorizationSettings;
enum class RefreshOutcome;

// Events a front end forwards to the window's handlers.
enum class UiEvent { Click, Exit, CloseUp, Enter };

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
    // The program ends (Quit answered Yes, the session's end, a signal to end): the line that
    // the program set is cleared at once, and the text file emptied. Runs once; later calls
    // do nothing.
    void ClearLineAtEnd();
    // Whether the line also goes to a text file for streaming software.
    bool NowPlayingFileWritten() const { return nowPlayingFile_.active(); }
    // Hands the block on to every messenger window; the windows that did not answer are
    // named in the debug log, by this call or a later one once the sends are done.
    void BroadcastNowPlaying(const NowPlayingPayload& payload);
    // How often the program looks for messenger windows that appeared since the last message.
    static constexpr std::uint32_t kReceiverLookMs = 1900;

    // Debug page tools.
    void btnStartTimerClick();
    void btnStopTimerClick();
    void btnClearNPClick();
    void btnCustomNPClick();
    void Button1Click();

    // Currently-playing poll.
    void UpdateTimerTimer();
    void UpdateCurrentSong();

    // Profile: the request, and its completion.
    void RequestProfile();
    void GetProfileData();
    bool nowPlayingPending() const { return NowPlayingPending; }

    // The Authenticate page's sign-in panel.
    void btnSignInClick();
    void btnSignOutClick();
    void edtSettingsClientIdExit();
    void btnUseLocalPlayerClick();
    // Settings page: the source of what plays; takes effect at once.
    void cbxSourceCloseUp();

    // Settings page: each stores its control's value when the focus leaves it.
    void edtPoolIntervalExit();
    void chkAutoStartExit();
    void chkExternalAuthExit();
    void chkStartMinimizedExit();
    void chkShowBalloonHintExit();
    // Settings page: the line's own format and the files for streaming software.
    void edtNowPlayingFormatExit();
    void edtNowPlayingFileExit();
    void edtCoverFileExit();
    void btnChooseNowPlayingFileClick();
    void btnChooseCoverFileClick();

    // Tray icon and closing. FormCloseQuery answers every close request: true when the
    // window may close, which ends the program.
    bool FormCloseQuery();
    void Show1Click();
    // The program was started again: that copy ends, and this one shows its window.
    void ShowForAnotherStart();
    void TrayIcon1DblClick();
    void BalloonClicked();
    void Quit1Click();
    // The computer woke from sleep: what plays may have changed meanwhile.
    void SleepEnded();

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
    // The texts the poll, the profile and the About page show, from the language's section
    // "Misc".
    void ApplyPlainTexts(const std::u16string& file);
    void StartAuthorization();

    // The tray icon lives from the window's creation to its destruction.
    void CreateTrayIcon();
    // The balloon's text and title cut to what the notification area takes, its time and icon.
    void SetBalloon(const std::u16string& text, const std::u16string& title, int timeout,
                    BalloonIcon icon);
    void RemoveTrayIcon();
    void ShowFromTray();
    // The window came into sight; the line should be fresh.
    void WindowShown();
    // The program cannot go on without the user (no Client ID and no player here to follow, a
    // sign-in that expired): the window shows the Authenticate page, whatever the start says.
    void ShowWhereUserMustAct();
    // The tooltip: the application's title, and below it what the program is doing.
    void ShowToolTip(const std::u16string& doing);

    void FormCreateSteps();
    // The Now Playing group and the messenger line when nothing, or nothing known, plays.
    // `clearLine` false: the outputs are known to be clear already.
    void ShowNoSong(bool clearLine = true);
    // The Now Playing group's caption in the current language, with the mark of what the line
    // shows now (none before the first state).
    void ShowNowPlayingCaption();
    // After an answer that asks the poll to hold back: no request starts before `wait` is over.
    // Returns how long the hold-back lasts.
    std::chrono::milliseconds HoldPollBack(std::chrono::milliseconds wait);
    // A request starts now: the next may not start before the shortest wait is over.
    void CloseRequestGate();
    // Stops the redirect listener if it still runs; true when it did.
    bool DeactivateRedirectListener();

    // Sign-in. The redirect handler runs on a connection thread of the listener and does
    // everything to the window through hand-overs to the user-interface thread.
    // What the handler needs, shared with its threads so that none of it goes away under a
    // connection that is still running when the window is destroyed.
    struct RedirectContext;
    static std::optional<std::u16string>
    IdHTTPServer1CommandGet(const std::shared_ptr<RedirectContext>& context,
                            const std::vector<std::u16string>& params);
    void AfterTokenExchange(std::u16string& page);
    void AfterRefusedExchange(std::u16string& page);
    // The browser came back without a code: the user cancelled, or Spotify refused the request.
    void AfterSignInError(const std::u16string& error, std::u16string& page);
    // The system browser could not be started for the sign-in with this state.
    void BrowserNotStarted(const std::u16string& state, const std::u16string& why);
    // What the Authenticate page says in place of the browser, in the current language.
    enum class AuthPageNote { None, SignInHelp, ExternalBrowser, BrowserNotPrepared };
    void ShowAuthPageNote();
    // Starts a refresh on a worker when the token is about to run out, or has been refused.
    void RefreshTokenIfDue(bool refused);
    void AfterRefresh(RefreshOutcome outcome);
    std::chrono::system_clock::time_point now() const;

    // The session: signed in from the browser, or from the refresh token kept in the
    // platform's secret store at an earlier start.
    enum class Session {
        None,      // no sign-in has begun
        Resuming,  // renewing the stored refresh token, no browser involved
        Waiting,   // the listener waits for the browser's redirect
        SignedIn,  // polling; the token may be renewed
        Ended,     // the token can no longer be renewed
        SignedOut, // the user signed out
    };
    // What the panel's status line says.
    enum class AuthStatus {
        None,
        NotAClientId,
        EmptyClientId,
        SignInFailed,
        SignInCancelled,
        BrowserNotStarted,
        SignedIn,
        SignedOut,
        SessionEnded,
        SessionExpired,
        StoredSessionExpired,
        NoSignInNeeded,
        Refused, // Spotify refused the requests for a reason the user must mend
    };
    // The listener, the authenticator's settings and the browser: an interactive sign-in.
    void BeginSignIn();
    void ResumeStoredSession();
    void AfterStoredToken(std::optional<std::string> token, const std::u16string& problem);
    void AfterStoredSessionRenewal(RefreshOutcome outcome, const std::string& refreshToken,
                                   const std::string& refusedToken);
    // Polling stops and the page asks for a new sign-in.
    void EndSession(AuthStatus why);
    // A 403 that names its cause: no later request would fare better.
    void RefusedBySpotify(const Refusal& refusal);
    // Keeps the time of a sign-in made in the browser with the stored session; reads it back.
    void NoteSignInTime(std::optional<std::chrono::system_clock::time_point> at);
    void ReadSignInTime();
    // From a week before Spotify ends the sign-in, the page says when, and a balloon once.
    std::u16string SignInEndNotice();
    bool SignInEndDue() const;
    // A 401 that no renewal can mend: none is possible, or the last one did not help.
    bool SessionCannotBeMended() const;
    void KeepRefreshToken(const std::string& token);
    // Notes in the settings whether a sign-in is kept, for the next start's choice of browser.
    void NoteSignInKept(bool kept);
    void ForgetRefreshToken();
    void ForgetRefusedToken(const std::string& token);
    void SecretStoreProblem(const std::u16string& problem);
    // Shows the parts of the panel that apply now, in the current language.
    void ShowSignInPanel();
    // Stores a Client ID typed on `page` when it differs from the one in use, and uses it from
    // now on; both pages' fields show it.
    void UseClientId(const std::u16string& id, std::u16string_view page);
    // The Profile page without a signed-in user: its heading and the placeholder picture.
    void ShowNotSignedIn();
    // The Profile page's heading while no user's name is shown: "Spotify on this computer"
    // while the player here makes the line, else "Not Authenticated". `noUser`: the user's
    // name is gone (signed out, the session ended).
    void ShowProfileHeading(bool noUser = false);
    // No Client ID, and no player on this computer to follow meanwhile.
    bool NothingToFollowWithoutClientId() const;
    void ClearAuthPageNote();

    // The sources of what plays: the player on this computer and the Web API poll.
    void SwitchSource(PlaySource source);
    // Stores the choice and switches to it.
    void ChooseSource(PlaySource source);
    // Only the player on this computer: no sign-in is needed.
    void StartLocalOnly();
    void StartLocalPlayer();
    void StopLocalPlayer();
    // Follows the player anew (after sleep), when it is followed.
    void RestartLocalPlayer();
    void LocalPlayerChanged(const LocalPlayerState& state);
    // Carries out what the choice of source decided for the line.
    void ShowChosen(SourceChoice::Action action);
    // The pace of the poll: the next request after `decision`, logged in debug mode when
    // `logged` (after a completion).
    void SchedulePoll(PaceDecision decision, bool logged);
    // Asks the Web API now, when polling is on and it could add anything.
    void PollNow();
    // The waits start again from the shortest (a setting stored).
    void RestartPace();
    // No messenger window, no text file and no visible window would show the line.
    bool NobodySees() const;
    // While the poll waits long because nobody sees the line: notices someone who would.
    void WatchForSight(bool on);
    // The tooltip and the Authenticate page's line say what the program does now.
    void ShowActivity();
    // The Now Playing group, the labels and the messenger line for a track, as a poll shows it.
    // `playing` is the text the source gave ("true" while it plays).
    void ShowSong(const std::u16string& playing, const std::u16string& title,
                  const std::vector<std::u16string>& artistNames, const std::u16string& album = {},
                  const std::u16string& coverUrl = {});
    // The one way of what plays to every output: the messenger's line, the text file, the
    // cover.
    void DeliverLine(const NowPlayingLine& line);
    // The outputs' settings, read at the end of the settings load.
    void LoadOutputSettings();
    // The outputs' texts in the current language, on the Settings and Profile pages.
    void ShowOutputTexts();
    void ShowFormatPreview();
    // The Profile page says where the line goes when it goes nowhere but the window.
    void ShowOutputNote();
    void OutputProblem(const std::u16string& path, const std::u16string& why);
    void StoreOutputSetting(const char16_t* name, const std::u16string& value);
    // The path typed into a file field, stored as typed, as the file to write; a relative one
    // is refused with the message and the field shows the stored path again.
    std::u16string OutputPathTyped(const char* field, const char16_t* name);
    std::u16string StoredOutputPath(const char16_t* name);
    // The save dialog for a file field; empty when cancelled.
    std::u16string ChooseOutputFile(const char* field, const std::u16string& caption,
                                    const std::u16string& filter, const std::u16string& extension,
                                    const std::u16string& fileName);
    void SendLineToMessenger(const NowPlayingLine& line);
    // Sends the current line to each messenger window that appears, within two seconds.
    void WatchForReceivers();
    void ClearMessengerAtEnd();
    // On a worker: a cover host that does not answer holds neither the window nor the line.
    void FetchCover(const std::u16string& url, CoverOutput::Done done) const;
    std::shared_ptr<AuthorizationSettings> NewAuthSettings(int redirectPort) const;
    // Hands the settings to the renewals and to the redirect handler, whose state they carry.
    void UseAuthSettings(std::shared_ptr<const AuthorizationSettings> settings);
    // True while a completion of a request started under an earlier token must be dropped.
    bool TokenChangedSince(std::uint64_t generation) const {
        return generation != tokenGeneration_;
    }

    Platform platform_;
    FormModel model_;
    const bool debugMode_;
    std::unique_ptr<Timer> updateTimer_;
    std::unique_ptr<LineCoalescer<NowPlayingLine>> lineCoalescer_;
    bool sendingByHand_ = false; // a click of the DEBUG page's tools is being handled

    // The Web API client and its records; workers hold the client, so it is shared.
    std::shared_ptr<OAuth2Authenticator> OAuth2Authenticator1;
    std::shared_ptr<RestClient> RESTClient1;
    RestResponse respNowPlaying;
    RestResponse respProfile;
    PictureClient IdHTTP1;
    bool NowPlayingPending = false;
    // Runs while the poll holds back after a rate limit or an outage; its tick ends the wait.
    std::unique_ptr<Timer> pollHoldBack_;
    PollBackoff pollBackoff_;
    bool pollAfterHoldBack_ = false; // a tick came while the poll held back
    // Runs for the shortest wait from the start of each request; no other starts meanwhile.
    std::unique_ptr<Timer> requestGate_;
    bool pollAfterGate_ = false; // a poll was asked for while the gate was closed

    std::unique_ptr<RedirectListener> IdHTTPServer1;
    std::shared_ptr<RedirectContext> redirectContext_;
    std::shared_ptr<const AuthorizationSettings> authSettings() const;
    bool refreshInFlight_ = false;
    // Runs for a moment after Sign in started an attempt: a second click then opens nothing.
    std::unique_ptr<Timer> signInJustStarted_;
    static constexpr std::uint32_t kSignInClickGapMs = 2000;
    std::optional<Refusal> refusal_; // why Spotify refused the requests, while it stands
    std::optional<std::chrono::system_clock::time_point> signedInAt_;
    bool signInEndSaid_ = false; // the balloon about the sign-in's end was shown
    bool refreshRefused_ = false;
    std::chrono::system_clock::time_point lastRefreshAttempt_{};
    std::u16string clientId_;
    Session session_ = Session::None;
    AuthStatus authStatus_ = AuthStatus::None;
    std::u16string browserProblem_;           // why the system browser could not be started
    std::shared_ptr<LateCallGate> lateCalls_; // for the browser's reaper, which may outlive us
    // The Client ID field shows the stored one again each time it comes back into view.
    bool clientIdFieldShown_ = false;
    std::u16string signedInName_;
    std::unique_ptr<SecretKeeper> secrets_;
    bool secretStoreProblemSaid_ = false;
    bool registrationProblemShown_ = false;
    // Counts the token's changes; each poll remembers the one it went out with.
    std::uint64_t tokenGeneration_ = 0;
    std::uint64_t pollGeneration_ = 0;
    // The last renewal was asked for by a 401 and succeeded; another 401 under its token ends
    // the session.
    bool renewedAfter401_ = false;
    bool refreshFor401_ = false; // the renewal in flight was asked for by a 401
    // The source of what plays: the player on this computer while set.
    SourceChoice sources_{PlaySource::WebApi}; // until the start-up follows the setting
    bool sourceChoicesSet_ = false;            // the Settings page's list has its texts
    // As the settings load found it, until the start-up has begun to follow it.
    std::optional<PlaySource> sourceAtStart_;
    std::unique_ptr<LocalPlayer> localPlayer_;
    std::unique_ptr<ResumeWatch> resumeWatch_;
    // Only the player on this computer: no sign-in, no poll.
    bool localOnly() const { return sources_.source() == PlaySource::ThisComputer; }
    PollPace pace_{std::chrono::milliseconds(500)};
    std::unique_ptr<Timer> sightWatch_;
    // Until when the poll waits for the app's quota; empty while it does not.
    std::optional<std::chrono::system_clock::time_point> quotaUntil_;

    // The line's outputs, in this order: the messenger, the text file, the cover.
    LineDispatcher lineOutputs_;
    CallbackOutput messengerLine_;
    TextFileOutput nowPlayingFile_;
    std::shared_ptr<LateCallGate> coverCalls_; // for the covers' workers, which may outlive us
    CoverOutput coverFile_;
    std::u16string nowPlayingFormat_{kDefaultNowPlayingFormat};
    // The stored format (edited by hand) was refused at start; the Settings page says so
    // until the field is next left.
    std::u16string refusedStoredFormat_;
    NowPlayingLine lastLine_;
    bool lineSetByProgram_ = false;                // the messenger shows a line this program sent
    std::optional<NowPlayingPayload> lastPayload_; // what the messenger windows were sent last
    std::unique_ptr<Timer> receiverWatch_;
    bool lineEnded_ = false;
    OutputTexts outputTexts_;

    // The language name the settings load read, for the language step after it.
    std::u16string languageAtStart_;
    // The Authenticate page's notes as the applied language has them.
    SignInTexts signInTexts_;
    AuthPageNote authPageNote_ = AuthPageNote::None;

    bool startToTray_ = false;             // the start's close to the tray is still to come
    bool userMustAct_ = false;             // the start to the tray gives way
    std::u16string settingsClientIdShown_; // the ID last put into the Settings page's field
    bool sessionBalloon_ = false;          // the balloon shown last told of the session's end
    bool firstPlayerReport_ = true;
    bool creating_ = false; // the creation sequence runs; the front end shows the window after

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
    // The language's texts of the Now Playing group and the Profile heading without a track or
    // a user; the design's until a language gives its own.
    std::u16string NoSongText = u"No Song";
    std::u16string NoArtistText = u"No Artist";
    std::u16string NotAuthenticatedText = u"Not Authenticated";
    enum class NowPlayingMark { None, Playing, Stopped };
    NowPlayingMark nowPlayingMark_ = NowPlayingMark::None;
    bool songShown_ = false; // the labels show a track rather than the texts above

    friend struct TfrmMainAccess; // tests read the private fields through it
};

} // namespace tb
