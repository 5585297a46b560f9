// The transfer loop, the checks before it (existing destinations, free space) and the manifest.
#include "velmor/sort/file_transfer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/error.h"
#include "common/text.h"
#include "diagnostics_log/diagnostics_log.h"
#include "platform/support_dir.h"
#include "settings/json_file.h"
#include "velmor/sort/transfer_journal.h"

namespace velmor {

namespace {

std::atomic<int> running_transfers{0};

std::string join_path(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string trimmed_root(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Where the files planned under `subpath` go.
std::string folder_of(const std::string& root, const std::string& subpath) {
    return subpath == "." ? root : join_path(root, subpath);
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A planned subpath that stays below the root: "." or relative components, none empty, "." or
// "..", no NUL. The planner and the tree make every subpath so; a plan from anywhere else is
// checked here once more before anything is written.
bool subpath_stays_inside(const std::string& subpath) {
    if (subpath == ".") return true;
    if (subpath.empty() || subpath.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= subpath.size()) {
        const std::size_t end = std::min(subpath.find('/', start), subpath.size());
        const std::string_view part(subpath.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool same_file(const FileStatus& a, const FileStatus& b) {
    return a.exists() && b.exists() && a.device == b.device && a.inode == b.inode;
}

QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// One file through its steps; fills `record` and returns nothing or the error.
class FileStep {
public:
    // `flush_later` collects the folders whose entries may reach the disk at the end of the run.
    FileStep(const TransferPair& pair, bool copy, Replace replace, FileOperations& ops,
             TransferRecord& record, std::set<std::string>& flush_later)
        : pair_(pair),
          copy_(copy),
          replace_(replace),
          ops_(ops),
          record_(record),
          flush_later_(flush_later) {}

    // A copy, or a move across volumes: staged beside the destination, flushed, verified, named,
    // and only then (for a move) the source removed.
    std::optional<FileError> copy_then_publish(const FileStatus& source) {
        FileError error;
        std::optional<StagedFile> staged = ops_.stage(pair_.source, pair_.folder, error);
        if (!staged) return error;
        record_.size = staged->size;
        if (!ops_.flush(*staged, error)) return discard(*staged, error);
        const std::optional<std::uint64_t> written = ops_.checksum(*staged, error);
        if (!written) return discard(*staged, error);
        const FileStatus after = ops_.status(pair_.source);
        if (*written != staged->checksum || staged->size != source.size || after.size != source.size)
            return discard(*staged,
                           {FileError::Kind::VerifyMismatch,
                            "the copy does not match the source (it may have changed while copied)"});
        if (!ops_.publish(*staged, pair_.destination, replace_, error)) return discard(*staged, error);
        record_.checksum = staged->checksum;
        if (copy_) {
            flush_later_.insert(pair_.folder);
            return {};
        }
        // The new name must be on the disk before the source goes.
        if (!ops_.flush_path(pair_.folder, error))
            return FileError{error.kind, "the copy is in place but could not be flushed: " + error.text};
        if (!ops_.remove(pair_.source, error))
            return FileError{error.kind,
                             "copied and verified, but the source could not be removed: " + error.text};
        // The removal reaching the disk late only brings the source back.
        flush_later_.insert(parent_of(pair_.source));
        return {};
    }

    // A move on one volume: one rename. The kind CrossVolume when the system wants a copy.
    std::optional<FileError> rename_into_place() {
        FileError error;
        if (!ops_.rename(pair_.source, pair_.destination, replace_, error)) return error;
        // The data did not change and a rename is all or nothing; both folders' entries reach the
        // disk once, at the end of the run, before Pro Tools looks (a flush per file would make a
        // move of thousands of files take minutes).
        flush_later_.insert(pair_.folder);
        flush_later_.insert(parent_of(pair_.source));
        return {};
    }

private:
    FileError discard(StagedFile& staged, const FileError& error) {
        ops_.discard(staged);
        return error;
    }

    const TransferPair& pair_;
    bool copy_;
    Replace replace_;
    FileOperations& ops_;
    TransferRecord& record_;
    std::set<std::string>& flush_later_;
};

}  // namespace

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folded_name(const std::string& path) {
    // ASCII (most media names): the case fold is the lower case, and NFC changes nothing.
    if (text::is_ascii(path)) return text::ascii_lower(path);
    const QString text = qtext(path);
    if (text.toUtf8() != QByteArray::fromStdString(path)) return path;
    return text.normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

std::vector<TransferPair> flatten_plan(const SortPlan& plan, const std::string& dest_root) {
    const std::string root = trimmed_root(dest_root);
    std::vector<TransferPair> pairs;
    pairs.reserve(plan.file_count());
    for (const auto& [subpath, sources] : plan.folders()) {
        const std::string folder = folder_of(root, subpath);
        for (const std::string& source : sources)
            pairs.push_back({source, subpath, folder, join_path(folder, file_name_of(source))});
    }
    return pairs;
}

std::size_t count_existing_destinations(const std::vector<TransferPair>& pairs, FileOperations& ops) {
    std::unordered_set<std::string> seen;                                    // folded destinations
    std::unordered_map<std::string, std::unordered_set<std::string>> names;  // folder -> folded names there
    std::size_t existing = 0;
    for (const TransferPair& pair : pairs) {
        if (!seen.insert(folded_name(pair.destination)).second) continue;
        if (ops.link_status(pair.destination).exists()) {
            ++existing;
            continue;
        }
        // The same name in another letter case or normalisation: one file on most Mac volumes.
        auto [folder, first] = names.try_emplace(pair.folder);
        if (first)
            for (const std::string& n : ops.folder_names(pair.folder)) folder->second.insert(folded_name(n));
        if (folder->second.contains(folded_name(file_name_of(pair.destination)))) ++existing;
    }
    return existing;
}

std::optional<SpaceShortage> check_free_space(const std::vector<TransferPair>& pairs,
                                              const std::string& dest_root, bool copy, FileOperations& ops) {
    // The destination's volume: its nearest existing folder (the root may not exist yet).
    std::string volume = trimmed_root(dest_root);
    while (ops.status(volume).kind != FileStatus::Kind::Directory && volume != "/" && volume != ".")
        volume = parent_of(volume);
    const FileStatus target = ops.status(volume);
    std::uint64_t needed = 0;
    for (const TransferPair& pair : pairs) {
        const FileStatus source = ops.status(pair.source);
        if (source.kind != FileStatus::Kind::Regular) continue;
        const bool linked =
            ops.link_status(pair.source).kind == FileStatus::Kind::Link;  // copied, never renamed
        if (copy || linked || source.device != target.device) needed += source.size;
    }
    if (needed == 0) return std::nullopt;
    FileError error;
    const std::optional<std::uint64_t> available = ops.free_space(volume, error);
    if (!available || *available >= needed) return std::nullopt;  // unknown: each file reports itself
    return SpaceShortage{needed, *available};
}

QString byte_size_text(std::uint64_t bytes) {
    if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1000 * 1000) return QStringLiteral("%1 KB").arg((bytes + 500) / 1000);
    const double mb = double(bytes) / 1e6;
    if (mb < 1000) return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
    const double gb = mb / 1000;
    if (gb < 1000) return QStringLiteral("%1 GB").arg(gb, 0, 'f', 1);
    return QStringLiteral("%1 TB").arg(gb / 1000, 0, 'f', 1);
}

namespace {

// What stands where a file is to go: the name itself (a dangling link counts), and what it leads
// to; else a name there that folds to the same (another case or normalisation), which a
// case-insensitive volume takes for this one.
struct Destination {
    std::string key;       // the folded folder joined with the folded file name
    std::string occupant;  // the name that stands there
    bool taken = false;
    FileStatus there;  // what the occupant leads to
};

// One run of the transfer: the files it has placed, the destination folders it has read, the
// folders to flush at its end, and its report.
class TransferRun {
public:
    TransferRun(const std::vector<TransferPair>& pairs, const std::string& dest_root, bool copy,
                ConflictRule rule, FileOperations& ops, TransferJournal* journal)
        : root_(trimmed_root(dest_root)), copy_(copy), rule_(rule), ops_(ops), journal_(journal) {
        report_.records.reserve(pairs.size());
        for (const TransferPair& pair : pairs)
            if (const FileStatus s = ops_.status(pair.source); s.kind == FileStatus::Kind::Regular)
                sources_.insert({s.device, s.inode});
    }

    // The `i`-th planned file, checked and transferred; its record is complete when it returns.
    const TransferRecord& transfer(const TransferPair& pair, std::size_t i) {
        TransferRecord& record = report_.records.emplace_back();
        record.source = pair.source;
        record.destination = pair.destination;
        transfer_one(pair, i, record);
        return record;
    }

    // The folders whose entries were left to reach the disk at the end, flushed; the report.
    TransferReport finish() {
        for (const std::string& folder : flush_later_) {
            FileError error;
            if (!ops_.flush_path(folder, error))
                log("File transfer: could not flush the folder \"" + folder + "\" to disk: " + error.text,
                    "warning");
        }
        return std::move(report_);
    }

private:
    void fail(TransferRecord& record, const std::string& name, const FileError& error) {
        record.outcome = TransferRecord::Outcome::Failed;
        record.detail = error.text;
        report_.errors << qtext(name) + QStringLiteral(": ") + qtext(error.text);
    }
    void skip(TransferRecord& record, const std::string& name, const std::string& reason) {
        record.outcome = TransferRecord::Outcome::Skipped;
        record.detail = reason.empty() ? "exists at the destination" : reason;
        report_.skipped << (reason.empty() ? qtext(name) : qtext(name + " (" + reason + ")"));
    }

    void transfer_one(const TransferPair& pair, std::size_t i, TransferRecord& record) {
        const std::string name = file_name_of(pair.source);
        if (!subpath_stays_inside(pair.subpath) || name.empty() || name == "." || name == ".." ||
            pair.folder != folder_of(root_, pair.subpath)) {
            fail(record, name,
                 {FileError::Kind::Other,
                  "its folder \"" + pair.subpath + "\" is not a safe path below the destination"});
            return;
        }
        const FileStatus source = ops_.status(pair.source);
        const bool linked = ops_.link_status(pair.source).kind == FileStatus::Kind::Link;
        record.size = source.size;
        const Destination destination = look_at_destination(pair, name);
        const auto earlier = placed_.find(destination.key);
        if (settled_before_writing(pair, name, source, destination, earlier, record)) return;
        if (const std::optional<FileError> problem = source_problem(source, linked)) {
            fail(record, name, *problem);
            return;
        }
        // Where a link leads, for the record (a move removes the link).
        const std::string link_target = linked ? ops_.resolved_path(pair.source).value_or(pair.source) : "";
        if (journal_) journal_->starting(pair);
        bool renamed = false;
        if (const std::optional<FileError> error =
                write(pair, source, linked, destination.taken, record, renamed)) {
            fail(record, name, *error);
            return;
        }
        record.outcome = copy_ ? TransferRecord::Outcome::Copied : TransferRecord::Outcome::Moved;
        if (renamed) record.detail = "renamed on the same volume";
        if (linked) {
            record.detail = copy_ ? "copied from the linked file " + link_target
                                  : "copied from the linked file " + link_target +
                                        "; the link was removed, the file it leads to was left in place";
        }
        if (earlier != placed_.end()) {
            TransferRecord& replaced = report_.records[earlier->second.second];
            replaced.detail = "replaced later in this run by the copy of " + pair.source;
            record.detail = "replaced the copy of " + replaced.source + " made earlier in this run";
        }
        placed_[destination.key] = {pair.destination, i};
    }

    Destination look_at_destination(const TransferPair& pair, const std::string& name) {
        auto [folder, first] = folders_.try_emplace(pair.folder);
        if (first) {
            folder->second.folded = folded_name(pair.folder);
            for (const std::string& n : ops_.folder_names(pair.folder))
                folder->second.names.emplace(folded_name(n), n);
        }
        const std::string folded = folded_name(name);
        Destination destination;
        destination.key = join_path(folder->second.folded, folded);
        destination.occupant = pair.destination;
        destination.taken = ops_.link_status(pair.destination).exists();
        if (!destination.taken) {
            if (const auto it = folder->second.names.find(folded); it != folder->second.names.end()) {
                destination.occupant = join_path(pair.folder, it->second);
                destination.taken = ops_.link_status(destination.occupant).exists();
            }
        }
        if (destination.taken) destination.there = ops_.status(destination.occupant);
        return destination;
    }

    using Placed = std::unordered_map<std::string, std::pair<std::string, std::size_t>>;

    // The file already in place, or a conflict at its destination that skips or fails it; true
    // when the record is settled so.
    bool settled_before_writing(const TransferPair& pair, const std::string& name, const FileStatus& source,
                                const Destination& destination, Placed::const_iterator earlier,
                                TransferRecord& record) {
        const FileStatus& there = destination.there;
        if (pair.source == pair.destination || same_file(source, there)) {
            skip(record, name, "already in place");
            return true;
        }
        if (earlier != placed_.end() && earlier->second.first != pair.destination) {
            skip(record, name,
                 "its name differs only in letter case or Unicode form from \"" +
                     file_name_of(earlier->second.first) +
                     "\", placed there earlier in this run; most Mac and delivery volumes take them for one "
                     "file");
            return true;
        }
        if (!destination.taken) return false;
        if (there.kind == FileStatus::Kind::Directory) {
            fail(record, name,
                 {FileError::Kind::InTheWay, "a folder of that name is in the way at the destination"});
            return true;
        }
        if (!copy_ && earlier != placed_.end()) {
            skip(record, name, "a file of that name was moved there earlier in this run");
            return true;
        }
        if (rule_ == ConflictRule::Skip) {
            skip(record, name, {});
            return true;
        }
        if (sources_.contains({there.device, there.inode})) {
            skip(record, name, "the file there is one of the files being transferred");
            return true;
        }
        return false;
    }

    // Why the source cannot be transferred, if it cannot.
    static std::optional<FileError> source_problem(const FileStatus& source, bool linked) {
        if (source.kind == FileStatus::Kind::Missing)
            return FileError{FileError::Kind::NotFound,
                             linked ? "the source is a symbolic link to a file that does not exist"
                                    : "the source file is missing"};
        if (source.kind != FileStatus::Kind::Regular)
            return FileError{FileError::Kind::Other, source.kind == FileStatus::Kind::Unreadable
                                                         ? "the source file cannot be read"
                                                         : "the source is not a regular file"};
        return std::nullopt;
    }

    // The destination folder made, then the file renamed or copied into place; `renamed` says
    // which.
    std::optional<FileError> write(const TransferPair& pair, const FileStatus& source, bool linked,
                                   bool taken, TransferRecord& record, bool& renamed) {
        FileError error;
        if (!ops_.make_folders(root_, pair.subpath, error)) return error;

        // Only the user's Overwrite replaces a file, and only one that was there (or, for a
        // copy, this run's own earlier copy of the same name).
        const Replace replace = taken ? Replace::Yes : Replace::No;
        FileStep step(pair, copy_, replace, ops_, record, flush_later_);
        // A link is never renamed: the audio it leads to would stay outside the destination.
        if (!copy_ && !linked && ops_.status(pair.folder).device == source.device) {
            const std::optional<FileError> refused = step.rename_into_place();
            renamed = !refused || refused->kind != FileError::Kind::CrossVolume;
            if (renamed) return refused;
        }
        return step.copy_then_publish(source);
    }

    const std::string root_;
    const bool copy_;
    const ConflictRule rule_;
    FileOperations& ops_;
    TransferJournal* const journal_;
    TransferReport report_;
    // Destinations this run has written, by folded name: the destination and its record.
    Placed placed_;
    // Each destination folder, read at its first file: its folded path and its names by folded name.
    struct Folder {
        std::string folded;
        std::unordered_map<std::string, std::string> names;
    };
    std::unordered_map<std::string, Folder> folders_;
    std::set<std::string> flush_later_;
    // The planned sources as files (device, inode): "overwrite" is for what already stood at the
    // destination, never for a file this run is to copy or move (another track's media of the
    // same name living in the destination), which would lose it.
    std::set<std::pair<dev_t, ino_t>> sources_;
};

}  // namespace

TransferReport transfer_files(const std::vector<TransferPair>& pairs, const std::string& dest_root, bool copy,
                              ConflictRule rule, FileOperations& ops,
                              const std::function<void(int, int, const QString&)>& progress,
                              TransferJournal* journal) {
    TransferRun run(pairs, dest_root, copy, rule, ops, journal);
    const int total = int(pairs.size());
    for (int i = 0; i < total; ++i) {
        const TransferPair& pair = pairs[std::size_t(i)];
        if (progress) progress(i, total, qtext(file_name_of(pair.source)));
        const TransferRecord& record = run.transfer(pair, std::size_t(i));
        if (journal) journal->finished(record);
    }
    return run.finish();
}

const char* outcome_text(TransferRecord::Outcome outcome) {
    switch (outcome) {
        case TransferRecord::Outcome::Copied:
            return "copied";
        case TransferRecord::Outcome::Moved:
            return "moved";
        case TransferRecord::Outcome::Skipped:
            return "skipped";
        case TransferRecord::Outcome::Failed:
            break;
    }
    return "failed";
}

std::string transfer_manifest_csv(const std::vector<TransferRecord>& records) {
    using text::csv_field;
    std::string csv = "source,destination,size,xxh3,outcome,detail\r\n";
    for (const TransferRecord& r : records) {
        csv += csv_field(r.source) + ',' + csv_field(r.destination) + ',' + std::to_string(r.size) + ',' +
               (r.checksum ? checksum_text(*r.checksum) : std::string()) + ',' + outcome_text(r.outcome) +
               ',' + csv_field(r.detail) + "\r\n";
    }
    return csv;
}

std::string write_transfer_manifest(const std::vector<TransferRecord>& records, const std::string& dest_root,
                                    const QDateTime& when) {
    const QString root = qtext(trimmed_root(dest_root));
    const QString stem =
        QStringLiteral("velmor-transfer-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = root + QLatin1Char('/') + stem + QStringLiteral(".csv");
    for (int n = 2; QFile::exists(path); ++n)
        path = root + QLatin1Char('/') + stem + QStringLiteral("-%1.csv").arg(n);
    // The root is the user's chosen folder: a record is never the reason to create it.
    if (!QFileInfo(root).isDir())
        throw Error("the destination folder \"" + root.toStdString() + "\" is missing");
    write_text_atomically(path, QByteArray::fromStdString(transfer_manifest_csv(records)));
    return path.toStdString();
}

FileTransferWorker::FileTransferWorker(SortPlan plan, QString dest_root, bool copy, ConflictRule on_conflict,
                                       std::shared_ptr<FileOperations> ops)
    : _plan(std::move(plan)),
      _dest_root(std::move(dest_root)),
      _copy(copy),
      _on_conflict(on_conflict),
      _ops(ops ? std::move(ops) : std::make_shared<SystemFileOperations>()) {
    ++running_transfers;
}

FileTransferWorker::~FileTransferWorker() { --running_transfers; }

int FileTransferWorker::running_count() { return running_transfers.load(); }

void FileTransferWorker::run() {
    const std::string root = _dest_root.toStdString();
    std::unique_ptr<TransferJournal> journal;
    try {
        journal = std::make_unique<TransferJournal>(
            app_support_dir(),
            TransferJournalHeader{_session_path.toStdString(), _copy, root, QDateTime::currentDateTime()});
    } catch (const std::exception& e) {
        log(QStringLiteral("File transfer: no journal for this transfer: ") + QString::fromUtf8(e.what()),
            "warning");
    }
    const TransferReport report = transfer_files(
        flatten_plan(_plan, root), root, _copy, _on_conflict, *_ops,
        [this](int done, int total, const QString& name) { emit progress(done, total, name); },
        journal.get());
    try {
        emit manifest_written(
            qtext(write_transfer_manifest(report.records, root, QDateTime::currentDateTime())), QString());
    } catch (const std::exception& e) {
        emit manifest_written(QString(), QString::fromUtf8(e.what()));
    }
    // The run ended and was reported (the record's failure too): nothing is left to recover.
    if (journal) journal->remove();
    emit finished(report.errors, report.skipped);
}

}  // namespace velmor
