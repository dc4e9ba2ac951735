// The least a Qt Widgets program with a tray icon and a window costs: the floor that the
// program's idle memory, CPU time and start-up are measured against (bench/idle_cost.sh).
//
//   tray_floor            a 16x16 tray icon and a 400x300 window titled "Tray floor" that shows
//                         a 32x32 icon and a line of text, as the program's window shows a
//                         picture and labels
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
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
    window.setWindowIcon(QIcon(picture));
    QPixmap large(32, 32);
    large.fill(Qt::darkGreen);
    auto* icon = new QLabel(&window);
    icon->setPixmap(large);
    auto* text = new QLabel(QStringLiteral("Not Authenticated"), &window);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(icon);
    row->addWidget(text, 1);
    window.resize(400, 300);
    window.show();
    return app.exec();
}
