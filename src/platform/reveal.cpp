// Reveal-in-file-manager: one detached process started with an argument vector, never a shell,
// so paths with blanks or quotes need no escaping.
#include "platform/reveal.h"

#include <QFileInfo>
#include <QProcess>

namespace velmor {

bool reveal_in_file_manager(const QString& path) {
#if defined(__APPLE__)
    return QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), path});
#else
    // xdg-open cannot select a file, so it opens the folder that holds it.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
#endif
}

}  // namespace velmor
