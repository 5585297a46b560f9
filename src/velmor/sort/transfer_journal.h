// The journal of a running transfer, and its completion after a crash.
//
// The transfer record (CSV) is written after the last file, so a Velmor killed mid-move would leave
// the session closed in Pro Tools and nothing to say which files went where. While a transfer runs,
// each file is appended to a journal in the application-support folder as it starts and again as
// it ends, and handed to the system before the next step (it survives the process dying; it is not
// forced to the disk, so a power cut may lose the last lines). A normal end writes the CSV and
// removes the journal; a journal found at the next start belongs to a transfer that never ended,
// and recover_transfer_journals() completes it into the CSV.
//
// Journal format (JSON Lines, UTF-8), one compact object per line, each ending with a line feed:
//   {"transfer":"velmor","owner":"<process>","session_path":"/S/S.ptx","mode":"move",
//    "destination_root":"/D","started":"2026-12-17T10:00:00Z"}            (the first line)
//   {"start":"/S/Audio/a.wav","destination":"/D/Dx/a.wav"}                (a file begins)
//   {"source":"/S/Audio/a.wav","destination":"/D/Dx/a.wav","size":12,"xxh3":"0123456789abcdef",
//    "outcome":"moved","detail":""}                                       (a file ended)
// A file that began and never ended was under way when the process died: its record is worked out
// from what the disk holds. A last line without its line feed is ignored.
#pragma once

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

#include "velmor/sort/file_operations.h"
#include "velmor/sort/file_transfer.h"

namespace velmor {

struct TransferJournalHeader {
    std::string session_path;  // the session Pro Tools closed for a move; "" for a copy
    bool copy = true;
    std::string destination_root;
    QDateTime started;
};

// An open journal. Writing never throws: a journal that cannot be written is logged once (warning)
// and the transfer goes on without it.
class TransferJournal {
public:
    // Creates a new journal in `folder` (created when missing) with its first line. Throws
    // velmor::Error with the file-system reason.
    TransferJournal(const QString& folder, const TransferJournalHeader& header);
    ~TransferJournal();
    TransferJournal(const TransferJournal&) = delete;
    TransferJournal& operator=(const TransferJournal&) = delete;

    void starting(const TransferPair& pair);
    void finished(const TransferRecord& record);
    // The normal end, once the CSV is written: removes the journal.
    void remove();

    const QString& path() const { return path_; }

private:
    void append(std::string line);

    QString path_;
    int fd_ = -1;
};

// A transfer that never ended, completed from its journal.
struct RecoveredTransfer {
    TransferJournalHeader header;
    std::vector<TransferRecord> records;  // in the order the files were handled
    QString journal_path;
    QString manifest_path;  // the CSV written; "" when it could not be (the journal is then kept)
    QString error;          // why it could not be
};

// Completes every journal in `folder` left by another process into a CSV of the usual form, in
// the transfer's destination root (in `folder` when that cannot be written), and removes it. A
// journal this process opened is left alone; one whose first line is unreadable (the process died
// writing it, before any file) is only removed.
std::vector<RecoveredTransfer> recover_transfer_journals(const QString& folder, FileOperations& ops);

// The journal's file-name pattern in the support folder.
inline constexpr char TRANSFER_JOURNAL_PATTERN[] = "transfer-*.journal";

}  // namespace velmor
