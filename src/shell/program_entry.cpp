/*
 * Brings the program up on a front end, runs its event loop, and then undoes the connections to
 * the form in reverse order before the form is destroyed.
 */
#include "shell/program_entry.h"

#include "shell/debug_mode.h"
#include "shell/dialogs.h"
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/single_instance.h"
#include "spotify/web_api/rest_client.h"

namespace tb {

int runProgram(FrontEnd& frontEnd, const std::u16string& firstArgument, SingleInstance* instance) {
    constexpr char16_t kStyle[] = u"Luna";
    frontEnd.initialize();
    // A missing style is reported but does not stop the start.
    if (!frontEnd.trySetStyle(kStyle))
        frontEnd.platform().dialogs->styleFailure(u"Style '" + std::u16string(kStyle) +
                                                  u"' not found");
    frontEnd.setTitle(kApplicationTitle);
    TfrmMain frmMain(frontEnd.platform(), isDebugMode(firstArgument));
    frontEnd.attach(frmMain);
    frmMain.FormCreate();
    if (instance && !instance->note().empty())
        frmMain.DebugLine(instance->note());
    // The callback holds a reference to the local frmMain, so listening begins only after
    // FormCreate and has to end before this function returns.
    if (instance)
        instance->listen(*frontEnd.platform().ui, [&frmMain] { frmMain.ShowForAnotherStart(); });
    const int code = frontEnd.run();
    if (instance)
        instance->stopListening();
    // The front end outlives this function, and its window watches the form's model.
    frontEnd.detach();
    return code;
}

bool requestsStillRunning() {
    return runningRequestWorkers() > 0;
}

} // namespace tb
