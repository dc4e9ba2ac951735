#include "shell/frm_main.h"

namespace tb {

void TfrmMain::UpdateTimerTimer() {}

} // namespace tb
