// Everything the core needs of the platform, handed to the main window at start-up.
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

// Makes the settings accessor (once, at the window's creation). The store tells the user what
// it cannot throw, such as a settings file it cannot read, through the callback it is given.
using RegistryFactory = std::function<std::unique_ptr<Registry>(
    std::function<void(const std::u16string& message)> report)>;
class Tray;
class PrivateProfile;
class DirectorySearch;

struct Platform {
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    Dialogs* dialogs = nullptr;
    Broadcaster* broadcaster = nullptr;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<const SpotifyConfiguration> spotify;
    std::function<std::unique_ptr<RedirectListener>()> makeRedirectListener;
    UrlOpener* urlOpener = nullptr;
    JpegDecoder* jpeg = nullptr;
    // The embedded browser of the Authenticate page; none where it cannot be had.
    EmbeddedBrowser* embeddedBrowser = nullptr;
    // Wall-clock time, for the token's lifetime; tests move it.
    std::function<std::chrono::system_clock::time_point()> now;
    RegistryFactory makeRegistry;
    Tray* tray = nullptr;
    PrivateProfile* privateProfile = nullptr;
    DirectorySearch* directorySearch = nullptr;
};

} // namespace tb
