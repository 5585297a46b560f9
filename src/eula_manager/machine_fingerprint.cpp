// Machine fingerprint from QSysInfo (Linux: /etc/machine-id; macOS: the IOPlatformUUID).
#include "eula_manager/machine_fingerprint.h"

#include <QCryptographicHash>
#include <QString>
#include <QSysInfo>

namespace velmor {

std::string machine_fingerprint() {
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) id = QSysInfo::machineHostName().toUtf8();
    return QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace velmor
