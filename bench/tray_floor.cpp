// The least a Qt Widgets program with a tray icon and a window costs: the floor that the
// program's idle memory, CPU time and start-up are measured against (bench/idle_cost.sh).
//
//   tray_floor            a 16x16 tray icon and an empty 400x300 window titled "Tray floor"
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("Tray floor"));
    tray.show();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tray floor"));
    window.resize(400, 300);
    window.show();
    return app.exec();
}
