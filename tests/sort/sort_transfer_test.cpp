// The sort dialog's transfer as a user runs it, offscreen, against the in-process stand-in: copy
// and move of the demo media, the conflict question and the confirmation (and cancelling either),
// Pro Tools' save and close before a move and its reopen after it (both forms of the session path,
// each command refused), the completion report with skipped and failed files, the room check, and
// a running transfer that neither Escape, the close buttons nor a quit can interrupt. Every box
// is the real one, answered by pressing its button.
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "diagnostics_log/diagnostics_log.h"
#include "file_bytes.h"
#include "log_lines.h"
#include "make_demo_session/demo_session.h"
#include "rename_test_support.h"
#include "reveal_recorder.h"
#include "sort_dialog_peer.h"
#include "sort_test_support.h"
#include "velmor/main_window.h"
#include "velmor/sort/file_transfer.h"
#include "velmor/sort/folder_tree.h"
#include "velmor/sort/sort_dialog.h"
#include "velmor/sort/transfer_progress_dialog.h"

using namespace velmor;
using velmor::standin::Command;
using velmor::standin::FaultOptions;
using velmor::test::answer_prompt;
using velmor::test::centre_of;
using velmor::test::choose_folder;
using velmor::test::drag_to;
using velmor::test::file_item;
using velmor::test::fixed_inputs;
using velmor::test::folder_item;
using velmor::test::mouse_drag;
using velmor::test::pick_in_menu;
using velmor::test::TestLink;
using velmor::test::TrackSpec;
using velmor::test::tree_lines;

namespace {

// Answers each message box once, in order, by pressing the button with the given text ("Yes",
// "Overwrite All"); "OK" (or the only button) once the answers run out. Records what each box
// said and the progress window's labels.
class Boxes : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QString informative;
        QMessageBox::Icon icon;
        QStringList buttons;
    };

    explicit Boxes(QStringList answers = {}) : answers_(std::move(answers)) {
        connect(&timer_, &QTimer::timeout, this, &Boxes::poll);
        timer_.start(10);
    }
    std::vector<Seen> seen;
    QStringList progress_labels;  // distinct labels of the progress window, in order

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            if (auto* progress = qobject_cast<TransferProgressDialog*>(widget)) {
                if (progress_labels.isEmpty() || progress_labels.back() != progress->labelText())
                    progress_labels << progress->labelText();
                continue;
            }
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || answered_.contains(box)) continue;
            answered_ << box;
            Seen s{box->windowTitle(), box->text(), box->informativeText(), box->icon(), {}};
            for (QAbstractButton* b : box->buttons()) s.buttons << b->text().remove('&');
            seen.push_back(s);
            const QString answer = next_ < answers_.size() ? answers_[next_++] : QStringLiteral("OK");
            QAbstractButton* press = box->buttons().value(0);
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == answer) press = b;
            press->click();
        }
    }

    QTimer timer_;
    QStringList answers_;
    qsizetype next_ = 0;
    QList<QPointer<QMessageBox>> answered_;
};

// The real file system, with a gate that holds every copy until it is opened, and a chosen free
// space.
class GatedFiles : public SystemFileOperations {
public:
    std::atomic<bool> open{true};
    std::atomic<int> waiting{0};
    std::optional<std::uint64_t> free_bytes;

    std::optional<StagedFile> stage(const std::string& source, const std::string& folder,
                                    FileError& error) override {
        ++waiting;
        while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return SystemFileOperations::stage(source, folder, error);
    }
    std::optional<std::uint64_t> free_space(const std::string& path, FileError& error) override {
        if (free_bytes) return free_bytes;
        return SystemFileOperations::free_space(path, error);
    }
};

using velmor::test::log_has;

// Relative paths of the files below `root`, sorted; the transfer record left out.
QStringList files_below(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        if (!rel.startsWith("velmor-transfer-")) files << rel;
    }
    files.sort();
    return files;
}

// The progress window says "Preparing…", then "<verb> <file name>\n(<i> of <total>)".
bool progress_labels_fit(const QStringList& labels, const QString& verb, int total) {
    const QRegularExpression line("^" + verb + " \\S+\\.wav\n\\(\\d+ of " + QString::number(total) + "\\)$");
    for (const QString& label : labels)
        if (label != QStringLiteral("Preparing…") && !line.match(label).hasMatch()) return false;
    return true;
}

QStringList manifests_in(const QString& root) {
    return QDir(root).entryList({"velmor-transfer-*.csv"}, QDir::Files);
}

}  // namespace

class SortTransferTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copy_demo_media();
    void move_demo_media_data();
    void move_demo_media();
    void conflict_question_and_confirmation();
    void pro_tools_refusals_touch_nothing_data();
    void pro_tools_refusals_touch_nothing();
    void reopen_failure_names_the_session();
    void failed_and_skipped_files_are_reported();
    void not_enough_space_stops_before_anything();
    void running_transfer_cannot_be_interrupted();
    void folder_made_under_the_root_receives_its_files();
    void dragged_channel_file_arrives_with_its_partner();
    void every_file_failing_keeps_the_dialog_open();
    void over_long_folder_name_is_shortened();
    void interrupted_transfer_is_reported_at_start();
    void linked_media_is_moved_as_its_contents();
    void move_puts_every_file_where_the_plan_shows_it();

private:
    void serve_demo(const FaultOptions& faults = {}, const char* path_form = "object");
    void serve(const std::vector<TrackSpec>& tracks, const FaultOptions& faults = {});
    // A dialog with the track level, the destination chosen and the mode picked.
    std::unique_ptr<SortToFoldersDialog> ready_dialog(const QString& mode);
    QStringList session_commands();
    // Picks Copy, runs the transfer, says Yes to the confirmation and waits for "Copy Complete"
    // and the dialog closing.
    void copy_and_close(SortToFoldersDialog& dialog);

    std::unique_ptr<test::StandinHarness> harness_;
    std::unique_ptr<QTemporaryDir> work_dir_;
    std::unique_ptr<TestLink> link_;
    QString dest_;
    QString audio_;  // the session's audio folder
};

void SortTransferTest::init() {
    harness_ = std::make_unique<test::StandinHarness>();
    work_dir_ = std::make_unique<QTemporaryDir>();
    dest_ = work_dir_->filePath("dest");
    QDir().mkpath(dest_);
}

void SortTransferTest::cleanup() {
    link_.reset();
    if (harness_) harness_->stop();
    work_dir_.reset();
    harness_.reset();
}

void SortTransferTest::serve_demo(const FaultOptions& faults, const char* path_form) {
    QString session = demo::make_demo_session(harness_->session_path()).session_file;
    QFile file(session);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Json doc = Json::parse(file.readAll().toStdString());
    file.close();
    doc["session_path_form"] = path_form;
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(doc.dump(2)));
    file.close();
    harness_->serve(session, faults);
    link_ = std::make_unique<TestLink>(harness_->server().address());
    audio_ = harness_->session_path() + "/Audio Files";
}

void SortTransferTest::serve(const std::vector<TrackSpec>& tracks, const FaultOptions& faults) {
    harness_->serve(test::write_session(harness_->session_path(), tracks), faults);
    link_ = std::make_unique<TestLink>(harness_->server().address());
    audio_ = harness_->session_path() + "/Audio Files";
}

std::unique_ptr<SortToFoldersDialog> SortTransferTest::ready_dialog(const QString& mode) {
    auto inputs = fixed_inputs();
    auto dialog = std::make_unique<SortToFoldersDialog>(link_->link(), [inputs] { return inputs; });
    dialog->show();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000); }();
    peer(*dialog)._add_level("track");
    peer(*dialog).set_dest_root(dest_);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000); }();
    QTest::mouseClick(mode == "copy" ? peer(*dialog)._copy_radio : peer(*dialog)._move_radio, Qt::LeftButton);
    return dialog;
}

void SortTransferTest::copy_and_close(SortToFoldersDialog& dialog) {
    QTest::mouseClick(peer(dialog)._copy_radio, Qt::LeftButton);
    QVERIFY(peer(dialog)._move_btn->isEnabled());
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Copy Complete"));
}

// The commands around a move that the stand-in received, in order, with their bodies.
QStringList SortTransferTest::session_commands() {
    QStringList names;
    for (const standin::RequestRecord& r : harness_->server().recent_requests()) {
        const QString name = QString::fromStdString(standin::command_label(r.command));
        if (QStringList{"CId_GetSessionPath", "CId_SaveSession", "CId_CloseSession", "CId_OpenSession"}
                .contains(name))
            names << name + (r.body.empty() ? QString() : " " + QString::fromStdString(r.body));
    }
    return names;
}

void SortTransferTest::copy_demo_media() {
    serve_demo();
    auto dialog = ready_dialog("copy");
    QVERIFY(peer(*dialog)._move_btn->isEnabled());
    const QStringList sources = files_below(audio_);
    test::RevealRecorder reveal;
    Boxes boxes({"Yes", "Show in Folder"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    QCOMPARE(boxes.seen.size(), std::size_t(2));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Copy Files"));
    QCOMPARE(boxes.seen[0].text, "Copy 17 audio file(s) to:\n" + dest_ +
                                     "\n\nThe Pro Tools session is not touched.\n\nContinue?");
    boxes.seen[0].buttons.sort();
    QCOMPARE(boxes.seen[0].buttons, (QStringList{"Cancel", "Yes"}));
    const QStringList manifests = manifests_in(dest_);
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(boxes.seen[1].title, QStringLiteral("Copy Complete"));
    QCOMPARE(boxes.seen[1].icon, QMessageBox::Information);
    QCOMPARE(boxes.seen[1].text,
             "Copied 17 file(s) to:\n" + dest_ + "\n\nTransfer record: " + dest_ + "/" + manifests[0]);
    // "Show in Folder" opens the destination, where the transfer record lies.
    boxes.seen[1].buttons.sort();
    QCOMPARE(boxes.seen[1].buttons, (QStringList{"OK", "Show in Folder"}));
    QTRY_VERIFY_WITH_TIMEOUT(reveal.asked(), 10000);
    QCOMPARE(reveal.arguments(), dest_ + "\n");
    QVERIFY(log_has("INFO", "File copy complete: 17 file(s) copied."));
    QVERIFY(log_has("INFO", "File transfer record written: " + dest_ + "/" + manifests[0]));
    QVERIFY2(progress_labels_fit(boxes.progress_labels, "Copying", 17),
             qPrintable(boxes.progress_labels.join("|")));

    // Every file landed under its track; the sources and the session are untouched.
    const QStringList landed = files_below(dest_);
    QCOMPARE(landed.size(), 17);
    QVERIFY(landed.contains("Dx/Dx_Line_01.wav"));
    QCOMPARE(files_below(audio_), sources);
    for (const QString& rel : landed) {
        const QString name = QFileInfo(rel).fileName();
        QCOMPARE(test::read_bytes(dest_ + "/" + rel), test::read_bytes(audio_ + "/" + name));
    }
    QCOMPARE(session_commands(), QStringList{});
    // The record lists every file with its checksum.
    const QStringList rows = QString::fromUtf8(test::read_bytes(dest_ + "/" + manifests[0])).split("\r\n");
    QCOMPARE(rows.first(), QStringLiteral("source,destination,size,xxh3,outcome,detail"));
    QCOMPARE(rows.filter(QRegularExpression(",\\d+,[0-9a-f]{16},copied,$")).size(), 17);
}

void SortTransferTest::move_demo_media_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("session path as an object") << "object";
    QTest::newRow("session path as text") << "text";
}

// Pro Tools saves and closes the session, the files move, the session is reopened: it then points
// at files missing from their old place, as Pro Tools would show missing media.
void SortTransferTest::move_demo_media() {
    QFETCH(QString, form);
    serve_demo({}, form == "object" ? "object" : "text");
    auto dialog = ready_dialog("move");
    const QString session_file = QString::fromStdString(harness_->server().session()->file_path.string());
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    QCOMPARE(
        session_commands(),
        (QStringList{"CId_GetSessionPath", "CId_SaveSession", "CId_CloseSession {\"save_on_close\":false}",
                     "CId_OpenSession {\"session_path\":" +
                         QString::fromStdString(Json(session_file.toStdString()).dump()) + "}"}));
    QCOMPARE(boxes.seen.size(), std::size_t(2));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Move Files"));
    QCOMPARE(
        boxes.seen[0].text,
        "This will:\n  1. Save and CLOSE the Pro Tools session\n  2. Move 17 audio file(s)\n  3. Reopen the "
        "session\n\nAfter reopening, Pro Tools will show a missing media dialog.\nPoint it to the "
        "destination "
        "root folder once — PT relinks recursively.\n\nDestination: " +
            dest_ + "\n\nContinue?");
    const QStringList manifests = manifests_in(dest_);
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(boxes.seen[1].title, QStringLiteral("Move Complete"));
    QCOMPARE(
        boxes.seen[1].text,
        "Moved 17 file(s) successfully.\n\nPro Tools will show a missing media dialog.\nPoint it to:\n" +
            dest_ +
            "\n\nIn the relink window, expand each destination folder — Pro Tools indexes files on expand "
            "and will relink them immediately.\n\nTransfer record: " +
            dest_ + "/" + manifests[0]);
    QVERIFY(log_has("INFO", "File move complete: 17 file(s) moved."));
    QVERIFY2(progress_labels_fit(boxes.progress_labels, "Moving", 17),
             qPrintable(boxes.progress_labels.join("|")));

    // Two files of the folder belong to no clip of the session and were never planned.
    QCOMPARE(files_below(audio_), (QStringList{"Dx_Line_03_Alt.wav", "Guide_Temp.wav"}));
    QStringList moved;
    for (const QString& rel : files_below(dest_)) moved << QFileInfo(rel).fileName();
    QCOMPARE(moved.size(), 17);
    const std::optional<standin::Session> reopened = harness_->server().session();
    QVERIFY(reopened.has_value());
    int missing = 0;
    for (const standin::SessionFile& f : reopened->files) {
        const QString path = QDir(harness_->session_path()).absoluteFilePath(QString::fromStdString(f.path));
        if (!moved.contains(QFileInfo(path).fileName())) continue;
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        ++missing;
    }
    QCOMPARE(missing, 17);
}

// Existing destinations bring the question; cancelling it, or the confirmation, changes nothing
// and sends nothing to Pro Tools. "Skip All" keeps what is there; "Overwrite All" replaces it.
void SortTransferTest::conflict_question_and_confirmation() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}, {"c"}}}});
    QDir().mkpath(dest_ + "/Dialog");
    test::write_bytes(dest_ + "/Dialog/a.wav", "old a");
    test::write_bytes(dest_ + "/Dialog/b.wav", "old b");
    test::write_bytes(audio_ + "/a.wav", "new a");
    test::write_bytes(audio_ + "/b.wav", "new b");
    struct Round {
        QString mode;
        QStringList answers;
        QStringList titles;
        QByteArray a_after;
        bool accepted;
        int existing;  // c.wav exists too once a round has copied it
    };
    const std::vector<Round> rounds = {
        {"move", {"Cancel"}, {"Files Already Exist"}, "old a", false, 2},
        {"move", {"Overwrite All", "Cancel"}, {"Files Already Exist", "Move Files"}, "old a", false, 2},
        {"copy",
         {"Skip All", "Yes"},
         {"Files Already Exist", "Copy Files", "Completed with Issues"},
         "old a",
         true,
         2},
        {"copy",
         {"Overwrite All", "Yes"},
         {"Files Already Exist", "Copy Files", "Copy Complete"},
         "new a",
         true,
         3},
        // Everything there already: nothing copied.
        {"copy",
         {"Skip All", "Yes"},
         {"Files Already Exist", "Copy Files", "Completed with Issues"},
         "new a",
         true,
         3},
    };
    for (const Round& round : rounds) {
        auto dialog = ready_dialog(round.mode);
        Boxes boxes(round.answers);
        QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
        if (round.accepted) QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
        QTRY_COMPARE(boxes.seen.size(), std::size_t(round.titles.size()));
        QStringList titles;
        for (const auto& s : boxes.seen) titles << s.title;
        QCOMPARE(titles, round.titles);
        QCOMPARE(boxes.seen[0].text,
                 QStringLiteral("%1 of 3 file(s) already exist in the destination.").arg(round.existing));
        QCOMPARE(boxes.seen[0].informative,
                 QStringLiteral("Overwrite them, or skip them and keep what's there?"));
        QCOMPARE(boxes.seen[0].buttons.size(), 3);
        QCOMPARE(dialog->isVisible(), !round.accepted);
        QCOMPARE(test::read_bytes(dest_ + "/Dialog/a.wav"), round.a_after);
        QCOMPARE(test::read_bytes(audio_ + "/a.wav"), QByteArray("new a"));
        QCOMPARE(session_commands(), QStringList{});
        if (titles.last() == "Completed with Issues" && round.existing == 2)
            QVERIFY(boxes.seen.back().text.startsWith(
                "Copied 1 file(s).\n\nSkipped 2 (already present):\na.wav\nb.wav\n\nTransfer record: "));
        if (titles.last() == "Completed with Issues" && round.existing == 3)
            QVERIFY(
                boxes.seen.back().text.startsWith("Copied 0 file(s).\n\nSkipped 3 (already "
                                                  "present):\na.wav\nb.wav\nc.wav\n\nTransfer record: "));
    }
}

void SortTransferTest::pro_tools_refusals_touch_nothing_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("log_prefix");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("session path") << int(Command::GetSessionPath) << "Could not get session path:"
                                  << "File move aborted: could not get session path: "
                                  << QStringList{"CId_GetSessionPath"};
    QTest::newRow("save") << int(Command::SaveSession) << "Failed to save session:"
                          << "File move aborted: failed to save session: "
                          << QStringList{"CId_GetSessionPath", "CId_SaveSession"};
    QTest::newRow("close") << int(Command::CloseSession) << "Failed to close session:"
                           << "File move aborted: failed to close session: "
                           << QStringList{"CId_GetSessionPath", "CId_SaveSession",
                                          "CId_CloseSession {\"save_on_close\":false}"};
}

// Pro Tools refusing any step before the move stops it with the files untouched, the dialog open
// and no later command sent.
void SortTransferTest::pro_tools_refusals_touch_nothing() {
    QFETCH(int, command);
    QFETCH(QString, box);
    QFETCH(QString, log_prefix);
    QFETCH(QStringList, sent);
    FaultOptions faults;
    faults.error[Command(command)] = "refused by the test";
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}}, faults);
    auto dialog = ready_dialog("move");
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_COMPARE(boxes.seen.size(), std::size_t(2));
    QCOMPARE(boxes.seen[1].title, QStringLiteral("Error"));
    QCOMPARE(boxes.seen[1].icon, QMessageBox::Critical);
    QVERIFY2(boxes.seen[1].text.startsWith(box + "\n") && boxes.seen[1].text.contains("refused by the test"),
             qPrintable(boxes.seen[1].text));
    const QString error = boxes.seen[1].text.mid(box.size() + 1);
    QVERIFY2(!error.contains('{'), qPrintable(error));  // Pro Tools' message, not its JSON document
    QVERIFY(log_has("ERROR", log_prefix + error));
    QCOMPARE(session_commands(), sent);
    QVERIFY(dialog->isVisible());
    QVERIFY(QFileInfo::exists(audio_ + "/a.wav"));
    QCOMPARE(files_below(dest_), QStringList{});
    QCOMPARE(manifests_in(dest_), QStringList{});
}

// A failed reopen names the session file so the user can open it by hand; the report follows.
void SortTransferTest::reopen_failure_names_the_session() {
    FaultOptions faults;
    faults.error[Command::OpenSession] = "no such session";
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}}, faults);
    const QString session_file = QString::fromStdString(harness_->server().session()->file_path.string());
    auto dialog = ready_dialog("move");
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(boxes.seen.size(), std::size_t(3));
    QCOMPARE(boxes.seen[1].title, QStringLiteral("Session Reopen Failed"));
    QCOMPARE(boxes.seen[1].icon, QMessageBox::Warning);
    QVERIFY(
        boxes.seen[1].text.startsWith("Files were moved, but could not reopen the session automatically:\n"));
    QVERIFY(boxes.seen[1].text.contains("no such session"));
    QVERIFY2(!boxes.seen[1].text.contains('{'), qPrintable(boxes.seen[1].text));
    QVERIFY(boxes.seen[1].text.endsWith("\n\nOpen it manually in Pro Tools:\n" + session_file));
    QCOMPARE(boxes.seen[2].title, QStringLiteral("Move Complete"));
    QVERIFY(QFileInfo::exists(dest_ + "/Dialog/a.wav"));
}

// A file planned twice (the second move finds it gone), a source removed before the run: listed
// under "Failed:"; a file already at its destination under "Skipped"; the count excludes both.
void SortTransferTest::failed_and_skipped_files_are_reported() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}, {"c"}}}});
    auto dialog = ready_dialog("move");
    // c.wav is already where it goes (same file): skipped, never replaced by itself.
    QDir().mkpath(dest_ + "/Dialog");
    QVERIFY(::link(QFile::encodeName(audio_ + "/c.wav").constData(),
                   QFile::encodeName(dest_ + "/Dialog/c.wav").constData()) == 0);
    QFile::remove(audio_ + "/b.wav");
    Boxes boxes({"Overwrite All", "Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Completed with Issues"));
    QCOMPARE(boxes.seen.back().icon, QMessageBox::Warning);
    const QString manifest = dest_ + "/" + manifests_in(dest_).value(0);
    QCOMPARE(boxes.seen.back().text,
             "Moved 1 file(s).\n\nSkipped 1 (already present):\nc.wav (already in place)"
             "\n\nFailed:\nb.wav: the source file is missing\n\nTransfer record: " +
                 manifest);
    QVERIFY(
        log_has("WARNING",
                "File moved completed with issues: 1 moved, 1 skipped, 1 failed: b.wav: the source file is "
                "missing"));
    QVERIFY(QFileInfo::exists(audio_ + "/c.wav"));
}

void SortTransferTest::not_enough_space_stops_before_anything() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}});
    test::write_bytes(audio_ + "/a.wav", QByteArray(5000, 'a'));
    auto dialog = ready_dialog("copy");
    auto files = std::make_shared<GatedFiles>();
    files->free_bytes = 1200;
    peer(*dialog)._file_ops = files;
    Boxes boxes;
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Not Enough Space"));
    QCOMPARE(boxes.seen[0].text, "The files need 5 KB at the destination, but only 1 KB is free there:\n" +
                                     dest_ + "\n\nNothing was copied or moved.");
    QVERIFY(log_has("WARNING", "File copy not started: 5 KB needed at the destination, 1 KB free."));
    QVERIFY(dialog->isVisible());
    QCOMPARE(files_below(dest_), QStringList{});
    QCOMPARE(files->waiting.load(), 0);
}

// While files move, Escape and the close button leave the progress window up, the sort dialog
// refuses every way of closing, the main window refuses to close and a quit is refused; when the
// worker ends, the report shows and the dialog closes with acceptance.
void SortTransferTest::running_transfer_cannot_be_interrupted() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}});
    MainWindow window;
    window.show();
    auto dialog = ready_dialog("copy");
    auto files = std::make_shared<GatedFiles>();
    files->open = false;
    // Should a check fail, the gate opens so the transfer can end and the dialog go.
    const std::unique_ptr<GatedFiles, void (*)(GatedFiles*)> open_at_end(
        files.get(), [](GatedFiles* f) { f->open = true; });
    peer(*dialog)._file_ops = files;
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(files->waiting.load() > 0, 10000);
    QVERIFY(peer(*dialog).transferring());
    QCOMPARE(FileTransferWorker::running_count(), 1);
    // The running transfer is journaled in the support folder; its normal end removes the journal.
    const QDir support(harness_->support().path());
    QCOMPARE(support.entryList({"transfer-*.journal"}, QDir::Files).size(), 1);

    auto* progress = dialog->findChild<TransferProgressDialog*>();
    QVERIFY(progress && progress->isVisible());
    // Its message is read as it shows.
    for (QLabel* label : progress->findChildren<QLabel*>())
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), label->text());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Copying Files"));
    QCOMPARE(progress->maximum(), 2);
    QVERIFY(progress->windowModality() == Qt::WindowModal);
    QTest::keyClick(progress, Qt::Key_Escape);
    QVERIFY(!progress->close());
    QVERIFY(progress->isVisible());

    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->reject();
    QVERIFY(!dialog->close());
    QVERIFY(dialog->isVisible());
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QVERIFY(!quit.isAccepted());
    QVERIFY(dialog->isVisible() && progress->isVisible());

    files->open = true;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Copy Complete"));
    QTRY_COMPARE(FileTransferWorker::running_count(), 0);
    QCOMPARE(support.entryList({"transfer-*.journal"}, QDir::Files), QStringList{});
    QVERIFY(window.close());
}

// The manual way of making folders, end to end: no levels, "Add Subfolder" on the root "." from
// the folder menu, both files dragged into the new folder, the destination chosen, Copy: the
// files land in dest/Music, byte for byte.
void SortTransferTest::folder_made_under_the_root_receives_its_files() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}});
    test::write_bytes(audio_ + "/a.wav", "audio of a");
    test::write_bytes(audio_ + "/b.wav", "audio of b");
    auto inputs = fixed_inputs();
    auto dialog = std::make_unique<SortToFoldersDialog>(link_->link(), [inputs] { return inputs; });
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    FolderTree* tree = peer(*dialog)._tree;

    auto prompt = answer_prompt("Music");
    auto menu = pick_in_menu("Add Subfolder");
    tree->_show_context_menu(centre_of(tree, folder_item(tree, ".")));
    QVERIFY(menu->done() && prompt->done());
    for (int i = 0; i < peer(*dialog)._unassigned->file_count(); ++i)
        peer(*dialog)._unassigned->topLevelItem(i)->setSelected(true);
    drag_to(peer(*dialog)._unassigned, tree, folder_item(tree, "Music"));
    peer(*dialog)._unassigned->startDrag(Qt::MoveAction);
    QCOMPARE(tree_lines(tree), (QStringList{".:", "Music: a.wav b.wav"}));
    auto chooser = choose_folder(dest_);
    QTest::mouseClick(peer(*dialog)._pick_btn, Qt::LeftButton);
    QVERIFY(chooser->done());
    QTRY_VERIFY(!peer(*dialog).busy());
    copy_and_close(*dialog);
    QCOMPARE(files_below(dest_), (QStringList{"Music/a.wav", "Music/b.wav"}));
    for (const char* name : {"a.wav", "b.wav"})
        QCOMPARE(test::read_bytes(dest_ + "/Music/" + name), test::read_bytes(audio_ + "/" + name));
}

// One channel of a stereo clip dragged with the mouse into an existing folder of the
// destination, another clip's file into the root, Copy: both channels arrive in that folder.
void SortTransferTest::dragged_channel_file_arrives_with_its_partner() {
    serve(std::vector<TrackSpec>{{"Fx", {{"Boom_01.L"}, {"Boom_01.R"}, {"Door"}}}});
    for (const char* name : {"Boom_01.L.wav", "Boom_01.R.wav", "Door.wav"})
        test::write_bytes(audio_ + "/" + name, QByteArray("audio of ") + name);
    QDir().mkpath(dest_ + "/Effects");
    auto inputs = fixed_inputs();
    auto dialog = std::make_unique<SortToFoldersDialog>(link_->link(), [inputs] { return inputs; });
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    auto chooser = choose_folder(dest_);
    QTest::mouseClick(peer(*dialog)._pick_btn, Qt::LeftButton);
    QVERIFY(chooser->done());
    QTRY_VERIFY(!peer(*dialog).busy());
    FolderTree* tree = peer(*dialog)._tree;
    UnassignedPanel* panel = peer(*dialog)._unassigned;

    drag_to(panel, tree, folder_item(tree, "Effects"));
    mouse_drag(panel, file_item(panel, "Boom_01.R.wav"));
    drag_to(panel, tree, folder_item(tree, "."));
    mouse_drag(panel, file_item(panel, "Door.wav"));
    QCOMPARE(tree_lines(tree), (QStringList{".: Door.wav", "Effects: Boom_01.L.wav Boom_01.R.wav"}));
    QCOMPARE(panel->file_count(), 0);
    copy_and_close(*dialog);
    QCOMPARE(files_below(dest_), (QStringList{"Door.wav", "Effects/Boom_01.L.wav", "Effects/Boom_01.R.wav"}));
    for (const char* name : {"Boom_01.L.wav", "Boom_01.R.wav"})
        QCOMPARE(test::read_bytes(dest_ + "/Effects/" + name), test::read_bytes(audio_ + "/" + name));
}

// A run in which every file fails leaves the dialog open with the tree as it was, after the
// report; the user puts things right and runs it again. (One file arriving closes it: see
// failed_and_skipped_files_are_reported.)
void SortTransferTest::every_file_failing_keeps_the_dialog_open() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}});
    auto dialog = ready_dialog("copy");
    const QStringList planned = tree_lines(peer(*dialog)._tree);
    QCOMPARE(planned, (QStringList{".:", "Dialog: a.wav b.wav"}));
    const QString aside = work_dir_->filePath("aside");
    QVERIFY(QDir().rename(audio_, aside));  // the media drive is gone

    {
        Boxes boxes({"Yes"});
        QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), std::size_t(2), 20000);
        QCOMPARE(boxes.seen[1].title, QStringLiteral("Completed with Issues"));
        QVERIFY2(boxes.seen[1].text.startsWith("Copied 0 file(s).\n\nFailed:\na.wav: "),
                 qPrintable(boxes.seen[1].text));
        QTRY_VERIFY(!peer(*dialog).transferring() && !peer(*dialog).busy());
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QCOMPARE(tree_lines(peer(*dialog)._tree), planned);
        QVERIFY(peer(*dialog)._move_btn->isEnabled());
    }

    QVERIFY(QDir().rename(aside, audio_));
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Copy Complete"));
    QCOMPARE(files_below(dest_), (QStringList{"Dialog/a.wav", "Dialog/b.wav"}));
}

// A track whose name is longer than a folder name may be: its folder gets the shortened name
// and the files arrive there.
void SortTransferTest::over_long_folder_name_is_shortened() {
    const std::string track = "Dialog " + std::string(300, 'x');
    serve(std::vector<TrackSpec>{{track, {{"a"}}}});
    test::write_bytes(audio_ + "/a.wav", "audio of a");
    auto dialog = ready_dialog("copy");
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Copy Complete"));
    const QString folder = QString::fromStdString(shorten_folder_name(track));
    QVERIFY(folder.startsWith("Dialog xxx") && folder.toUtf8().size() == 255);
    QCOMPARE(files_below(dest_), QStringList{folder + "/a.wav"});
    QCOMPARE(test::read_bytes(dest_ + "/" + folder + "/a.wav"), QByteArray("audio of a"));
}

// A move that a killed Velmor left with its journal: the next start writes the record from the
// journal and says, in a box over the window, which session stayed closed and where the files are.
void SortTransferTest::interrupted_transfer_is_reported_at_start() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}});
    const QString session = harness_->session_path() + "/Film.ptx";
    QDir().mkpath(dest_ + "/Dialog");
    test::write_bytes(dest_ + "/Dialog/a.wav", "moved audio");
    QVERIFY(QFile::remove(audio_ + "/a.wav"));
    FileError error;
    const std::uint64_t landed =
        SystemFileOperations().checksum_file((dest_ + "/Dialog/a.wav").toStdString(), error).value_or(0);
    const Json header = {{"transfer", "velmor"},
                         {"owner", "a Velmor that was killed"},
                         {"session_path", session.toStdString()},
                         {"mode", "move"},
                         {"destination_root", dest_.toStdString()},
                         {"started", "2026-12-17T10:20:30Z"}};
    const Json start = {{"start", (audio_ + "/a.wav").toStdString()},
                        {"destination", (dest_ + "/Dialog/a.wav").toStdString()}};
    const Json done = {{"source", (audio_ + "/a.wav").toStdString()},
                       {"destination", (dest_ + "/Dialog/a.wav").toStdString()},
                       {"size", 11},
                       {"xxh3", "00000000000000aa"},
                       {"outcome", "moved"},
                       {"detail", "renamed on the same volume"}};
    const QString journal = harness_->support().file("transfer-1234-0000000000000001-1.journal");
    test::write_bytes(journal, QByteArray::fromStdString(header.dump() + "\n" + start.dump() + "\n" +
                                                         done.dump() + "\n" + start.dump() + "\n"));

    Boxes boxes;
    MainWindow window;
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), std::size_t(1), 10000);
    const QStringList manifests = manifests_in(dest_);
    QCOMPARE(manifests, QStringList{"velmor-transfer-" +
                                    QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30), Qt::UTC)
                                        .toLocalTime()
                                        .toString("yyyyMMdd-HHmmss") +
                                    ".csv"});
    const QString manifest = dest_ + "/" + manifests[0];
    const QString started =
        QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30), Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm");
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Interrupted Transfer"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].text,
             "A file move started " + started +
                 " did not finish: Velmor stopped while it ran.\n\nThe Pro Tools session was "
                 "left closed:\n" +
                 session + "\nOpen it again in Pro Tools.\n\nThe moved files are in:\n" + dest_ +
                 "\n\nWhat went where (2 file(s)) is recorded in:\n" + manifest);
    // The file that ended as the journal has it; the one under way (here the same file, begun again
    // and found at its destination with its source gone) as the disk shows it.
    QCOMPARE(test::read_bytes(manifest),
             QByteArray("source,destination,size,xxh3,outcome,detail\r\n") + (audio_ + "/a.wav").toUtf8() +
                 "," + (dest_ + "/Dialog/a.wav").toUtf8() +
                 ",11,00000000000000aa,moved,renamed on the same volume\r\n" + (audio_ + "/a.wav").toUtf8() +
                 "," + (dest_ + "/Dialog/a.wav").toUtf8() + ",11," +
                 QByteArray::fromStdString(checksum_text(landed)) +
                 ",moved,the transfer stopped at this file; it was found at its destination\r\n");
    QVERIFY(!QFile::exists(journal));
    QVERIFY(log_has("WARNING", "File move started " + started + " was interrupted: 2 file(s) recorded in " +
                                   manifest + "; files in " + dest_ + "; session left closed: " + session));
    QVERIFY(window.close());
}

// Media linked into the session's folder (a relative symbolic link) is moved as its contents: the
// destination holds the audio itself, the link is gone, the file it led to stays where it was, and
// the record says where the contents came from.
void SortTransferTest::linked_media_is_moved_as_its_contents() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}});
    const QString library = work_dir_->filePath("library");
    QDir().mkpath(library);
    QVERIFY(QFile::rename(audio_ + "/a.wav", library + "/a.wav"));
    const QByteArray audio = test::read_bytes(library + "/a.wav");
    QVERIFY(QFile::link(QDir(audio_).relativeFilePath(library + "/a.wav"), audio_ + "/a.wav"));
    auto dialog = ready_dialog("move");
    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Move Complete"));

    QVERIFY(!QFileInfo(dest_ + "/Dialog/a.wav").isSymLink());
    QCOMPARE(test::read_bytes(dest_ + "/Dialog/a.wav"), audio);
    QVERIFY(!QFileInfo(audio_ + "/a.wav").isSymLink() && !QFileInfo::exists(audio_ + "/a.wav"));
    QCOMPARE(test::read_bytes(library + "/a.wav"), audio);
    const QString csv = QString::fromUtf8(test::read_bytes(dest_ + "/" + manifests_in(dest_).value(0)));
    QVERIFY2(csv.contains(",moved,\"copied from the linked file " +
                          QFileInfo(library + "/a.wav").canonicalFilePath() +
                          "; the link was removed, the file it leads to was left in place\"\r\n"),
             qPrintable(csv));
}

// Clips whose names differ only in letter case (DD_01 on Dx, Dd_01 on FX, each with its own file)
// and a clip whose media is a link to a file outside the session, moved through the dialog: the
// plan lists each file once, under its own track, and every file arrives where the plan put it,
// byte for byte; the linked file stays where it was and only the link goes.
void SortTransferTest::move_puts_every_file_where_the_plan_shows_it() {
    serve(std::vector<TrackSpec>{{"Dx", {{"DD_01"}, {"Linked_01"}}}, {"FX", {{"Dd_01"}}}});
    const QString library = work_dir_->filePath("library");
    QDir().mkpath(library);
    QVERIFY(QFile::remove(audio_ + "/Linked_01.wav"));
    test::write_bytes(library + "/Linked_01.wav", "audio of the linked clip");
    QVERIFY(QFile::link(QDir(audio_).relativeFilePath(library + "/Linked_01.wav"), audio_ + "/Linked_01.wav"));
    test::write_bytes(audio_ + "/DD_01.wav", "audio of DD_01");
    test::write_bytes(audio_ + "/Dd_01.wav", "audio of Dd_01, another take");
    std::map<QString, QByteArray> content;  // file name -> bytes before the move
    for (const QString& name : {"DD_01.wav", "Dd_01.wav", "Linked_01.wav"})
        content[name] = test::read_bytes(audio_ + "/" + name);

    auto dialog = ready_dialog("move");
    QStringList planned;  // "<folder>/<file name>", as the tree shows it before the move
    const PlanResult read = peer(*dialog)._tree->read_plan();
    for (const auto& [subpath, sources] : read.plan.folders())
        for (const std::string& source : sources)
            planned << QString::fromStdString(subpath) + "/" + QFileInfo(QString::fromStdString(source)).fileName();
    planned.sort();
    QCOMPARE(planned, (QStringList{"Dx/DD_01.wav", "Dx/Linked_01.wav", "FX/Dd_01.wav"}));

    Boxes boxes({"Yes"});
    QTest::mouseClick(peer(*dialog)._move_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QCOMPARE(boxes.seen.back().title, QStringLiteral("Move Complete"));

    QCOMPARE(files_below(dest_), planned);
    for (const QString& rel : planned) {
        QVERIFY2(!QFileInfo(dest_ + "/" + rel).isSymLink(), qPrintable(rel));
        QCOMPARE(test::read_bytes(dest_ + "/" + rel), content[QFileInfo(rel).fileName()]);
    }
    QCOMPARE(files_below(audio_), QStringList{});
    QCOMPARE(test::read_bytes(library + "/Linked_01.wav"), content["Linked_01.wav"]);
}

QTEST_MAIN(SortTransferTest)
#include "sort_transfer_test.moc"
