// The loudness report flow.
#include "velmor/report/loudness_report_flow.h"

#include <QMessageBox>
#include <string>

#include "platform/resources.h"
#include "velmor/actions/console_log.h"
#include "velmor/report/analysis_clips.h"
#include "velmor/report/analysis_options_dialog.h"
#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/render/report_settings.h"
#include "velmor/report/report_checks.h"

namespace velmor {

void open_loudness_report(QWidget* parent, const ProToolsLink& link, const std::string& project_name) {
    if (const std::optional<MissingComponent> missing = missing_analysis_component()) {
        _log(QStringLiteral("Loudness report unavailable: missing dependency ") + missing->message,
             "warning");
        QMessageBox::critical(parent, QStringLiteral("Missing Dependencies"),
                              missing_dependencies_text(*missing));
        return;
    }

    const QString& ffmpeg = FFMPEG();
    if (!ffmpeg_present(ffmpeg)) {
        _log(QStringLiteral("Loudness report unavailable: ffmpeg not found at ") + ffmpeg, "warning");
        QMessageBox::critical(parent, QStringLiteral("ffmpeg Not Found"), ffmpeg_not_found_text(ffmpeg));
        return;
    }

    AnalysisClips clips = resolve_clips_for_analysis(link);
    if (clips.clip_file_map.empty()) {
        QMessageBox::warning(parent, QStringLiteral("No Clips"),
                             QStringLiteral("No clips found on selected tracks.\n\n"
                                            "Make sure Pro Tools is connected, a session is open, and the "
                                            "tracks you want to analyse are selected in Pro Tools."));
        return;
    }

    const std::string name = session_name(link);

    AnalysisOptionsDialog options(parent);
    if (options.exec() != QDialog::Accepted) return;
    Json opts = options.get_opts();
    AnalysisOptionsDialog::save_opts(opts);
    // After saving: the PDF report takes the project name from here, the options file never has it.
    const QString project = QString::fromStdString(project_name).trimmed();
    if (!project.isEmpty()) opts[REPORT_PROJECT_NAME_KEY] = project.toStdString();

    LoudnessReportDialog report(std::move(clips.clip_file_map),
                                name.empty() ? QStringLiteral("Session") : QString::fromStdString(name),
                                clips.session_meta, opts, parent);
    report.exec();
}

}  // namespace velmor
