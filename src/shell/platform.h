// Everything the core needs of the platform, handed to the main window at start-up.
#pragma once

namespace tb {

class Application;
class WindowHost;
class UiThread;
class Dialogs;
class Broadcaster;
class PrivateProfile;
class DirectorySearch;

struct Platform {
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    Dialogs* dialogs = nullptr;
    Broadcaster* broadcaster = nullptr;
    PrivateProfile* privateProfile = nullptr;
    DirectorySearch* directorySearch = nullptr;
};

} // namespace tb
