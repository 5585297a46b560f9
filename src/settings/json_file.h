// Reading and writing the program's own JSON files in the application-support folder. Reading
// is silent (a missing or broken file means defaults); writing replaces the file atomically,
// so a crash mid-write never leaves half a presets or undo file, and a file that could not be
// read is kept beside the new one rather than destroyed.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/json.h"

namespace velmor {

// The parsed file, or nullopt when it is missing, unreadable or not valid JSON. Never throws.
std::optional<Json> read_json_file(const QString& path);

// Replaces `path` with `bytes`: creates the folder when missing, writes a temporary file in the
// same folder, flushes it and renames it over the old file. Throws velmor::Error with a
// readable reason when any step fails; the old file is then left as it was.
void write_text_atomically(const QString& path, const QByteArray& bytes);

// Copies the file `path` to "<path>.unreadable-<yyyyMMdd-HHmmss>" (local time; "-2", "-3", …
// appended when that name is taken) and returns the copy's path. Throws velmor::Error when the
// copy cannot be made.
QString keep_copy_aside(const QString& path);

// When `path` exists but is not valid JSON, copies it to "<path>.unreadable-<yyyyMMdd-HHmmss>"
// (local time; "-2", "-3", … appended when that name is taken) and returns the copy's path.
// Returns an empty string when there was nothing to keep. Throws velmor::Error when the copy
// cannot be made, so the caller does not overwrite the only copy.
QString keep_unreadable_copy(const QString& path);

// keep_unreadable_copy, then write_text_atomically: the way every settings file is saved.
void write_settings_file(const QString& path, const QByteArray& bytes);

}  // namespace velmor
