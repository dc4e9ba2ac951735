#include "shell/qt/resource_icons.h"

#include <QCoreApplication>
#include <QHash>

namespace tb {

namespace {

// Used from the user-interface thread only, like every QIcon; emptied as the application
// object goes, before the pictures would outlive it.
QHash<QString, QIcon>& made() {
    static QHash<QString, QIcon> icons;
    return icons;
}

} // namespace

QIcon resourceIcon(const QString& name) {
    auto& icons = made();
    auto it = icons.find(name);
    if (it == icons.end()) {
        if (icons.isEmpty())
            qAddPostRoutine([] { made().clear(); });
        QIcon icon;
        for (int size : {16, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/tunebeacon/%1-%2.png").arg(name).arg(size),
                         QSize(size, size));
        it = icons.insert(name, icon);
    }
    return *it;
}

} // namespace tb
