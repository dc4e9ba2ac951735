#include "shell/frm_main.h"

namespace tb {

void TfrmMain::CreateConfigManager() {}

void TfrmMain::LoadSettings() {}

} // namespace tb
