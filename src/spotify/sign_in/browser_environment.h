// The environment of the web browser the program starts for the sign-in: the user's own, not
// the program's. The program's secrets and the switches it sets for itself stay with it.
#pragma once

#include <string>
#include <vector>

namespace tb {

// Sets a variable of this process's environment as a switch of the program's own (for Qt, for
// its browser engine): a browser it starts later sees the variable as it was before.
void setOwnSwitch(const char* name, const char* value);

// The entries ("NAME=value") of environment for the browser: without every TUNEBEACON_*
// variable (the client secret among them) and QTWEBENGINE_DISABLE_SANDBOX, and with each switch
// set through setOwnSwitch as it was before the program set it.
std::vector<std::string> browserEnvironment(const char* const* environment);

} // namespace tb
