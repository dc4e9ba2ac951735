// Everything the core needs of the platform, handed to the main window at start-up.
#pragma once

#include <memory>

namespace tb {

class Application;
class WindowHost;
class UiThread;
class Dialogs;
class Broadcaster;
class HttpClient;
struct SpotifyConfiguration;

struct Platform {
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    Dialogs* dialogs = nullptr;
    Broadcaster* broadcaster = nullptr;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<const SpotifyConfiguration> spotify;
};

} // namespace tb
