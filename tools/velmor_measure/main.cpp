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

// The command line's options (--help apart).
struct Options {
    const QCommandLineOption json{QStringLiteral("json"),
                                  QStringLiteral("One JSON object per clip per line.")};
    const QCommandLineOption standards{
        QStringLiteral("standards"),
        QStringLiteral("Comma-separated standards to judge (keys or short codes, custom specs of "
                       "delivery_specs.json included); default all. Leq(m) and dialog-gated loudness are "
                       "measured only when a chosen standard needs them."),
        QStringLiteral("list")};
    const QCommandLineOption jobs{QStringLiteral("jobs"),
                                  QStringLiteral("Clips measured at once (1-32, default 4)."),
                                  QStringLiteral("n"), QStringLiteral("4")};
    const QCommandLineOption quiet{QStringLiteral("quiet"), QStringLiteral("No progress on standard error.")};
    const QCommandLineOption pdf{
        QStringLiteral("pdf"),
        QStringLiteral(
            "Also write the PDF loudness report of the measured clips to this file, with the report "
            "settings of the application-support folder."),
        QStringLiteral("file")};
    const QCommandLineOption session{QStringLiteral("session-name"),
                                     QStringLiteral("The name under the report's title (default: the PDF's "
                                                    "file name without its extension)."),
                                     QStringLiteral("text")};
    const QCommandLineOption csv{
        QStringLiteral("csv"),
        QStringLiteral(
            "Also write the measured values and each standard's verdict and gain to this CSV file."),
        QStringLiteral("file")};
    const QCommandLineOption project{
        QStringLiteral("project"),
        QStringLiteral("The project name in the report's title block (default: none)."),
        QStringLiteral("text")};
};

// The description, the options and the file arguments for --help and the parser; returns the
// help option.
QCommandLineOption describe_command_line(QCommandLineParser& parser, const Options& o) {
    parser.setApplicationDescription(QStringLiteral(
        "Measures the loudness of audio files: integrated loudness, loudness range and true peak (EBU R128), "
        "Leq(m) and dialog-gated loudness, judged against delivery standards. Channel files of one clip "
        "(Mix.L.wav, Mix.R.wav, ...) are measured together as one clip."));
    const QCommandLineOption help_opt = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files to measure."),
                                 QStringLiteral("FILE..."));
    parser.addOptions({o.json, o.standards, o.jobs, o.quiet, o.pdf, o.session, o.project, o.csv});
    return help_opt;
}

// What the command line asks for.
struct Request {
    std::vector<std::string> files;
    std::vector<std::string> standards;  // keys, in the order given
    velmor::AnalysisOptions opts;        // the jobs and the measurements the standards need
    bool json = false;
    bool quiet = false;
    QString pdf_path;  // "" for no report
    QString session_name;
    QString project;
    QString csv_path;  // "" for no CSV
};

// The standards to judge: those of --standards, else all. False after saying why the list is
// not usable.
bool choose_standards(const QCommandLineParser& parser, const Options& o,
                      std::vector<std::string>& standards) {
    // The user's delivery specs of the support folder join the built-ins; a refused file leaves
    // the built-ins alone.
    if (const std::string refusal = velmor::load_custom_standards(); !refusal.empty())
        say(QString::fromStdString(refusal) +
            QStringLiteral("; judging against the built-in standards only"));
    if (parser.isSet(o.standards)) {
        QString problem;
        standards = parse_standards(parser.value(o.standards), problem);
        if (standards.empty()) {
            say(problem.isEmpty() ? QStringLiteral("--standards names no standard") : problem);
            return false;
        }
    } else {
        standards = velmor::delivery_standard_keys();
    }
    return true;
}

// The parsed command line checked and read into `request`; false after a usage error has been
// said (exit status 2).
bool read_request(const QCommandLineParser& parser, const Options& o, int argc, char** argv,
                  Request& request) {
    request.files = native_file_arguments(argc, argv,
                                          o.standards.names() + o.jobs.names() + o.pdf.names() +
                                              o.session.names() + o.project.names() + o.csv.names());
    if (request.files.empty()) {
        say(QStringLiteral("no audio files given (see --help)"));
        return false;
    }
    bool jobs_ok = false;
    const int jobs = parser.value(o.jobs).toInt(&jobs_ok);
    if (!jobs_ok || jobs < 1 || jobs > 32) {
        say(QStringLiteral("--jobs takes a whole number from 1 to 32, not \"%1\"").arg(parser.value(o.jobs)));
        return false;
    }
    if (!choose_standards(parser, o, request.standards)) return false;

    for (const QCommandLineOption* pdf_only : {&o.session, &o.project})
        if (parser.isSet(*pdf_only) && !parser.isSet(o.pdf)) {
            say(QStringLiteral("--%1 goes with --pdf").arg(pdf_only->names().first()));
            return false;
        }
    request.pdf_path = parser.value(o.pdf);
    if (parser.isSet(o.pdf) && request.pdf_path.isEmpty()) {
        say(QStringLiteral("--pdf needs a file name"));
        return false;
    }

    request.csv_path = parser.value(o.csv);
    if (parser.isSet(o.csv) && request.csv_path.isEmpty()) {
        say(QStringLiteral("--csv needs a file name"));
        return false;
    }

    velmor::AnalysisOptions& opts = request.opts;
    opts.max_workers = jobs;
    opts.run_di = opts.run_leqm = false;
    for (const std::string& key : request.standards) {
        opts.run_di = opts.run_di || velmor::find_standard(key)->needs_dialog_gated();
        opts.run_leqm = opts.run_leqm || velmor::find_standard(key)->needs_leqm();
    }
    request.json = parser.isSet(o.json);
    request.quiet = parser.isSet(o.quiet);
    request.session_name =
        parser.isSet(o.session) ? parser.value(o.session) : QFileInfo(request.pdf_path).completeBaseName();
    request.project = parser.value(o.project);
    return true;
}

// The results on standard output: JSON Lines or the table.
void print_results(const QList<velmor::LoudnessResult>& results, const velmor::ClipFileMap& clips,
                   const Request& request) {
    if (request.json) {
        for (const velmor::LoudnessResult& r : results) {
            const auto clip =
                std::find_if(clips.begin(), clips.end(), [&](const auto& c) { return c.name == r.name; });
            std::printf("%s\n", velmor::json_line(r, *clip, request.standards).c_str());
        }
    } else {
        std::fputs(velmor::text_table(results, clips, request.standards).toLocal8Bit().constData(), stdout);
    }
    std::fflush(stdout);
}

// The PDF report of the results; false after saying why it could not be written.
bool write_pdf(const QList<velmor::LoudnessResult>& results, const Request& request) {
    velmor::ReportOptions report = velmor::load_report_settings();
    report.enabled_standards = request.standards;
    report.run_di = request.opts.run_di;
    report.run_leqm = request.opts.run_leqm;
    report.project_name = velmor::capped_report_text(request.project.trimmed().toStdString());
    try {
        velmor::generate_report_pdf(std::vector<velmor::LoudnessResult>(results.begin(), results.end()),
                                    request.pdf_path, request.session_name.toStdString(), report);
        if (!request.quiet) say(QStringLiteral("report written to ") + request.pdf_path);
    } catch (const std::exception& e) {
        say(QStringLiteral("PDF report failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// The CSV of the results; false after saying why it could not be written.
bool write_csv(const QList<velmor::LoudnessResult>& results, const Request& request) {
    // The standards in their display order, as the report dialog's table and CSV list them.
    velmor::AnalysisOptions chosen;
    chosen.enabled_standards = request.standards;
    try {
        velmor::write_loudness_csv(request.csv_path, results, velmor::verdict_standards(chosen));
        if (!request.quiet) say(QStringLiteral("CSV written to ") + request.csv_path);
    } catch (const std::exception& e) {
        say(QStringLiteral("CSV export failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Says each clip's warning and error; returns the number of clips that could not be measured.
int say_clip_problems(const QList<velmor::LoudnessResult>& results) {
    int failed = 0;
    for (const velmor::LoudnessResult& r : results) {
        if (!r.warning.empty())
            say(QStringLiteral("%1: warning: %2")
                    .arg(QString::fromStdString(r.name), QString::fromStdString(r.warning)));
        if (!r.is_error()) continue;
        ++failed;
        say(QStringLiteral("%1: %2").arg(QString::fromStdString(r.name), QString::fromStdString(*r.error)));
    }
    return failed;
}

// Everything the measurement's results are written to; `status` becomes the exit status.
void report_results(const QList<velmor::LoudnessResult>& results, const velmor::ClipFileMap& clips,
                    const Request& request, int& status) {
    if (g_interrupted.load()) {
        say(QStringLiteral("interrupted"));
        status = 130;
    } else {
        print_results(results, clips, request);
    }
    if (status == 0 && !request.pdf_path.isEmpty() && !write_pdf(results, request)) status = 4;
    if (status != 130 && !request.csv_path.isEmpty() && !write_csv(results, request) && status == 0)
        status = 5;
    const int failed = say_clip_problems(results);
    if (status == 0 && failed > 0) {
        say(QStringLiteral("%1 of %2 clip(s) could not be measured").arg(failed).arg(results.size()));
        status = 1;
    }
}

// Measures the clips on a worker thread until it reports or is interrupted; the exit status.
int measure(QCoreApplication& app, const velmor::ClipFileMap& clips, const Request& request) {
    // Deleted on its own thread once that thread has ended.
    QPointer<velmor::LoudnessWorker> worker = new velmor::LoudnessWorker(clips, std::nullopt, request.opts);

    int status = 0;
    QObject::connect(worker, &velmor::LoudnessWorker::progress, &app, [&](int current, int total) {
        if (!request.quiet && current < total && !g_interrupted.load())
            say(QStringLiteral("%1/%2 clips measured").arg(current + 1).arg(total));
    });
    QObject::connect(worker, &velmor::LoudnessWorker::finished, &app,
                     [&](const QList<velmor::LoudnessResult>& results) {
                         report_results(results, clips, request, status);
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

}  // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> application = make_application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmor-measure"));

    QCommandLineParser parser;
    const Options options;
    const QCommandLineOption help_opt = describe_command_line(parser, options);
    // parse() rather than process(): a usage error exits with 2, not process()'s 1.
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText() +
            QStringLiteral(" (see --help; a file name that starts with \"-\" goes after \"--\")"));
        return 2;
    }
    if (parser.isSet(help_opt)) parser.showHelp(0);
    Request request;
    if (!read_request(parser, options, argc, argv, request)) return 2;

    const velmor::ClipFileMap clips = velmor::group_clip_files(request.files);
    if (!request.quiet)
        say(QStringLiteral("measuring %1 clip(s) from %2 file(s), %3 at a time")
                .arg(clips.size())
                .arg(qulonglong(request.files.size()))
                .arg(std::min<std::size_t>(std::size_t(request.opts.max_workers), clips.size())));
    return measure(*application, clips, request);
}
