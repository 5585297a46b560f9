// What must be in place before a loudness analysis can run: the files loaded at run time (the
// speech-detection library) and the ffmpeg program, with the texts the user is shown when one
// is missing.
#pragma once

#include <QString>
#include <optional>

namespace velmor {

// Where the "ffmpeg Not Found" box sends the user for a static macOS build of ffmpeg.
inline constexpr char FFMPEG_DOWNLOAD_URL[] = "https://evermeet.cx/ffmpeg/";

struct MissingComponent {
    QString name;     // file name, e.g. "libdi.dylib"
    QString message;  // the loader's message
};

// The first run-time component that cannot be loaded, or nullopt when all load.
std::optional<MissingComponent> missing_analysis_component();

// True when `path` is an existing regular file (a link to one counts).
bool ffmpeg_present(const QString& path);

// Texts of the two boxes.
QString missing_dependencies_text(const MissingComponent& missing);
QString ffmpeg_not_found_text(const QString& path);

}  // namespace velmor
