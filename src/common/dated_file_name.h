// The file names the save dialogs propose for what a session produces (the loudness report's PDF
// and CSV, the rename list): the session's name, what the file is, and the day.
#pragma once

#include <QDate>
#include <QString>

namespace velmor {

// "<session> <title> <yyyy-mm-dd><suffix>". In the session name "/" and ":" become "-" (neither
// can stand in a file name on macOS), '"' becomes "'" (Qt's own file dialog would read a quoted
// part as a name of its own and save under it), control characters are dropped, blanks at either
// end and leading dots (a hidden file) are removed, and the name is cut at a character so that
// the whole file name stays within 255 bytes of UTF-8. Without a session name:
// "<title> <yyyy-mm-dd><suffix>".
QString proposed_dated_file_name(const QString& session_name, const QString& title, const QDate& date,
                                 const QString& suffix);

}  // namespace velmor
