// The one QApplication of a Qt test program, on the offscreen platform: never on the
// developer's display, and with no notification area.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace tb {

inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "tunebeacon_qt_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

} // namespace tb
