// The proposed report file name.
#include "velmor/report/report_file_name.h"

#include "common/dated_file_name.h"

namespace velmor {

QString proposed_report_file_name(const QString& session_name, const QDate& date, const QString& suffix) {
    return proposed_dated_file_name(session_name, QStringLiteral("Loudness Report"), date, suffix);
}

}  // namespace velmor
