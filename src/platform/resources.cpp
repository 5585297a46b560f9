// Resource-folder and ffmpeg lookup. The packaged layouts are checked by path, so the same rule
// runs (and is tested) on every platform.
#include "platform/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/executable_path.h"

namespace velmor {

namespace detail {

std::optional<QString> packaged_resource_dir(const QString& exe) {
    if (exe.isEmpty()) return std::nullopt;
    const QString exe_dir = QFileInfo(exe).absolutePath();
    // A macOS bundle always has Contents/Resources beside Contents/MacOS.
    if (exe_dir.endsWith(QStringLiteral(".app/Contents/MacOS")))
        return QDir::cleanPath(exe_dir + QStringLiteral("/../Resources"));
    const QString shared = QDir::cleanPath(exe_dir + QStringLiteral("/../share/velmor/resources"));
    if (QFileInfo(shared).isDir()) return shared;
    return std::nullopt;
}

QString locate_ffmpeg(bool packaged) {
    const QString bundled = _resource_path("ffmpeg_bin", "ffmpeg");
    if (packaged) return bundled;
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return on_path.isEmpty() ? bundled : on_path;
}

}  // namespace detail

QString resource_dir() {
    const QString override_dir = qEnvironmentVariable("VELMOR_RESOURCES");
    if (!override_dir.isEmpty()) return override_dir;
    if (const auto packaged = detail::packaged_resource_dir(executable_path())) return *packaged;
    return QStringLiteral(VELMOR_DEV_RESOURCES);
}

QString _resource_path(const QStringList& parts) {
    QString path = resource_dir();
    for (const QString& part : parts) path += QLatin1Char('/') + part;
    return path;
}

bool is_packaged_build() { return detail::packaged_resource_dir(executable_path()).has_value(); }

const QString& FFMPEG() {
    static const QString path = detail::locate_ffmpeg(is_packaged_build());
    return path;
}

}  // namespace velmor
