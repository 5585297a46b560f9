// velmor-measure: batch loudness measurement of audio files on the same engine as the loudness
// report. Channel files of one clip are grouped and measured as one clip; results go to standard
// output as JSON Lines (--json) or a table, progress and problems to standard error.
//
//   velmor-measure [--json] [--standards "EBU R128,Netflix"] [--jobs N] [--quiet]
//                  [--pdf REPORT.pdf [--session-name TEXT] [--project TEXT]] [--csv RESULTS.csv]
//                  [--] FILE...
//
// --pdf also writes the PDF loudness report of the measured clips, with the report settings of
// the application-support folder (report_settings.json) when there are any. The application
// takes the report's project name from its naming settings; here --project gives it. --csv also
// writes the values and verdicts as CSV, the same file as the report dialog's "Export CSV…". The
// custom delivery specs of that folder's delivery_specs.json are judged and chosen like the
// built-ins.
//
// File names are used as the bytes the system passed, so a name that is not valid UTF-8 is found
// like any other; one that starts with "-" goes after "--".
//
// Exit status: 0 every clip measured, 1 some clip could not be measured, 2 usage error, 3 the
// measurement itself failed, 4 the PDF report could not be written, 130 interrupted.
// 5: the CSV could not be written (the PDF, when asked for, is written all the same).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include "clip_grouping.h"
#include "common/worker_thread.h"
#include "measure_output.h"
#include "velmor/loudness/delivery_specs_file.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/loudness_worker.h"
#include "velmor/report/loudness_csv.h"
#include "velmor/report/render/report_pdf.h"
#include "velmor/report/report_table.h"

namespace {

// The measuring thread has nothing left to do once the results are out: this only bounds the wait
// for it to leave its event loop.
constexpr int MEASURE_THREAD_STOP_WAIT_MS = 10000;

std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int) { g_interrupted.store(true); }

void say(const QString& text) {
    std::fputs(("velmor-measure: " + text + "\n").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Standard keys from a comma-separated list of keys or short codes (case ignored); empty on an
// unknown entry, with the message in `problem`.
std::vector<std::string> parse_standards(const QString& list, QString& problem) {
    std::vector<std::string> chosen;
    for (const QString& raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString want = raw.trimmed();
        const std::optional<std::string> found = velmor::standard_key_for(want.toStdString());
        if (!found) {
            QStringList known;
            for (const velmor::DeliveryStandard& s : velmor::delivery_standards())
                known << QString::fromStdString(s.key + " (" + s.code + ")");
            problem = QStringLiteral("unknown standard \"%1\"; known: %2").arg(want, known.join(", "));
            return {};
        }
        if (std::find(chosen.begin(), chosen.end(), *found) == chosen.end()) chosen.push_back(*found);
    }
    return chosen;
}

// The file arguments exactly as the system passed them. QCoreApplication::arguments() decodes
// them, and a name that is not valid UTF-8 would come back as a different name; this walks argv
// the way QCommandLineParser does (options start with "-", "--list" and "--n" style options take
// the next argument, "-" alone is a file, everything after "--" is a file).
std::vector<std::string> native_file_arguments(int argc, char** argv,
                                               const QStringList& options_with_values) {
    std::vector<std::string> files;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (only_files || arg.empty() || arg == "-" || arg.front() != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            only_files = true;
        } else if (arg.rfind("--", 0) == 0 &&
                   options_with_values.contains(QString::fromStdString(arg.substr(2)))) {
            ++i;  // its value
        }
    }
    return files;
}

// True when the command line asks for a PDF: drawing its graphs needs the GUI application (on
// the off-screen platform when no other is chosen); measuring alone does not.
bool wants_pdf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return false;
        if (arg == "--pdf" || arg.rfind("--pdf=", 0) == 0) return true;
    }
    return false;
}

std::unique_ptr<QCoreApplication> make_application(int& argc, char** argv) {
    if (!wants_pdf(argc, argv)) return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> application = make_application(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("velmor-measure"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures the loudness of audio files: integrated loudness, loudness range and true peak (EBU R128), "
        "Leq(m) and dialog-gated loudness, judged against delivery standards. Channel files of one clip "
        "(Mix.L.wav, Mix.R.wav, ...) are measured together as one clip."));
    const QCommandLineOption help_opt = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files to measure."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption json_opt(QStringLiteral("json"),
                                      QStringLiteral("One JSON object per clip per line."));
    const QCommandLineOption standards_opt(
        QStringLiteral("standards"),
        QStringLiteral("Comma-separated standards to judge (keys or short codes, custom specs of "
                       "delivery_specs.json included); default all. Leq(m) and dialog-gated loudness are "
                       "measured only when a chosen standard needs them."),
        QStringLiteral("list"));
    const QCommandLineOption jobs_opt(QStringLiteral("jobs"),
                                      QStringLiteral("Clips measured at once (1-32, default 4)."),
                                      QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption quiet_opt(QStringLiteral("quiet"),
                                       QStringLiteral("No progress on standard error."));
    const QCommandLineOption pdf_opt(
        QStringLiteral("pdf"),
        QStringLiteral(
            "Also write the PDF loudness report of the measured clips to this file, with the report "
            "settings of the application-support folder."),
        QStringLiteral("file"));
    const QCommandLineOption session_opt(
        QStringLiteral("session-name"),
        QStringLiteral("The name under the report's title (default: the PDF's "
                       "file name without its extension)."),
        QStringLiteral("text"));
    const QCommandLineOption csv_opt(
        QStringLiteral("csv"),
        QStringLiteral(
            "Also write the measured values and each standard's verdict and gain to this CSV file."),
        QStringLiteral("file"));
    const QCommandLineOption project_opt(
        QStringLiteral("project"),
        QStringLiteral("The project name in the report's title block (default: none)."),
        QStringLiteral("text"));
    parser.addOptions({json_opt, standards_opt, jobs_opt, quiet_opt, pdf_opt, session_opt, project_opt, csv_opt});
    // parse() rather than process(): a usage error exits with 2, not process()'s 1.
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText() +
            QStringLiteral(" (see --help; a file name that starts with \"-\" goes after \"--\")"));
        return 2;
    }
    if (parser.isSet(help_opt)) parser.showHelp(0);

    const std::vector<std::string> files =
        native_file_arguments(argc, argv,
                              standards_opt.names() + jobs_opt.names() + pdf_opt.names() +
                                  session_opt.names() + project_opt.names() + csv_opt.names());
    if (files.empty()) {
        say(QStringLiteral("no audio files given (see --help)"));
        return 2;
    }
    bool jobs_ok = false;
    const int jobs = parser.value(jobs_opt).toInt(&jobs_ok);
    if (!jobs_ok || jobs < 1 || jobs > 32) {
        say(QStringLiteral("--jobs takes a whole number from 1 to 32, not \"%1\"")
                .arg(parser.value(jobs_opt)));
        return 2;
    }
    // The user's delivery specs of the support folder join the built-ins; a refused file leaves
    // the built-ins alone.
    if (const std::string refusal = velmor::load_custom_standards(); !refusal.empty())
        say(QString::fromStdString(refusal) +
            QStringLiteral("; judging against the built-in standards only"));
    std::vector<std::string> standards;
    if (parser.isSet(standards_opt)) {
        QString problem;
        standards = parse_standards(parser.value(standards_opt), problem);
        if (standards.empty()) {
            say(problem.isEmpty() ? QStringLiteral("--standards names no standard") : problem);
            return 2;
        }
    } else {
        standards = velmor::delivery_standard_keys();
    }

    for (const QCommandLineOption* pdf_only : {&session_opt, &project_opt})
        if (parser.isSet(*pdf_only) && !parser.isSet(pdf_opt)) {
            say(QStringLiteral("--%1 goes with --pdf").arg(pdf_only->names().first()));
            return 2;
        }
    const QString pdf_path = parser.value(pdf_opt);
    if (parser.isSet(pdf_opt) && pdf_path.isEmpty()) {
        say(QStringLiteral("--pdf needs a file name"));
        return 2;
    }

    const QString csv_path = parser.value(csv_opt);
    if (parser.isSet(csv_opt) && csv_path.isEmpty()) {
        say(QStringLiteral("--csv needs a file name"));
        return 2;
    }

    velmor::AnalysisOptions opts;
    opts.max_workers = jobs;
    opts.run_di = opts.run_leqm = false;
    for (const std::string& key : standards) {
        opts.run_di = opts.run_di || velmor::find_standard(key)->needs_dialog_gated();
        opts.run_leqm = opts.run_leqm || velmor::find_standard(key)->needs_leqm();
    }

    const velmor::ClipFileMap clips = velmor::group_clip_files(files);
    const bool quiet = parser.isSet(quiet_opt);
    if (!quiet)
        say(QStringLiteral("measuring %1 clip(s) from %2 file(s), %3 at a time")
                .arg(clips.size())
                .arg(qulonglong(files.size()))
                .arg(std::min<std::size_t>(std::size_t(jobs), clips.size())));

    // Deleted on its own thread once that thread has ended.
    QPointer<velmor::LoudnessWorker> worker = new velmor::LoudnessWorker(clips, std::nullopt, opts);

    int status = 0;
    QObject::connect(worker, &velmor::LoudnessWorker::progress, &app, [&](int current, int total) {
        if (!quiet && current < total && !g_interrupted.load())
            say(QStringLiteral("%1/%2 clips measured").arg(current + 1).arg(total));
    });
    QObject::connect(
        worker, &velmor::LoudnessWorker::finished, &app, [&](const QList<velmor::LoudnessResult>& results) {
            if (g_interrupted.load()) {
                say(QStringLiteral("interrupted"));
                status = 130;
            } else if (parser.isSet(json_opt)) {
                for (const velmor::LoudnessResult& r : results) {
                    const auto clip = std::find_if(clips.begin(), clips.end(),
                                                   [&](const auto& c) { return c.name == r.name; });
                    std::printf("%s\n", velmor::json_line(r, *clip, standards).c_str());
                }
            } else {
                std::fputs(velmor::text_table(results, clips, standards).toLocal8Bit().constData(), stdout);
            }
            std::fflush(stdout);
            if (status == 0 && !pdf_path.isEmpty()) {
                velmor::ReportOptions report = velmor::load_report_settings();
                report.enabled_standards = standards;
                report.run_di = opts.run_di;
                report.run_leqm = opts.run_leqm;
                report.project_name =
                    velmor::capped_report_text(parser.value(project_opt).trimmed().toStdString());
                const QString session = parser.isSet(session_opt) ? parser.value(session_opt)
                                                                  : QFileInfo(pdf_path).completeBaseName();
                try {
                    velmor::generate_report_pdf(
                        std::vector<velmor::LoudnessResult>(results.begin(), results.end()), pdf_path,
                        session.toStdString(), report);
                    if (!quiet) say(QStringLiteral("report written to ") + pdf_path);
                } catch (const std::exception& e) {
                    say(QStringLiteral("PDF report failed: ") + QString::fromUtf8(e.what()));
                    status = 4;
                }
            }
            if (status != 130 && !csv_path.isEmpty()) {
                // The standards in their display order, as the report dialog's table and CSV list them.
                velmor::AnalysisOptions chosen;
                chosen.enabled_standards = standards;
                try {
                    velmor::write_loudness_csv(csv_path, results, velmor::verdict_standards(chosen));
                    if (!quiet) say(QStringLiteral("CSV written to ") + csv_path);
                } catch (const std::exception& e) {
                    say(QStringLiteral("CSV export failed: ") + QString::fromUtf8(e.what()));
                    if (status == 0) status = 5;
                }
            }
            int failed = 0;
            for (const velmor::LoudnessResult& r : results) {
                if (!r.warning.empty())
                    say(QStringLiteral("%1: warning: %2")
                            .arg(QString::fromStdString(r.name), QString::fromStdString(r.warning)));
                if (!r.is_error()) continue;
                ++failed;
                say(QStringLiteral("%1: %2").arg(QString::fromStdString(r.name),
                                                 QString::fromStdString(*r.error)));
            }
            if (status == 0 && failed > 0) {
                say(QStringLiteral("%1 of %2 clip(s) could not be measured").arg(failed).arg(results.size()));
                status = 1;
            }
            app.quit();
        });
    QObject::connect(worker, &velmor::LoudnessWorker::error, &app, [&](const QString& message) {
        say(QStringLiteral("measurement failed: ") + message);
        status = 3;
        app.quit();
    });

    // Ctrl-C or a termination request stops the measuring threads and their ffmpeg children.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    QTimer interrupt_check;
    QObject::connect(&interrupt_check, &QTimer::timeout, &app, [&] {
        if (g_interrupted.load() && worker) worker->cancel();
    });
    interrupt_check.start(50);

    velmor::WorkerThread thread;
    thread.start(worker.data(), &velmor::LoudnessWorker::run);
    app.exec();
    interrupt_check.stop();
    // The worker has reported and returned; its thread only has to leave its event loop.
    thread.stop(MEASURE_THREAD_STOP_WAIT_MS);
    return status;
}
