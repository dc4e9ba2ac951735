// The one place where the platform bundle is put together: the system's own services, chosen
// by the build, and the values that stand in for the members a bundle may leave empty.
#pragma once

#include "shell/platform.h"

#include <memory>

namespace tb {

// What a front end brings to the bundle: its toolkit's window, loop, boxes, tray and browser.
struct FrontEndParts {
    Application* app = nullptr;
    WindowHost* window = nullptr;
    UiThread* ui = nullptr;
    Dialogs* dialogs = nullptr;
    Tray* tray = nullptr;
    EmbeddedBrowser* embeddedBrowser = nullptr; // none where no engine can be had
    // The debug log also goes to the standard error (a program started with -debug).
    bool echoDebugLines = false;
};

// The services of the system the program runs on, in the implementations the build picked
// for it, with their configuration from the environment. Made once, held for the run.
class SystemServices {
public:
    SystemServices();
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // The front end's parts and these services together, completed.
    Platform platform(const FrontEndParts& parts) const;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

// The bundle with every defaulted member filled with what leaving it empty stands for (see
// platform.h). Throws std::invalid_argument naming a required member that is missing.
Platform completePlatform(Platform platform);

// Writes a line to standard error as a line of UTF-8, at once, with its control characters
// written out (escapedForTerminal): the lines carry titles and answers from outside.
void echoToStandardError(const std::u16string& line);

// Whether this start may show Spotify's sign-in page inside the window, as the sign-in decides
// it from the stored settings before the window exists (a front end prepares its browser engine
// for such a start only).
bool signInMayShowInWindowAtStart();

// Sets a variable of this process's environment as a switch of the program's own, for its
// toolkit or browser engine: a web browser the program starts for the sign-in sees the variable
// as it was before. Linux only; Windows starts its browser through the shell.
void setProgramSwitch(const char* name, const char* value);

} // namespace tb
