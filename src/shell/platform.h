// Everything the core needs of the platform, handed to the main window at start-up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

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
};

} // namespace tb
