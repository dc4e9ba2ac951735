// The window without widgets: dialogs answered from a script, messages kept in memory, and a
// deterministic loop. Tests drive every handler through it without a display.
#pragma once

#include "localization/directory_search.h"
#include "localization/private_profile.h"
#include "messenger/broadcaster.h"
#include "settings/registry_hive_file.h"
#include "shell/close_requests.h"
#include "shell/dialogs.h"
#include "shell/program_entry.h"
#include "shell/scripted/fake_http_client.h"
#include "shell/scripted/fake_local_player.h"
#include "shell/scripted/fake_redirect_listener.h"
#include "shell/scripted/fake_ui_loop.h"
#include "shell/scripted/recording_tray.h"
#include "shell/window_host.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/sign_in/url_opener.h"
#include "spotify/web_api/jpeg_decoder.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tb {

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        std::string kind; // "error", "style", "question", "warning", "input", "file"
        std::u16string text;
        std::u16string caption;
    };

    void errorReport(const std::u16string& text, const std::u16string& caption) override;
    void styleFailure(const std::u16string& text) override;
    bool askYesNo(const std::u16string& text, const std::u16string& caption) override;
    void warning(const std::u16string& text, const std::u16string& caption) override;
    bool inputQuery(const std::u16string& caption, const std::u16string& prompt,
                    std::u16string& value) override;
    bool chooseSaveFile(const std::u16string& caption, const std::u16string& filter,
                        const std::u16string& extension, std::u16string& path) override;

    // Answers for the next questions and prompts; an empty optional is a cancelled prompt.
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<std::u16string>> inputAnswers;
    // Paths chosen in the next file dialogs; an empty optional is a cancelled dialog.
    std::deque<std::optional<std::u16string>> fileAnswers;
    std::vector<Shown> shown;
    std::vector<std::u16string> filters; // of each file dialog shown
};

class MemoryBroadcaster : public Broadcaster {
public:
    std::vector<std::u16string> broadcast(const NowPlayingPayload& payload) override {
        sent.push_back(payload);
        return {};
    }
    std::vector<std::u16string> sendToNewReceivers(const NowPlayingPayload& payload) override {
        if (std::exchange(newReceivers, 0) > 0)
            sentToNew.push_back(payload);
        return {};
    }
    bool reachesMessenger() const override { return messengerPresent; }
    std::vector<NowPlayingPayload> sent;
    // Messenger windows that appeared since the last look, and what they were sent.
    int newReceivers = 0;
    std::vector<NowPlayingPayload> sentToNew;
    bool messengerPresent = true; // false: a system without a messenger, such as Linux
    bool anyReceiver() const override { return receivers; }
    bool receivers = true; // a messenger window is there
};

class RecordingUrlOpener : public UrlOpener {
public:
    void open(const std::u16string& uri, Failed failed) override {
        opened.push_back(uri);
        if (!failure.empty() && failed)
            failed(failure);
    }
    std::vector<std::u16string> opened;
    std::u16string failure; // set: the browser cannot be started, for this reason
};

class ScriptedFrontEnd : public FrontEnd, public Application, public WindowHost {
public:
    ScriptedFrontEnd();

    // FrontEnd
    void initialize() override {}
    bool trySetStyle(const std::u16string& name) override { return name == styleAvailable; }
    void setTitle(const std::u16string& title) override { title_ = title; }
    const Platform& platform() override { return platform_; }
    void attach(TfrmMain& form) override;
    void detach() override;
    int run() override;

    // Application
    std::u16string title() const override { return title_; }
    std::u16string exeName() const override { return exeName_; }
    void terminate() override { closing_.endLoop(); }

    // WindowHost
    void show() override;
    void hide() override { visible_ = false; }
    bool visible() const override { return visible_; }
    // Runs the close decision; when it allows, the window goes and the loop is ended.
    void close() override;
    // Queues a close that the loop runs, once the window has been shown.
    void postClose() override { closing_.post(); }

    FakeUiLoop loop;
    ScriptedDialogs dialogs;
    MemoryBroadcaster broadcaster;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::unique_ptr<JpegDecoder> jpeg = makePlatformJpegDecoder();
    RecordingUrlOpener urlOpener;
    // The player on this computer the window follows last; it lives while the window follows it.
    FakeLocalPlayer* localPlayer = nullptr;
    // What the player reports when the window starts following it.
    LocalPlayerState localPlayerAtStart;
    // No player on this computer can be followed (a platform without one).
    void withoutLocalPlayer() { platform_.makeLocalPlayer = {}; }
    // The listener the window made last; it lives as long as the window.
    FakeRedirectListener* listener = nullptr;
    bool listenerPortTaken = false;      // the port asked for is taken: a free one is given
    bool listenerEveryPortTaken = false; // no port at all can be bound
    RecordingTray tray;
    std::u16string styleAvailable = u"Luna";
    bool terminated = false; // the event loop was ended
    int closeRequests = 0;   // posted close requests handled
    // Called by run() with the created window, before the loop is left; the test's body.
    std::function<void(TfrmMain&)> whileRunning;

    void setExeName(std::u16string path) { exeName_ = std::move(path); }
    // Before the window is made: a real client, or other services' addresses.
    void useHttpClient(std::shared_ptr<HttpClient> client) { platform_.http = std::move(client); }
    void useSpotifyConfiguration(std::shared_ptr<const SpotifyConfiguration> config) {
        platform_.spotify = std::move(config);
    }
    void useClock(std::function<std::chrono::system_clock::time_point()> now) {
        platform_.now = std::move(now);
    }
    // A secret store that keeps the sign-in across windows made later; none at first.
    void useSecretStore(std::shared_ptr<SecretStore> store) {
        platform_.secrets = std::move(store);
    }
    // Real sockets for the sign-in redirect instead of the fake; `listener` stays empty then.
    void useRedirectListeners(std::function<std::unique_ptr<RedirectListener>()> make) {
        platform_.makeRedirectListener = std::move(make);
    }
    // Other boxes than the scripted ones, such as a program's without a display.
    void useDialogs(Dialogs* other) { platform_.dialogs = other; }
    // Where the debug log's lines are echoed (the programs: the terminal); none at first.
    void useDebugEcho(std::function<void(const std::u16string&)> echo) {
        platform_.debugEcho = std::move(echo);
    }

    // The settings the window's accessor works on: in memory, so no test reaches a real settings
    // file. A test may fill or read them, or hand in another store (before making the window).
    std::shared_ptr<Hive> settings = std::make_shared<Hive>();
    void setRegistryFactory(RegistryFactory factory) {
        platform_.makeRegistry = std::move(factory);
    }
    // Stand-ins for the language files' seams, for windows created after the call.
    void setPrivateProfile(PrivateProfile* profile) { platform_.privateProfile = profile; }
    void setDirectorySearch(DirectorySearch* search) { platform_.directorySearch = search; }

private:
    std::unique_ptr<PrivateProfile> privateProfile_ = makePlatformPrivateProfile();
    std::unique_ptr<DirectorySearch> directorySearch_ = makePlatformDirectorySearch();
    Platform platform_;
    CloseRequests closing_;
    TfrmMain* form_ = nullptr;
    std::u16string title_;
    std::u16string exeName_ = u"/opt/tunebeacon/tunebeacon";
    bool visible_ = false;
};

} // namespace tb
