// Finding the files shipped with the program (logos, agreement texts, the speech-detection
// library) and the ffmpeg program. Works before any QCoreApplication exists.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmor {

// The resource folder: VELMOR_RESOURCES when set and not empty; else the packaged build's own
// folder (see packaged_resource_dir); else the development tree's resources/ folder.
QString resource_dir();

// Joins path parts onto resource_dir(). Does not check that the result exists.
QString _resource_path(const QStringList& parts);

template <typename... Parts>
QString _resource_path(const Parts&... parts) {
    return _resource_path(QStringList{QString(parts)...});
}

// True when the program runs from an installed package rather than from a build tree.
bool is_packaged_build();

// Full path of the ffmpeg program, computed once on first use (thread-safe). Packaged:
// _resource_path("ffmpeg_bin", "ffmpeg"). Development tree: the first "ffmpeg" on PATH, or
// that same resource path when PATH has none. Whether the file exists is for callers to check.
const QString& FFMPEG();

namespace detail {

// The resource folder of a packaged build whose executable is `exe`: inside a macOS bundle
// (…/Velmor.app/Contents/MacOS/velmor) the bundle's Contents/Resources; otherwise
// <exe dir>/../share/velmor/resources when that folder exists. nullopt for a build tree.
std::optional<QString> packaged_resource_dir(const QString& exe);

// The FFMPEG rule evaluated now, against the current PATH and resource folder.
QString locate_ffmpeg(bool packaged);

}  // namespace detail

}  // namespace velmor
