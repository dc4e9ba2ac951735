// Everything the core needs of the platform, handed to the main window at start-up.
#pragma once

namespace tb {

class Application;
class WindowHost;
class UiThread;
class Dialogs;
class Broadcaster;
class Tray;

struct Platform {
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    Dialogs* dialogs = nullptr;
    Broadcaster* broadcaster = nullptr;
    Tray* tray = nullptr;
};

} // namespace tb
