/*
 * Puts together the bundle of services that the main window runs on. SystemServices creates the
 * system's services once; platform() joins them to the front end's parts and passes the result
 * through completePlatform(), which refuses a bundle lacking a required member and fills in the
 * defaulted ones. Many pointers in a finished bundle are borrowed, so the SystemServices object
 * and the front end's parts have to outlive its use. The last two functions need no bundle: one
 * answers a question before the window exists, the other writes lines to standard error.
 */
#include "shell/platform_services.h"

#include "common/terminal_text.h"
#include "common/utf.h"
#include "localization/directory_search.h"
#include "localization/private_profile.h"
#include "messenger/broadcaster.h"
#include "settings/registry.h"
#include "settings/registry_hive_file.h"
#include "settings/registry_memory.h"
#include "spotify/local_player/local_player.h"
#include "spotify/resume_watch.h"
#include "spotify/sign_in/client_registration.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/sign_in/secret_store.h"
#include "spotify/sign_in/sign_in_browser_choice.h"
#include "spotify/sign_in/url_opener.h"
#include "spotify/transport/http_client.h"
#include "spotify/transport/redirect_listener.h"
#include "spotify/web_api/jpeg_decoder.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tb {

struct SystemServices::Held {
    std::unique_ptr<Broadcaster> broadcaster = makePlatformBroadcaster();
    std::shared_ptr<HttpClient> http = makeProgramHttpClient(httpClientOptionsFromEnvironment());
    std::shared_ptr<const SpotifyConfiguration> spotify =
        std::make_shared<const SpotifyConfiguration>(spotifyConfigurationFromEnvironment());
    std::unique_ptr<JpegDecoder> jpeg = makePlatformJpegDecoder();
    std::unique_ptr<UrlOpener> urlOpener = makePlatformUrlOpener();
    std::unique_ptr<PrivateProfile> privateProfile = makePlatformPrivateProfile();
    std::unique_ptr<DirectorySearch> directorySearch = makePlatformDirectorySearch();
    // Shared: the worker that loads the sign-in at start may outlive the window.
    std::shared_ptr<SecretStore> secrets = makeChosenSecretStore();
};

SystemServices::SystemServices() : held_(std::make_unique<Held>()) {}

// Defined here because unique_ptr can delete a Held only where that type is complete; the header
// just declares it.
SystemServices::~SystemServices() = default;

// Each call builds a new bundle over the same held services: raw pointers borrow from held_, while
// the shared_ptr members keep their service alive even after this object is gone.
Platform SystemServices::platform(const FrontEndParts& parts) const {
    Platform p;
    p.app = parts.app;
    p.window = parts.window;
    p.ui = parts.ui;
    p.dialogs = parts.dialogs;
    p.tray = parts.tray;
    p.embeddedBrowser = parts.embeddedBrowser;
    p.broadcaster = held_->broadcaster.get();
    p.http = held_->http;
    p.spotify = held_->spotify;
    p.makeRedirectListener = makePlatformRedirectListener;
    p.urlOpener = held_->urlOpener.get();
    p.jpeg = held_->jpeg.get();
    p.makeRegistry = makePlatformRegistry;
    p.privateProfile = held_->privateProfile.get();
    p.directorySearch = held_->directorySearch.get();
    p.secrets = held_->secrets;
    // Captures the pointer by value, not parts, which may be gone when the window calls this. It
    // is dereferenced only in the call, so a null ui still gets as far as completePlatform, which
    // refuses it by name.
    p.makeLocalPlayer = [ui = parts.ui](const std::u16string& player) {
        return makePlatformLocalPlayer(*ui, player);
    };
    p.watchResume = [ui = parts.ui](std::function<void()> resumed) {
        return makePlatformResumeWatch(*ui, std::move(resumed));
    };
    if (parts.echoDebugLines)
        p.debugEcho = echoToStandardError;
    // Said once here; the debug log has it too, and in debug mode that goes to standard error.
    else if (!p.spotify->caFileProblem.empty())
        echoToStandardError(u"tunebeacon: " + p.spotify->caFileProblem);
    return completePlatform(std::move(p));
}

Platform completePlatform(Platform platform) {
    // Only required members are listed; an empty optional one passes without a word. The order
    // decides which name is reported: with both ui and tray null, the exception says "the platform
    // has no ui".
    const struct {
        const char* name;
        bool present;
    } required[] = {
        {"app", platform.app != nullptr},
        {"window", platform.window != nullptr},
        {"ui", platform.ui != nullptr},
        {"dialogs", platform.dialogs != nullptr},
        {"broadcaster", platform.broadcaster != nullptr},
        {"http", platform.http != nullptr},
        {"urlOpener", platform.urlOpener != nullptr},
        {"jpeg", platform.jpeg != nullptr},
        {"tray", platform.tray != nullptr},
        {"privateProfile", platform.privateProfile != nullptr},
        {"directorySearch", platform.directorySearch != nullptr},
    };
    for (const auto& member : required)
        if (!member.present)
            throw std::invalid_argument(std::string("the platform has no ") + member.name);

    if (!platform.spotify)
        platform.spotify = std::make_shared<const SpotifyConfiguration>();
    if (!platform.now)
        platform.now = [] { return std::chrono::system_clock::now(); };
    // Each call makes a new Hive, so two stores from this factory share no settings. The report
    // callback is ignored.
    if (!platform.makeRegistry)
        platform.makeRegistry = [](auto) {
            return std::make_unique<MemoryRegistry>(std::make_shared<Hive>());
        };
    return platform;
}

bool signInMayShowInWindowAtStart() {
    try {
        // Reports from this early look at the settings are dropped, as there is no window yet to
        // show them.
        const auto settings = makePlatformRegistry([](const std::u16string&) {});
        const char* store = std::getenv("TUNEBEACON_SECRET_STORE");
        // The null test has to come first, since a string_view cannot be built from the null that
        // getenv returns for an unset variable. The match is exact: "none" gives true, "None" or
        // an empty value gives false.
        return signInPageMayShowInWindow(*settings, loadClientRegistration().clientId,
                                         store && std::string_view(store) == "none");
    } catch (const std::exception&) {
        return false; // the settings will fail too, and leave the design's system browser
    }
}

void echoToStandardError(const std::u16string& line) {
    // The newline is added after the escaping; added before, it would be written out as a control
    // character and the line would not end.
    const std::string text = toUtf8(escapedForTerminal(line)) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Pushes the line out before returning, even where stderr has been given a buffer.
    std::fflush(stderr);
}

} // namespace tb
