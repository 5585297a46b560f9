// Checks before an analysis.
#include "velmor/report/report_checks.h"

#include <QFileInfo>
#include <exception>

#include "di_loudness/libdi.h"

namespace velmor {

// Turns each precondition of a loudness analysis into a plain answer and builds the text shown
// when it is not met. The library check works by really loading it through _get_lib, so a load
// that throws a std::exception becomes a MissingComponent instead of reaching the caller.
std::optional<MissingComponent> missing_analysis_component() {
    try {
        _get_lib();
        return std::nullopt;
    } catch (const std::exception& e) {
        return MissingComponent{QStringLiteral("libdi.dylib"), QString::fromUtf8(e.what())};
    }
}

bool ffmpeg_present(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // A directory at this path exists but is not a file, so it counts as absent.
    return info.exists() && info.isFile();
}

QString missing_dependencies_text(const MissingComponent& missing) {
    // Only the file name goes into this text; the loader's message stays in missing.message.
    return QStringLiteral(
               "The loudness report requires additional packages.\n\n"
               "Reinstall Velmor from its installer: the speech-detection library ships "
               "inside the application's Resources folder and must not be moved or removed.\n\n"
               "Missing: ") +
           missing.name;
}

QString ffmpeg_not_found_text(const QString& path) {
    return QStringLiteral("ffmpeg binary not found at:\n") + path +
           QStringLiteral("\n\nDownload a static macOS build from ") + QLatin1String(FFMPEG_DOWNLOAD_URL) +
           QStringLiteral("\nand place it at  ffmpeg_bin/ffmpeg  next to the app.");
}

}  // namespace velmor
