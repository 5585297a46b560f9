// Pieces shared by the rename workflow tests: a stand-in session written to disk, a link over a
// real client to the in-process stand-in, and a driver that answers the real message boxes and
// file dialogs and watches the progress dialog as they appear.
#pragma once

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "ptsl_client/ptsl_client.h"
#include "standin_harness.h"
#include "standin_server.h"
#include "velmor/actions/pro_tools_link.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/naming/panels/batch_progress.h"
#include "velmor/naming/undo_store.h"

namespace velmor::test {

// Names "<track>_c01", "<track>_c02", …: unique across the preview; the date is fixed.
inline NamingInputs numbered_inputs() {
    NamingInputs inputs;
    inputs.iterator_fields["iter_1"] = {"c", "01", "1", true};
    inputs.active_elements = {"track", "iter_1"};
    inputs.today = [] { return QDate(2026, 3, 1); };
    return inputs;
}

// One clip placement: its name and its fades in samples.
struct ClipSpec {
    std::string name;
    std::int64_t fade_in = 0;
    std::int64_t fade_out = 0;
};

struct TrackSpec {
    std::string name;
    std::vector<ClipSpec> clips;
    bool selected = true;
};

// Writes "Session.json" and an (empty) mono file per clip name into `dir`; clips follow each
// other one second apart. Returns the session file's path.
inline QString write_session(const QString& dir, const std::vector<TrackSpec>& tracks) {
    QDir(dir).mkpath(QStringLiteral("Audio Files"));
    Json files = Json::array();
    Json track_list = Json::array();
    std::map<std::string, std::string> id_of;
    std::int64_t at = 0;
    for (const TrackSpec& track : tracks) {
        Json clips = Json::array();
        for (const ClipSpec& clip : track.clips) {
            auto [it, fresh] = id_of.try_emplace(clip.name, "f" + std::to_string(id_of.size() + 1));
            if (fresh) {
                const std::string path = "Audio Files/" + clip.name + ".wav";
                files.push_back({{"file_id", it->second}, {"path", path}});
                QFile file(QDir(dir).filePath(QString::fromStdString(path)));
                file.open(QIODevice::WriteOnly);
            }
            clips.push_back({{"name", clip.name},
                             {"start", at},
                             {"end", at + 48000},
                             {"fade_in", clip.fade_in},
                             {"fade_out", clip.fade_out},
                             {"files", Json::array({it->second})}});
            at += 48000;
        }
        track_list.push_back({{"name", track.name}, {"selected", track.selected}, {"clips", clips}});
    }
    const Json doc = {{"session_name", "Rename Test"}, {"files", files}, {"tracks", track_list}};
    const QString path = QDir(dir).filePath(QStringLiteral("Session.json"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(doc.dump(2)));
    return path;
}

// Every clip placement's name, track by track, as the stand-in holds the session now.
inline std::vector<std::pair<std::string, std::vector<std::string>>> clip_names(
    const standin::StandinServer& server) {
    std::vector<std::pair<std::string, std::vector<std::string>>> names;
    const std::optional<standin::Session> session = server.session();
    for (const standin::Track& track : session->tracks) {
        auto& entry = names.emplace_back(track.name, std::vector<std::string>{});
        for (const standin::Clip& clip : track.clips) entry.second.push_back(clip.name);
    }
    return names;
}

// The renames the stand-in carried out between two snapshots, as the undo file records them
// (a clip placed twice is renamed once).
inline UndoEntries renames_between(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& before,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& after) {
    UndoEntries undo;
    std::vector<std::string> seen;
    for (std::size_t t = 0; t < before.size(); ++t)
        for (std::size_t i = 0; i < before[t].second.size(); ++i) {
            const std::string& was = before[t].second[i];
            const std::string& now = after[t].second[i];
            if (was == now || std::find(seen.begin(), seen.end(), was) != seen.end()) continue;
            seen.push_back(was);
            add_undo_entry(undo, before[t].first, {was, now});
        }
    return undo;
}

// Answers the real message boxes as they appear, in order, and lets a test act on the progress
// dialog while a batch runs. Polls every 10 ms on the GUI thread's event loop (the nested loops
// of the dialogs run it).
class BoxDriver : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    // `answers` are pressed in order, one per box; Ok once they run out.
    explicit BoxDriver(std::vector<QMessageBox::StandardButton> answers = {}) : answers_(std::move(answers)) {
        connect(&timer_, &QTimer::timeout, this, &BoxDriver::poll);
        timer_.start(10);
    }

    // Called on every tick while a progress dialog is up.
    std::function<void(BatchProgressDialog&)> on_progress;
    // Called when a box appears, before it is answered (e.g. to look at the window meanwhile, or
    // to press a button of its own, which answers it).
    std::function<void(QMessageBox&)> on_box;
    // Answers a file dialog when one appears (see file_answer); without it the dialog stays up.
    std::function<void(QFileDialog&)> on_file_dialog;

    const std::vector<Seen>& seen() const { return seen_; }
    std::vector<QString> progress_lines;  // distinct count lines the dialog showed, in order

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            if (auto* progress = qobject_cast<BatchProgressDialog*>(widget)) {
                const QString line = progress->count_label()->text();
                if (progress_lines.empty() || progress_lines.back() != line) progress_lines.push_back(line);
                if (on_progress) on_progress(*progress);
                continue;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                if (on_file_dialog && !answered_files_.contains(dialog)) {
                    answered_files_.push_back(dialog);
                    on_file_dialog(*dialog);
                }
                continue;
            }
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || answered_.contains(box)) continue;
            answered_.push_back(box);
            seen_.push_back({box->windowTitle(), box->text(), box->icon()});
            if (on_box) on_box(*box);
            if (!box->isVisible()) continue;  // on_box answered it (e.g. pressed "Show in Folder")
            const QMessageBox::StandardButton answer =
                next_ < answers_.size() ? answers_[next_++] : QMessageBox::Ok;
            QAbstractButton* button = box->button(answer);
            if (!button) button = box->buttons().value(0);
            button->click();
        }
    }

    QTimer timer_;
    std::vector<QMessageBox::StandardButton> answers_;
    std::size_t next_ = 0;
    QList<QPointer<QMessageBox>> answered_;
    QList<QPointer<QFileDialog>> answered_files_;
    std::vector<Seen> seen_;
};

// Types `path` into a file dialog's name field and accepts it, as a user does (an empty path
// cancels); the name the dialog proposed goes to `proposed` when given.
inline std::function<void(QFileDialog&)> file_answer(const QString& path, QString* proposed = nullptr) {
    return [path, proposed](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (proposed && name) *proposed = name->text();
        if (path.isEmpty() || !name) {
            dialog.reject();
            return;
        }
        name->setText(path);
        // Outside the driver's tick: accepting ends the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&dialog] { static_cast<QDialog&>(dialog).accept(); });
    };
}

}  // namespace velmor::test
