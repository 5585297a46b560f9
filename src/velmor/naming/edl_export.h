// Asking Pro Tools to write the session info text (track blocks with their clip rows, times in
// samples, fades as rows of their own) for the tracks selected in Pro Tools into a file.
#pragma once

#include <QTemporaryDir>
#include <string>

#include "ptsl_client/ptsl_client.h"

namespace velmor {

// The names of the temporary export files, each inside a PrivateExportFile folder.
inline constexpr char SESSION_INFO_FILE_NAME[] = "session_info_velmor.txt";
inline constexpr char SESSION_INFO_SORT_FILE_NAME[] = "session_info_velmor_sort.txt";

// A folder of our own in the system's temporary folder holding one export file: a fixed file name
// in the shared temporary folder could be created beforehand by another user (a link pointing
// elsewhere, or a file with their text). The folder and its file go when this object goes.
// Used by the preview, the loudness report and the sort scan alike.
class PrivateExportFile {
public:
    // `file_name` such as SESSION_INFO_FILE_NAME; `purpose` names the folder
    // ("velmor-<purpose>-XXXXXX"). Throws Error when the folder cannot be made.
    PrivateExportFile(const char* file_name, const char* purpose);
    PrivateExportFile(const PrivateExportFile&) = delete;
    PrivateExportFile& operator=(const PrivateExportFile&) = delete;

    // The file's path with native separators, UTF-8; the file does not exist until Pro Tools
    // writes it.
    const std::string& path() const { return path_; }

private:
    QTemporaryDir folder_;
    std::string path_;
};

// The "CId_ExportSessionInfoAsText" body for `output_path` (UTF-8).
Json session_info_export_body(const std::string& output_path,
                              const std::string& track_list_type = "SelectedTracksOnly");

// Returns once Pro Tools has written the file. Errors of send_command pass through unchanged.
void export_track_edl(PTSLClient& client, const std::string& output_path,
                      const std::string& track_list_type = "SelectedTracksOnly");

}  // namespace velmor
