// Everything the core needs of the platform, handed to the main window at start-up.
//
// Each member is one of three sorts:
//   required  - whoever builds the bundle supplies it; the window refuses a bundle without it.
//   defaulted - may be left empty; completePlatform (platform_services.h) fills it with what
//               empty stands for, so the core never has to.
//   optional  - empty means the program runs without it, as the comment says; the core
//               checks it where it is used and puts no stand-in in its place.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tb {

class Application;
class WindowHost;
class UiThread;
class Dialogs;
class Broadcaster;
class HttpClient;
struct SpotifyConfiguration;
class RedirectListener;
class UrlOpener;
class EmbeddedBrowser;
class JpegDecoder;
class Registry;
class Tray;
class PrivateProfile;
class DirectorySearch;
class SecretStore;
class LocalPlayer;
class ResumeWatch;

// Makes the settings accessor (once, at the window's creation). The store tells the user what
// it cannot throw, such as a settings file it cannot read, through the callback it is given.
using RegistryFactory = std::function<std::unique_ptr<Registry>(
    std::function<void(const std::u16string& message)> report)>;

struct Platform {
    // Required: the application object, the native window and the user-interface thread.
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    // Required: the modal boxes.
    Dialogs* dialogs = nullptr;
    // Required: the way to the messenger windows.
    Broadcaster* broadcaster = nullptr;
    // Required: the HTTPS client of every Web API request and of the profile picture.
    std::shared_ptr<HttpClient> http;
    // Defaulted: where the Spotify services are and the registration with them; empty: the
    // built-in services with no client registered.
    std::shared_ptr<const SpotifyConfiguration> spotify;
    // Optional: makes the sign-in redirect's listener; empty: none is started, and a sign-in
    // cannot come back to the program.
    std::function<std::unique_ptr<RedirectListener>()> makeRedirectListener;
    // Required: opens the sign-in page in the system's browser.
    UrlOpener* urlOpener = nullptr;
    // Required: decodes the profile picture.
    JpegDecoder* jpeg = nullptr;
    // Optional: the embedded browser of the Authenticate page; null where no engine can be
    // had, and the sign-in page goes to the system's browser.
    EmbeddedBrowser* embeddedBrowser = nullptr;
    // Defaulted: wall-clock time, for the token's lifetime (tests move it); empty: the
    // system clock.
    std::function<std::chrono::system_clock::time_point()> now;
    // Defaulted: the settings store; empty: settings kept in memory for this run only.
    RegistryFactory makeRegistry;
    // Required: the notification-area icon. A desktop without a notification area still gets
    // a tray object, which deals with that itself.
    Tray* tray = nullptr;
    // Required: the language files and the search for them.
    PrivateProfile* privateProfile = nullptr;
    DirectorySearch* directorySearch = nullptr;
    // Optional: the platform's secret store, which keeps the sign-in across runs; empty: the
    // user signs in at every start.
    std::shared_ptr<SecretStore> secrets;
    // Optional: makes the follower of the player on this computer (the second source of what
    // plays), for the player named; empty: that source is not offered.
    std::function<std::unique_ptr<LocalPlayer>(const std::u16string& player)> makeLocalPlayer;
    // Optional: starts watching for the computer's wake from sleep, `resumed` running on the
    // user-interface thread after each; empty: the front end reports it itself, or nothing does.
    std::function<std::unique_ptr<ResumeWatch>(std::function<void()> resumed)> watchResume;
    // Optional: also receives every line of the debug log, as it is written (the terminal,
    // when the program runs in debug mode); empty: the lines stay in the log.
    std::function<void(const std::u16string& line)> debugEcho;
};

} // namespace tb
