// The program's start, in its fixed order, on whichever front end runs it.
#pragma once

#include "shell/platform.h"

#include <string>

namespace tb {

class SingleInstance;
class TfrmMain;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Prepares the application object; the window becomes the owner of the taskbar button.
    virtual void initialize() = 0;
    // False when no style of that name exists.
    virtual bool trySetStyle(const std::u16string& name) = 0;
    virtual void setTitle(const std::u16string& title) = 0;
    virtual const Platform& platform() = 0;
    // Builds the native window for the form's component tree, hidden.
    virtual void attach(TfrmMain& form) = 0;
    // Shows the window and handles events until the program is ended; the exit code.
    virtual int run() = 0;
    // Lets go of the form before it is destroyed: nothing of the front end may reach it later.
    virtual void detach() {}
};

// `instance`, when given, has been claimed: later starts show this copy's window.
int runProgram(FrontEnd& frontEnd, const std::u16string& firstArgument,
               SingleInstance* instance = nullptr);

// Whether a Web API request is still waiting on the network after runProgram returned: its
// worker would touch the program's objects while they are torn down, so the caller ends the
// process at once instead.
bool requestsStillRunning();

} // namespace tb
