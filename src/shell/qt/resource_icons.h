// The program's icons from its resources, one QIcon per name for the whole run.
#pragma once

#include <QIcon>
#include <QString>

namespace tb {

// ":/tunebeacon/NAME-SIZE.png" in every size the resources have. Qt decodes each picture as
// it is added, so the window's icon and the tray's, which are the same pictures, share one.
QIcon resourceIcon(const QString& name);

} // namespace tb
