// Exporting a loudness analysis as CSV from the report dialog: the file name, then the file. A
// failure ends in the "CSV Error" box and a log line, as a PDF that cannot be written does; the
// caller keeps its results, so the user can try again.
#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/loudness_result.h"

class QWidget;

namespace velmor {

// `path` with ".csv" appended unless it ends so in any letter case.
QString with_csv_suffix(const QString& path);

// Runs the whole export over `parent`. Returns the path written, or empty when the user cancelled
// or the writing failed (after the box has been shown).
QString export_csv_report(QWidget* parent, const QList<LoudnessResult>& results,
                          const std::vector<DeliveryStandard>& standards, const QString& session_name);

}  // namespace velmor
