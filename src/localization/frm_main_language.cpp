#include "shell/frm_main.h"

namespace tb {

void TfrmMain::StartLanguage() {}

} // namespace tb
