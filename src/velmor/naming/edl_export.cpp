// The export request for the session info text.
#include "velmor/naming/edl_export.h"

#include <QDir>

#include "common/error.h"

namespace velmor {

PrivateExportFile::PrivateExportFile(const char* file_name, const char* purpose)
    : folder_(QDir::tempPath() + QStringLiteral("/velmor-%1-XXXXXX").arg(QLatin1String(purpose))) {
    if (!folder_.isValid())
        throw Error("Could not create a temporary folder for the session export: " +
                    folder_.errorString().toStdString());
    path_ = QDir::toNativeSeparators(folder_.filePath(QString::fromUtf8(file_name))).toStdString();
}

Json session_info_export_body(const std::string& output_path, const std::string& track_list_type) {
    // The parser relies on every one of these: only track blocks, times as sample counts, fades
    // listed as rows of their own, UTF-8, written to a file rather than returned.
    return Json{{"include_file_list", false},
                {"include_clip_list", false},
                {"include_markers", false},
                {"include_plugin_list", false},
                {"include_track_edls", true},
                {"show_sub_frames", false},
                {"include_user_timestamps", false},
                {"track_list_type", track_list_type},
                {"fade_handling_type", "ShowCrossfades"},
                {"location_type", "TLType_Samples"},
                {"text_as_file_format", "UTF8"},
                {"output_type", "ESI_File"},
                {"output_path", output_path}};
}

void export_track_edl(PTSLClient& client, const std::string& output_path,
                      const std::string& track_list_type) {
    client.send_command("CId_ExportSessionInfoAsText",
                        session_info_export_body(output_path, track_list_type));
}

}  // namespace velmor
