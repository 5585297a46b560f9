// The file name the report's save dialogs propose, for the PDF and for the CSV alike.
#pragma once

#include <QDate>
#include <QString>

namespace velmor {

// "<session> Loudness Report <yyyy-mm-dd><suffix>". In the session name "/" and ":" become "-"
// (neither can stand in a file name on macOS), '"' becomes "'" (Qt's own file dialog would read a
// quoted part as a name of its own and save under it), control characters are dropped, blanks at
// either end and leading dots (a hidden file) are removed, and the name is cut at a character so
// that the whole file name stays within 255 bytes of UTF-8. Without a session name:
// "Loudness Report <yyyy-mm-dd><suffix>".
QString proposed_report_file_name(const QString& session_name, const QDate& date,
                                  const QString& suffix = QStringLiteral(".pdf"));

}  // namespace velmor
