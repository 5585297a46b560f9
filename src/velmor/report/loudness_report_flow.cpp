// The loudness report flow.
#include "velmor/report/loudness_report_flow.h"

#include <QMessageBox>
#include <string>

#include "platform/resources.h"
#include "velmor/actions/failure_box.h"
#include "velmor/report/analysis_clips.h"
#include "velmor/report/analysis_options_dialog.h"
#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/render/report_settings.h"
#include "velmor/report/report_checks.h"
#include "velmor/report/report_failures.h"

namespace velmor {

// Each step can end the flow, and the cheap checks come first: components, then ffmpeg, then the
// clips. The user is asked for options only once there is something to analyse.
void open_loudness_report(QWidget* parent, const ProToolsLink& link, const std::string& project_name) {
    if (const std::optional<MissingComponent> missing = missing_analysis_component()) {
        report_action_failure(parent, missing_dependencies_failure(*missing));
        return;
    }

    const QString& ffmpeg = FFMPEG();
    if (!ffmpeg_present(ffmpeg)) {
        report_action_failure(parent, ffmpeg_not_found_failure(ffmpeg));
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

    // May be empty; the report dialog is then given "Session" as the name.
    const std::string name = session_name(link);

    AnalysisOptionsDialog options(parent);
    // Cancelling here leaves the saved options as they were, since save_opts runs only after
    // acceptance.
    if (options.exec() != QDialog::Accepted) return;
    Json opts = options.get_opts();
    AnalysisOptionsDialog::save_opts(opts);
    // After saving: the PDF report takes the project name from here, the options file never has it.
    const QString project = QString::fromStdString(project_name).trimmed();
    // A project name of nothing but spaces trims to empty and adds no key.
    if (!project.isEmpty()) opts[REPORT_PROJECT_NAME_KEY] = project.toStdString();

    // Only the clip map is moved out of `clips`, so session_meta is still valid in the same call.
    // The constructor already starts the analysis; exec then blocks until the dialog closes.
    LoudnessReportDialog report(std::move(clips.clip_file_map),
                                name.empty() ? QStringLiteral("Session") : QString::fromStdString(name),
                                clips.session_meta, opts, parent);
    report.exec();
}

}  // namespace velmor
