// The loudness report's failure texts.
#include "velmor/report/report_failures.h"

namespace velmor {

namespace {

// Builds the records that describe a failed report step, in two forms. Where the cause is known
// beforehand, unavailable fills a whole FailureReport with log line, title and message. Where an
// error turns up only while working, dialog_failure_texts supplies just the action and the box
// title, with no connection test and no printing.
FailureTexts dialog_failure_texts(const QString& action, const QString& title) {
    FailureTexts texts;
    texts.action = action;
    texts.error_title = title;
    texts.connection_test = ConnectionTest::None;
    texts.print = false;
    return texts;
}

FailureReport unavailable(QString log_line, QString title, QString message) {
    FailureReport report;
    report.log_line = std::move(log_line);
    report.level = "warning";
    report.title = std::move(title);
    report.message = std::move(message);
    return report;
}

}  // namespace

FailureReport missing_dependencies_failure(const MissingComponent& missing) {
    // The log line carries the loader's message, while the box text names only the file.
    return unavailable(QStringLiteral("Loudness report unavailable: missing dependency ") + missing.message,
                       QStringLiteral("Missing Dependencies"), missing_dependencies_text(missing));
}

FailureReport ffmpeg_not_found_failure(const QString& path) {
    // The path is used twice, in the log line and in the box text.
    return unavailable(QStringLiteral("Loudness report unavailable: ffmpeg not found at ") + path,
                       QStringLiteral("ffmpeg Not Found"), ffmpeg_not_found_text(path));
}

FailureTexts analysis_failure_texts() {
    return dialog_failure_texts(QStringLiteral("Loudness analysis failed"), QStringLiteral("Analysis Error"));
}

FailureTexts pdf_failure_texts() {
    return dialog_failure_texts(QStringLiteral("PDF export failed"), QStringLiteral("PDF Error"));
}

FailureTexts csv_failure_texts() {
    return dialog_failure_texts(QStringLiteral("CSV export failed"), QStringLiteral("CSV Error"));
}

}  // namespace velmor
