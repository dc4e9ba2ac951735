#include "shell/frm_main.h"

namespace tb {

void TfrmMain::StartAuthorization() {
    DebugLine(u"Starting Redirect Interface");
    DebugLine(u"Executing Auth");
}

bool TfrmMain::DeactivateRedirectListener() { return false; }

} // namespace tb
