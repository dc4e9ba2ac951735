// The Linux program: Qt Widgets front end around the portable core.
#include "common/utf.h"
#include "shell/command_line.h"
#include "shell/debug_mode.h"
#include "shell/platform_services.h"
#include "shell/program_entry.h"
#include "shell/qt/qt_embedded_browser.h"
#include "shell/qt/qt_front_end.h"
#include "shell/single_instance.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool unsetOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return !value || !*value;
}

// Without any display the program still runs, as it would in the tray of a headless session.
void chooseHeadlessWhenNoDisplay() {
    if (!unsetOrEmpty("QT_QPA_PLATFORM"))
        return;
    if (unsetOrEmpty("DISPLAY") && unsetOrEmpty("WAYLAND_DISPLAY")) {
        tb::setProgramSwitch("QT_QPA_PLATFORM", "offscreen");
        std::fputs("tunebeacon: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "running without a visible window\n",
                   stderr);
    }
}

// The platforms that draw nowhere: chosen above for want of a display, or by the user's own
// QT_QPA_PLATFORM. Either way no box shown there can be seen or answered.
bool noScreenToShowOn() {
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

} // namespace

int main(int argc, char** argv) {
    // Answered before anything needs a display, so they work in any terminal.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (tb::commandLineRequest(arguments)) {
    case tb::CommandLineRequest::Help:
        std::fputs(tb::helpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case tb::CommandLineRequest::Version:
        std::fputs(tb::versionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case tb::CommandLineRequest::Run:
        break;
    }
    // A second start for this user hands over to the copy that runs, before any window.
    const auto instance = tb::makePlatformSingleInstance();
    if (!instance->claim())
        return 0;
    chooseHeadlessWhenNoDisplay();
    tb::prepareEmbeddedBrowserEngine();
    const std::u16string firstArgument = argc > 1 ? tb::fromUtf8(argv[1]) : std::u16string();
    int code = 0;
    {
        QApplication app(argc, argv);
        tb::QtFrontEnd frontEnd(app, tb::isDebugMode(firstArgument), noScreenToShowOn());
        code = tb::runProgram(frontEnd, firstArgument, instance.get());
        // A request still hanging on the network is abandoned: its worker may not touch the
        // application objects while they are torn down, nor keep the process alive.
        if (tb::requestsStillRunning()) {
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    return code;
}
