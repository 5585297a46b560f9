// Classifying a failed action's error text.
#include "velmor/actions/action_failure.h"

#include "common/text.h"
#include "ptsl_client/connection_failure.h"
#include "ptsl_client/ptsl_response.h"

namespace velmor {

namespace {

bool connection_lost(std::string_view error_text, ConnectionTest test) {
    switch (test) {
        case ConnectionTest::Broad:
            return is_connection_failure(error_text);
        case ConnectionTest::ExactCase:
            return is_connection_failure_exact_case(error_text);
        case ConnectionTest::None:
            return false;
    }
    return false;
}

}  // namespace

FailureReport classify_action_failure(std::string_view error_text, const FailureTexts& texts) {
    FailureReport report;
    report.box = texts.box;
    report.print = texts.print;
    if (connection_lost(error_text, texts.connection_test)) {
        report.connection_lost = true;
        report.log_line = texts.action + QStringLiteral(": Pro Tools not connected.");
        report.level = "warning";
        report.title = PRO_TOOLS_NOT_CONNECTED_TITLE;
        report.message = PRO_TOOLS_NOT_CONNECTED_TEXT;
        return report;
    }
    const std::string lower = text::ascii_lower(error_text);
    for (const KnownFailure& known : texts.known) {
        for (const std::string& part : known.lower_substrings) {
            if (lower.find(part) == std::string::npos) continue;
            report.log_line = known.log_line;
            report.level = "warning";
            report.title = known.title;
            report.message = known.message;
            return report;
        }
    }
    // Pro Tools' messages, never its JSON error document; the log line says what the box says.
    const QString error = QString::fromStdString(readable_error_text(error_text));
    report.log_line = texts.action + QStringLiteral(": ") + error;
    report.title = texts.error_title;
    report.message = texts.message_before + error + texts.message_after;
    return report;
}

}  // namespace velmor
