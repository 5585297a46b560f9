// CId_RenameTargetClip: renames a clip everywhere it is placed and, when asked, its audio files
// on disk. Pro Tools refuses (with a warning, renaming nothing) a clip that touches a fade, and
// refuses with an error a name that is taken or a file that would be overwritten.
#pragma once

#include <string>

#include "session_model.h"

namespace velmor::standin {

// `clip_name` is the clip's name, or one of its channel clip names ("Music_A.L"). With
// `rename_file`, every file of the clip becomes new_name + its channel suffix + its extension in
// the same folder; all targets are checked before the first file is touched, and a rename that
// fails midway is rolled back. Throws CommandFailure; on any failure the session and the disk
// are as before.
void rename_clip(Session& session, const std::string& clip_name, const std::string& new_name,
                 bool rename_file);

}  // namespace velmor::standin
