// Showing a failed action's report.
#include "velmor/actions/failure_box.h"

#include <QMessageBox>

#include "diagnostics_log/diagnostics_log.h"
#include "velmor/actions/console_log.h"

namespace velmor {

void report_action_failure(QWidget* parent, const ProToolsLink& link, std::string_view error_text,
                           const FailureTexts& texts) {
    const FailureReport report = classify_action_failure(error_text, texts);
    if (report.connection_lost && link.set_connected) link.set_connected(false);
    report_action_failure(parent, report);
}

void report_action_failure(QWidget* parent, const FailureReport& report) {
    if (report.print)
        _log(report.log_line, report.level);
    else
        log(report.log_line, report.level);
    if (report.box == FailureBox::Warning)
        QMessageBox::warning(parent, report.title, report.message);
    else
        QMessageBox::critical(parent, report.title, report.message);
}

}  // namespace velmor
