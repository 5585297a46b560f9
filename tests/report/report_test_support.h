// Pieces shared by the report's widget tests: a stand-in session whose clips are real audio files,
// a driver that answers the real dialogs and boxes of the report flow as they appear, and the
// ffmpeg children of this process as /proc lists them.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis_options_dialog_peer.h"
#include "audio_fixture.h"
#include "common/json.h"
#include "velmor/report/analysis_options_dialog.h"
#include "velmor/report/loudness_report_dialog.h"

namespace velmor::test {

// A tone of `seconds` at `dbfs` peak on every channel (1 kHz, with a little second harmonic so
// the level meters have something to read).
inline std::vector<std::vector<float>> tone(double seconds, double dbfs, int channels = 1, int rate = 48000) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const double amp = std::pow(10.0, dbfs / 20.0);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const auto v =
            float(amp * (0.9 * std::sin(2 * M_PI * 1000 * t) + 0.1 * std::sin(2 * M_PI * 2000 * t)));
        for (auto& ch : out) ch[i] = v;
    }
    return out;
}

// One clip placement of a written session: its name and, per channel file, the audio (or the
// raw bytes of a file that is not audio at all).
struct AudioClip {
    std::string name;
    std::vector<std::vector<float>> audio;   // one file, interleaved from these channels
    QByteArray raw;                          // used instead of `audio` when not empty
    std::vector<std::string> channel_files;  // suffixes ("L", "R", …): one mono file per channel
};

struct AudioTrack {
    std::string name;
    std::string format = "Mono";
    std::vector<AudioClip> clips;
    bool selected = true;
};

// Writes "Session.json" and the clips' files (16-bit WAV) into `dir`; clips follow each other on
// the timeline. Returns the session file's path.
inline QString write_audio_session(const QString& dir, const std::vector<AudioTrack>& tracks,
                                   const std::string& session_name = "Report Test") {
    QDir(dir).mkpath(QStringLiteral("Audio Files"));
    Json files = Json::array();
    Json track_list = Json::array();
    std::int64_t at = 48000;
    int next_id = 0;
    const auto add_file = [&](const std::string& stem, const std::vector<std::vector<float>>& audio,
                              const QByteArray& raw) {
        const std::string id = "f" + std::to_string(++next_id);
        const std::string rel = "Audio Files/" + stem + ".wav";
        const std::string path = QDir(dir).filePath(QString::fromStdString(rel)).toStdString();
        if (!raw.isEmpty()) {
            QFile file(QString::fromStdString(path));
            file.open(QIODevice::WriteOnly);
            file.write(raw);
        } else {
            write_audio(path, audio, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        }
        files.push_back({{"file_id", id}, {"path", rel}});
        return id;
    };
    for (const AudioTrack& track : tracks) {
        Json clips = Json::array();
        for (const AudioClip& clip : track.clips) {
            Json ids = Json::array();
            std::int64_t length = 48000;
            if (!clip.audio.empty()) length = std::int64_t(clip.audio[0].size());
            if (clip.channel_files.empty()) {
                ids.push_back(add_file(clip.name, clip.audio, clip.raw));
            } else {
                for (std::size_t c = 0; c < clip.channel_files.size(); ++c)
                    ids.push_back(add_file(clip.name + "." + clip.channel_files[c], {clip.audio[c]}, {}));
            }
            clips.push_back({{"name", clip.name},
                             {"start", at},
                             {"end", at + length},
                             {"fade_in", 0},
                             {"fade_out", 0},
                             {"files", ids}});
            at += length;
        }
        track_list.push_back(
            {{"name", track.name}, {"format", track.format}, {"selected", track.selected}, {"clips", clips}});
    }
    const Json doc = {{"session_name", session_name},
                      {"start_timecode", "01:00:00:00"},
                      {"files", files},
                      {"tracks", track_list}};
    const QString path = QDir(dir).filePath(QStringLiteral("Session.json"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(doc.dump(2)));
    return path;
}

// ffmpeg processes whose parent is this process (a killed child not yet reaped included).
inline int ffmpeg_children() {
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QString comm = line.mid(open + 1, close - open - 1);
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (comm == QLatin1String("ffmpeg") && rest.size() > 1 && rest[1] == self) ++count;
    }
    return count;
}

// Answers the report flow's windows as they appear, polling every 10 ms on the GUI thread's event
// loop (the dialogs' nested loops run it): message boxes are recorded and answered with Ok; the
// options dialog is shown to `on_options` and then accepted or cancelled; the report dialog is
// shown to `on_report` on every tick while it is up.
class FlowDriver : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    FlowDriver() {
        connect(&timer_, &QTimer::timeout, this, &FlowDriver::poll);
        timer_.start(10);
    }

    std::function<void(AnalysisOptionsDialog&)> on_options;
    bool accept_options = true;
    // Return true to stop being called for this dialog.
    std::function<bool(LoudnessReportDialog&)> on_report;

    std::vector<Box> boxes;
    int options_seen = 0;
    int reports_seen = 0;

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || handled_.contains(widget)) continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                handled_.push_back(box);
                boxes.push_back({box->windowTitle(), box->text(), box->icon()});
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                (ok ? ok : box->buttons().value(0))->click();
            } else if (auto* options = qobject_cast<AnalysisOptionsDialog*>(widget)) {
                handled_.push_back(options);
                ++options_seen;
                if (on_options) on_options(*options);
                (accept_options ? peer(*options).run_btn : peer(*options).cancel_btn)->click();
            } else if (auto* report = qobject_cast<LoudnessReportDialog*>(widget)) {
                if (report != current_report_) {
                    current_report_ = report;
                    ++reports_seen;
                }
                if (on_report && on_report(*report)) handled_.push_back(report);
            }
        }
    }

    QTimer timer_;
    QList<QPointer<QWidget>> handled_;
    QPointer<LoudnessReportDialog> current_report_;
};

}  // namespace velmor::test
