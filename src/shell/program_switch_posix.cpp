/*
 * Hands the switch and its value on to setOwnSwitch unchanged.
 */
#include "shell/platform_services.h"
#include "spotify/sign_in/browser_environment.h"

namespace tb {

void setProgramSwitch(const char* name, const char* value) {
    setOwnSwitch(name, value);
}

} // namespace tb
