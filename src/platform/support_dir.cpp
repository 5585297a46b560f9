// Resolves the application-support folder without needing a QCoreApplication (the launch line
// is written before the application object exists).
#include "platform/support_dir.h"

#include <QStandardPaths>

namespace velmor {

QString app_support_dir() {
    const QString override_dir = qEnvironmentVariable("VELMOR_SUPPORT_DIR");
    if (!override_dir.isEmpty()) return override_dir;
    // GenericDataLocation does not depend on the application name, so it is the same before and
    // after the Qt application object is created.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmor";
}

}  // namespace velmor
