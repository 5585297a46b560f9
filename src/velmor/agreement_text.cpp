// Loads and joins the two agreement texts from the resource folder.
#include "velmor/agreement_text.h"

#include <QFile>

#include "platform/resources.h"

namespace velmor {

namespace {

// Builds one text from two resource files, read afresh on each call. Each is read on its own, so a
// failure in one leaves the other intact.
QString read_resource_text(const QString& name) {
    QFile file(_resource_path(name));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // readAll() has no failure result of its own; a read that broke off shows only in error(),
        // and its partial bytes are dropped.
        if (file.error() == QFileDevice::NoError) return QString::fromUtf8(bytes);
    }
    return QStringLiteral(
               "[The text file \"%1\" is missing from this installation. Please reinstall "
               "Velmor or contact Zanthral for a copy.]")
        .arg(name);
}

}  // namespace

QString agreement_text() {
    const QString separator(60, QChar(0x2500));
    return read_resource_text(QStringLiteral("eula.txt")) + QStringLiteral("\n\n") + separator +
           QStringLiteral("\n\n") + read_resource_text(QStringLiteral("privacy.txt"));
}

}  // namespace velmor
