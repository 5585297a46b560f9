// Asking Pro Tools to write the session info text (track blocks with their clip rows, times in
// samples, fades as rows of their own) for the tracks selected in Pro Tools into a file.
#pragma once

#include <string>

#include "ptsl_client/ptsl_client.h"

namespace velmor {

// The temporary export files, in the system's temporary folder, overwritten by every export.
inline constexpr char SESSION_INFO_FILE_NAME[] = "session_info_velmor.txt";
inline constexpr char SESSION_INFO_SORT_FILE_NAME[] = "session_info_velmor_sort.txt";

// The "CId_ExportSessionInfoAsText" body for `output_path` (UTF-8).
Json session_info_export_body(const std::string& output_path,
                              const std::string& track_list_type = "SelectedTracksOnly");

// Returns once Pro Tools has written the file. Errors of send_command pass through unchanged.
void export_track_edl(PTSLClient& client, const std::string& output_path,
                      const std::string& track_list_type = "SelectedTracksOnly");

}  // namespace velmor
