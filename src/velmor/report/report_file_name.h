// The file name the report's save dialogs propose, for the PDF and for the CSV alike.
#pragma once

#include <QDate>
#include <QString>

namespace velmor {

// "<session> Loudness Report <yyyy-mm-dd><suffix>", the session name cleaned as
// proposed_dated_file_name (common/dated_file_name.h) cleans it. Without a session name:
// "Loudness Report <yyyy-mm-dd><suffix>".
QString proposed_report_file_name(const QString& session_name, const QDate& date,
                                  const QString& suffix = QStringLiteral(".pdf"));

}  // namespace velmor
