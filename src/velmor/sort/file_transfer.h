// Copying or moving the planned files into their destination folders, one file after the other,
// without ever losing one:
//   - a copy is written beside its destination under no name (or a hidden temporary name),
//     forced to disk, read back and compared, and only then renamed over the destination, so a
//     failure or a killed process leaves any file that was there untouched and nothing partial;
//   - a move on the same volume is a rename; across volumes it is a copy as above, and the source
//     is removed only once the copy has been flushed, verified (size and XXH3 checksum) and named;
//   - a file already at its destination (the same file) is left alone and reported as skipped;
//   - within one run a move never replaces a file that the run itself put there;
//   - names that differ only in letter case or Unicode normalisation (NFC/NFD) are one file on
//     the Mac's volumes and most delivery drives: a later file whose destination folds to the
//     same name as one this run placed is skipped with the reason, never published over it, and
//     a file standing there under such a name counts as existing;
//   - nothing is published over a file except by the user's Overwrite of a file that was there;
//   - a source that is a symbolic link is copied from the file it leads to (for a move too, then
//     only the link is removed), and its record says so;
//   - every folder is checked once more to lie below the destination root.
// Per-file failures never stop the run; they are collected with the file name.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmor/sort/file_operations.h"
#include "velmor/sort/sort_plan.h"

namespace velmor {

// One planned file: the source and the folder it goes to.
struct TransferPair {
    std::string source;
    std::string subpath;      // as planned: "." for the destination root
    std::string folder;       // the destination root, or the root joined with the subpath
    std::string destination;  // the folder joined with the source's file name
};

// The plan flattened: folders in plan order, files in list order.
std::vector<TransferPair> flatten_plan(const SortPlan& plan, const std::string& dest_root);

// The last component of `path` ("a.wav" of "/x/a.wav").
std::string file_name_of(const std::string& path);

// The key under which a volume that ignores letter case and Unicode normalisation knows `path`:
// its case fold in NFC. Bytes that are not UTF-8 are their own key.
std::string folded_name(const std::string& path);

// The planned destinations that already exist on disk (before anything is written), each once;
// a file there whose name folds to the planned one (folded_name) counts, and planned destinations
// that fold alike count once.
std::size_t count_existing_destinations(const std::vector<TransferPair>& pairs, FileOperations& ops);

// When the files to write need more room than the destination's volume has left: the bytes
// needed and the bytes free. A copy needs room for every file; a move only for the files whose
// source is on another volume (a rename takes none). A source that cannot be read counts nothing
// (it will fail by itself).
struct SpaceShortage {
    std::uint64_t needed = 0;
    std::uint64_t available = 0;
};
std::optional<SpaceShortage> check_free_space(const std::vector<TransferPair>& pairs,
                                              const std::string& dest_root, bool copy, FileOperations& ops);

// "1.4 GB", "820 KB": a byte count as the user reads it (decimal units, one decimal from MB up).
QString byte_size_text(std::uint64_t bytes);

// What happened to one planned file, as the manifest lists it.
struct TransferRecord {
    enum class Outcome { Copied, Moved, Skipped, Failed };
    std::string source;
    std::string destination;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> checksum;  // XXH3 of the contents that landed (or of the source)
    Outcome outcome = Outcome::Failed;
    std::string detail;  // why it was skipped or failed; "" otherwise
};

// "copied", "moved", "skipped", "failed": an outcome as the manifest writes it.
const char* outcome_text(TransferRecord::Outcome outcome);

struct TransferReport {
    QStringList errors;   // "<file name>: <error text>"
    QStringList skipped;  // "<file name>", with the reason in parentheses when it is not the rule
    std::vector<TransferRecord> records;  // one per planned file, in plan order
};

enum class ConflictRule { Overwrite, Skip };

class TransferJournal;

// The whole transfer, on the calling thread. `progress(i, n, file name)` is called before each
// file with its 0-based position. `journal`, when given, gets each file as it starts and as it
// ends.
TransferReport transfer_files(const std::vector<TransferPair>& pairs, const std::string& dest_root, bool copy,
                              ConflictRule rule, FileOperations& ops,
                              const std::function<void(int, int, const QString&)>& progress = {},
                              TransferJournal* journal = nullptr);

// Writes the manifest (CSV: source, destination, size, xxh3, outcome, detail) atomically as
// "velmor-transfer-<yyyyMMdd-HHmmss>.csv" in `dest_root` (with "-2", "-3"… when that name is
// taken). Returns its path; throws velmor::Error when it cannot be written.
std::string write_transfer_manifest(const std::vector<TransferRecord>& records, const std::string& dest_root,
                                    const QDateTime& when);
// The manifest's text.
std::string transfer_manifest_csv(const std::vector<TransferRecord>& records);

// Runs transfer_files on its own thread and reports through queued signals. While it runs, each
// file is journaled in the application-support folder (transfer_journal.h).
class FileTransferWorker : public QObject {
    Q_OBJECT
public:
    // `ops` defaults to the real file system.
    FileTransferWorker(SortPlan plan, QString dest_root, bool copy, ConflictRule on_conflict,
                       std::shared_ptr<FileOperations> ops = nullptr);
    ~FileTransferWorker() override;

    // The session Pro Tools closed for a move, for the journal ("" for a copy).
    void set_session_path(QString session_path) { _session_path = std::move(session_path); }

    // The transfer, then the manifest; emits manifest_written and finished.
    void run();

    // Transfers running in this process (the window does not close while one runs).
    static int running_count();

signals:
    void progress(int done, int total, const QString& filename);
    // `path` of the manifest, or "" with the reason it could not be written.
    void manifest_written(const QString& path, const QString& error);
    void finished(const QStringList& errors, const QStringList& skipped);

private:
    SortPlan _plan;
    QString _dest_root;
    bool _copy;
    ConflictRule _on_conflict;
    std::shared_ptr<FileOperations> _ops;
    QString _session_path;
};

}  // namespace velmor
