// Everything the core needs of the platform, handed to the main window at start-up.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tb {

class Application;
class WindowHost;
class UiThread;
class Dialogs;
class Broadcaster;
class Registry;

// Makes the settings accessor (once, at the window's creation). The store tells the user what
// it cannot throw, such as a settings file it cannot read, through the callback it is given.
using RegistryFactory = std::function<std::unique_ptr<Registry>(
    std::function<void(const std::u16string& message)> report)>;

struct Platform {
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    Dialogs* dialogs = nullptr;
    Broadcaster* broadcaster = nullptr;
    RegistryFactory makeRegistry;
};

} // namespace tb
