// The transfer journal: written line by line while the worker runs, completed into the CSV at the
// next start when the worker never finished.
#include "velmor/sort/transfer_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "common/error.h"
#include "common/json.h"
#include "platform/write_all.h"
#include "diagnostics_log/diagnostics_log.h"
#include "platform/regular_file.h"

namespace velmor {

namespace {

// Writes a running transfer to disk line by line, and turns a journal left by an ended process
// into a manifest. On the writing side a header line comes first, then a start line and an outcome
// line per file, each going through append(). On the reading side read_journal() rebuilds the
// records, settle_unfinished() judges a file that began without an outcome, and
// recover_transfer_journals() writes the manifest. Both sides share the key names, the tag and the
// process token, so a change to one side has to be matched in the other.
constexpr char JOURNAL_TAG[] = "velmor";

// Names this process among all that ever ran (a process id alone comes back after a restart).
const std::string& process_token() {
    // Drawn once, on first use: the file name, the header's owner and the ownership test during
    // recovery must all see the same text.
    static const std::string token = [] {
        // The longest text fits: 11 characters for a 32-bit id, a dash, 16 hexadecimal digits and
        // the terminator make 29.
        char text[40];
        std::snprintf(text, sizeof text, "%d-%016llx", int(::getpid()),
                      static_cast<unsigned long long>(std::mt19937_64{std::random_device{}()}()));
        return std::string(text);
    }();
    return token;
}

QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Compares against outcome_text(), which finished() also writes with, so both directions use one
// spelling. An outcome left out of this list would have its lines skipped by read_journal().
std::optional<TransferRecord::Outcome> outcome_of(const std::string& text) {
    for (auto o : {TransferRecord::Outcome::Copied, TransferRecord::Outcome::Moved,
                   TransferRecord::Outcome::Skipped, TransferRecord::Outcome::Failed})
        if (text == outcome_text(o)) return o;
    return std::nullopt;
}

// A missing key or a value of another type gives "", so a damaged line cannot throw here.
std::string text_of(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Names are bytes from the disk; one that is not UTF-8 is written with replacement characters
// rather than not at all.
std::string dump_line(const Json& line) {
    // The indent of -1 keeps the object on one line, and JSON escapes a line feed inside a name.
    // The only raw line feed is therefore the one added here, which read_journal() splits on.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

// The record of a file that began and never ended, from what the disk holds now.
TransferRecord settle_unfinished(const TransferPair& pair, bool copy, FileOperations& ops) {
    TransferRecord record;
    record.source = pair.source;
    record.destination = pair.destination;
    // Failed stands unless one of the two checks below finds the file at its destination.
    record.outcome = TransferRecord::Outcome::Failed;
    const FileStatus source = ops.status(pair.source);
    const FileStatus there = ops.status(pair.destination);
    FileError error;
    if (there.kind == FileStatus::Kind::Regular) {
        const auto landed = ops.checksum_file(pair.destination, error);
        // With the source gone there is nothing to compare with, so a move is accepted when the
        // destination is a regular file whose checksum could be taken. A copy never removes its
        // source, so a missing one does not count as success there.
        if (source.kind == FileStatus::Kind::Missing && !copy && landed) {
            record.outcome = TransferRecord::Outcome::Moved;
            record.size = there.size;
            record.checksum = landed;
            record.detail = "the transfer stopped at this file; it was found at its destination";
            return record;
        }
        // Both files exist, so only equal checksums prove the destination whole; a half-written
        // one differs and stays Failed. The source is read only when the destination gave a
        // checksum.
        if (source.kind == FileStatus::Kind::Regular && landed &&
            landed == ops.checksum_file(pair.source, error)) {
            // Also the outcome in move mode, because the source is still in place.
            record.outcome = TransferRecord::Outcome::Copied;
            record.size = there.size;
            record.checksum = landed;
            record.detail = copy
                                ? "the transfer stopped at this file; the copy at its destination is whole"
                                : "the transfer stopped at this file before its source was removed; it is at "
                                  "both places";
            return record;
        }
    }
    record.size = source.size;
    record.detail = source.exists() ? "the transfer stopped at this file; it is still at its source"
                                    : "the transfer stopped at this file; it is at neither place";
    return record;
}

// One journal read back; nothing when its first line is not a journal's.
std::optional<RecoveredTransfer> read_journal(const QByteArray& bytes, FileOperations& ops,
                                              std::string& owner) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    RecoveredTransfer recovered;
    // The latest start line still waiting for its outcome. A new start replaces it, so at most one
    // file is settled from the disk.
    std::optional<TransferPair> unfinished;
    bool header = false;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) break;  // torn last line
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        const Json parsed = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
        // A damaged line is skipped and reading goes on with the next one.
        if (parsed.is_discarded() || !parsed.is_object()) continue;
        if (!header) {
            if (text_of(parsed, "transfer") != JOURNAL_TAG) return std::nullopt;
            header = true;
            owner = text_of(parsed, "owner");
            recovered.header.session_path = text_of(parsed, "session_path");
            // Anything but "move", a missing mode included, reads as a copy.
            recovered.header.copy = text_of(parsed, "mode") != "move";
            recovered.header.destination_root = text_of(parsed, "destination_root");
            // A missing or malformed time gives an invalid date, which recovery replaces with the
            // current time.
            recovered.header.started = QDateTime::fromString(qtext(text_of(parsed, "started")), Qt::ISODate);
            continue;
        }
        if (parsed.contains("start")) {
            unfinished = TransferPair{text_of(parsed, "start"), {}, {}, text_of(parsed, "destination")};
            continue;
        }
        const std::optional<TransferRecord::Outcome> outcome = outcome_of(text_of(parsed, "outcome"));
        if (!outcome) continue;
        TransferRecord record;
        record.source = text_of(parsed, "source");
        record.destination = text_of(parsed, "destination");
        // Only an unsigned number is taken; otherwise the record keeps its default size.
        if (const auto size = parsed.find("size"); size != parsed.end() && size->is_number_unsigned())
            record.size = size->get<std::uint64_t>();
        // Read as hexadecimal, so "00000000000000ff" gives 255. An empty text, which finished()
        // writes when there is no checksum, leaves it unset.
        if (const std::string sum = text_of(parsed, "xxh3"); !sum.empty())
            record.checksum = std::strtoull(sum.c_str(), nullptr, 16);
        record.outcome = *outcome;
        record.detail = text_of(parsed, "detail");
        // Start and outcome are paired by source path, so both lines must carry the same text.
        if (unfinished && unfinished->source == record.source) unfinished.reset();
        recovered.records.push_back(std::move(record));
    }
    if (!header) return std::nullopt;
    if (unfinished) recovered.records.push_back(settle_unfinished(*unfinished, recovered.header.copy, ops));
    return recovered;
}

}  // namespace

TransferJournal::TransferJournal(const QString& folder, const TransferJournalHeader& header) {
    if (!QDir().mkpath(folder)) throw Error("Could not create the folder " + folder.toStdString());
    // Tells apart several journals of one process, whose token is the same: the names end in -1,
    // -2 and so on.
    static std::atomic<int> serial{0};
    path_ = folder + QStringLiteral("/transfer-%1-%2.journal").arg(qtext(process_token())).arg(++serial);
    // O_EXCL refuses a file that already exists, so a new journal never continues an old one.
    const OpenedFile opened = open_regular_file(path_, O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
    if (!opened.ok())
        throw Error("Could not start the transfer journal " + path_.toStdString() + ": " + opened.reason());
    fd_ = opened.fd;
    Json line = Json::object();
    line["transfer"] = JOURNAL_TAG;
    line["owner"] = process_token();
    line["session_path"] = header.session_path;
    line["mode"] = header.copy ? "copy" : "move";
    line["destination_root"] = header.destination_root;
    // Written in UTC, so the moment stays the same if the time zone changes before recovery.
    line["started"] = header.started.toUTC().toString(Qt::ISODate).toStdString();
    append(dump_line(line));
}

TransferJournal::~TransferJournal() {
    // Closes without deleting: a journal that never saw remove() stays on disk for recovery.
    if (fd_ >= 0) ::close(fd_);
}

void TransferJournal::starting(const TransferPair& pair) {
    Json line = Json::object();
    line["start"] = pair.source;
    line["destination"] = pair.destination;
    append(dump_line(line));
}

void TransferJournal::finished(const TransferRecord& record) {
    Json line = Json::object();
    line["source"] = record.source;
    line["destination"] = record.destination;
    line["size"] = record.size;
    line["xxh3"] = record.checksum ? checksum_text(*record.checksum) : std::string();
    line["outcome"] = outcome_text(record.outcome);
    line["detail"] = record.detail;
    append(dump_line(line));
}

void TransferJournal::remove() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a later append() do nothing and keeps the destructor from closing the descriptor
    // twice.
    fd_ = -1;
    QFile::remove(path_);
}

void TransferJournal::append(std::string line) {
    if (fd_ < 0) return;
    // Straight to the system, no buffer of ours: the line outlives this process from here on.
    if (const int error = write_all(fd_, line.data(), line.size())) {
        log("File transfer: the journal " + path_.toStdString() + " could not be written (" +
                std::generic_category().message(error) + "); the transfer goes on without it",
            "warning");
        ::close(fd_);
        // Later lines now return at the top of append(), so the warning is logged once.
        fd_ = -1;
    }
}

std::vector<RecoveredTransfer> recover_transfer_journals(const QString& folder, FileOperations& ops) {
    std::vector<RecoveredTransfer> recovered;
    const QStringList names = QDir(folder).entryList({QLatin1String(TRANSFER_JOURNAL_PATTERN)},
                                                     QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        std::string reason;
        if (!open_regular_file(file, QIODevice::ReadOnly, &reason)) {
            log("File transfer: could not read the journal " + path.toStdString() + ": " + reason, "error");
            // The file stays where it is and is tried again at the next recovery.
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        std::string owner;
        std::optional<RecoveredTransfer> journal = read_journal(bytes, ops, owner);
        if (!journal) {
            // Died while writing its first line: no file was touched yet.
            log("File transfer: removed the journal " + path.toStdString() + ", left before its first file",
                "warning");
            QFile::remove(path);
            continue;
        }
        if (owner == process_token()) continue;  // this process's own transfer, still running
        journal->journal_path = path;
        const QDateTime when = journal->header.started.isValid() ? journal->header.started.toLocalTime()
                                                                 : QDateTime::currentDateTime();
        // The destination root is tried first, then the journal folder; the first manifest written
        // ends the loop.
        for (const std::string& where : {journal->header.destination_root, folder.toStdString()}) {
            try {
                journal->manifest_path = qtext(write_transfer_manifest(journal->records, where, when));
                break;
            } catch (const std::exception& e) {
                if (!journal->error.isEmpty()) journal->error += QStringLiteral("; ");
                journal->error += QString::fromUtf8(e.what());
            }
        }
        // A success in the second place clears the error from the first. When both fail, the
        // journal stays and the error holds both reasons joined with "; ".
        if (!journal->manifest_path.isEmpty()) {
            journal->error.clear();
            QFile::remove(path);
        }
        recovered.push_back(std::move(*journal));
    }
    return recovered;
}

}  // namespace velmor
