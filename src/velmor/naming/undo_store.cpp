// The undo file and the rename journal beside it.
#include "velmor/naming/undo_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

#include "common/error.h"
#include "platform/regular_file.h"
#include "platform/support_dir.h"
#include "platform/write_all.h"
#include "settings/json_file.h"

namespace velmor {

namespace {

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Names reach us as UTF-8 from the session text and from edited widgets; a byte sequence that is
// not UTF-8 cannot be written into JSON, and replacing it would record a name no clip has.
std::string dump_checked(const Json& value, int indent, const char* what) {
    // With its default error handling, dump() throws on invalid UTF-8 rather than substituting
    // characters. An indent of -1 puts the whole value on one line, which the journal needs; the
    // undo file passes 2.
    try {
        return value.dump(indent);
    } catch (const Json::exception&) {
        throw Error(std::string("Could not record ") + what + ": a clip name is not valid UTF-8 text");
    }
}

// A missing key and a value that is not text give the same empty result, while an empty string
// counts as present.
std::optional<std::string> text_member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Json session_json(const BatchSession& session) {
    Json object = Json::object();
    object["name"] = session.name;
    object["path"] = session.path;
    return object;
}

// Both members are required: a session with only a name or only a path counts as no session at
// all.
std::optional<BatchSession> session_of(const Json& object) {
    std::optional<std::string> name = text_member(object, "name");
    std::optional<std::string> path = text_member(object, "path");
    if (!name || !path) return std::nullopt;
    return BatchSession{std::move(*name), std::move(*path)};
}

}  // namespace

// Keeps one list per track however the renames alternate: Dx, FX, Dx gives Dx with two entries,
// then FX with one.
void add_undo_entry(UndoEntries& undo, std::string_view track, UndoEntry entry) {
    // A batch renames track by track, so the track is nearly always the last one.
    auto it = undo.end();
    if (!undo.empty() && undo.back().track == track)
        it = std::prev(undo.end());
    else
        it = std::find_if(undo.begin(), undo.end(), [&](const TrackUndo& t) { return t.track == track; });
    if (it == undo.end()) {
        undo.push_back({std::string(track), {}});
        // push_back may move the vector's storage, so the iterator is taken afresh.
        it = std::prev(undo.end());
    }
    it->entries.push_back(std::move(entry));
}

std::size_t undo_entry_count(const UndoEntries& undo) {
    std::size_t count = 0;
    for (const TrackUndo& track : undo) count += track.entries.size();
    return count;
}

std::string undo_file_text(const UndoEntries& undo, const std::optional<BatchSession>& session) {
    Json state = Json::object();
    const bool track_named_like_session = std::any_of(
        undo.begin(), undo.end(), [](const TrackUndo& track) { return track.track == SESSION_KEY; });
    // A track of that very name would take the key; the record then reads as one without session.
    if (session && !track_named_like_session) state[SESSION_KEY] = session_json(*session);
    for (const TrackUndo& track : undo) {
        Json entries = Json::array();
        for (const UndoEntry& entry : track.entries) {
            Json item = Json::object();
            item["raw_name"] = entry.raw_name;
            item["new_name"] = entry.new_name;
            entries.push_back(std::move(item));
        }
        // Assigning by key replaces an earlier value, so each track must appear once in `undo`, as
        // add_undo_entry leaves it.
        state[track.track] = std::move(entries);
    }
    return dump_checked(state, 2, "the renames in the undo file");
}

// All or nothing: one malformed entry rejects the whole record, so undo never runs on part of a
// batch. The journal reader is more lenient and drops only the bad line.
std::optional<UndoRecord> parse_undo_record(const Json& state) {
    if (!state.is_object()) return std::nullopt;
    UndoRecord record;
    for (const auto& [track, entries] : state.items()) {
        // The value's type decides, not the key alone: an array under this key is read below as a
        // track of that name.
        if (track == SESSION_KEY && entries.is_object() && !record.session) {
            record.session = session_of(entries);
            // A session object lacking its name or path rejects the file, since going on would
            // pass the record off as one saved without a session.
            if (!record.session) return std::nullopt;
            continue;
        }
        if (!entries.is_array()) return std::nullopt;
        TrackUndo track_undo{track, {}};
        for (const Json& entry : entries) {
            if (!entry.is_object()) return std::nullopt;
            std::optional<std::string> raw_name = text_member(entry, "raw_name");
            std::optional<std::string> new_name = text_member(entry, "new_name");
            if (!raw_name || !new_name) return std::nullopt;
            track_undo.entries.push_back({std::move(*raw_name), std::move(*new_name)});
        }
        record.undo.push_back(std::move(track_undo));
    }
    return record;
}

std::optional<UndoEntries> parse_undo_state(const Json& state) {
    std::optional<UndoRecord> record = parse_undo_record(state);
    if (!record) return std::nullopt;
    return std::move(record->undo);
}

RenameJournal::RenameJournal(QString path, const std::optional<BatchSession>& session)
    : path_(std::move(path)) {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) throw Error("Could not create the folder " + native(folder));
    // O_TRUNC discards whatever an earlier batch left in the journal, so recover() has to run
    // before a new journal is started.
    const OpenedFile opened = open_regular_file(path_, O_WRONLY | O_CREAT | O_TRUNC);
    if (!opened.ok())
        throw Error("Could not start the rename record " + native(path_) + ": " + opened.reason());
    fd_ = opened.fd;
    // Without a session the journal starts empty and its first line is a rename.
    if (!session) return;
    Json line = Json::object();
    line[SESSION_KEY] = session_json(*session);
    try {
        write_line(dump_checked(line, -1, "the session's name"));
    } catch (...) {
        ::close(std::exchange(fd_, -1));  // no destructor runs for a constructor that throws
        throw;
    }
}

RenameJournal::~RenameJournal() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so only one object ever closes the descriptor.
RenameJournal::RenameJournal(RenameJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

RenameJournal& RenameJournal::operator=(RenameJournal&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep. The old
    // journal is closed before its number is overwritten, or the descriptor would leak.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// The text is checked before anything is written, so an invalid name throws and leaves the journal
// as it was. JSON escapes line feeds inside names, so a rename always takes exactly one line.
void RenameJournal::append(std::string_view track, const UndoEntry& entry) {
    Json line = Json::object();
    line["track"] = track;
    line["raw_name"] = entry.raw_name;
    line["new_name"] = entry.new_name;
    write_line(dump_checked(line, -1, "the rename"));
}

void RenameJournal::write_line(std::string bytes) {
    // The line feed goes out last, in the same buffer as the text; its presence is what tells the
    // reader that the line is complete.
    bytes += '\n';
    // Straight to the system, no buffer of ours: the line outlives this process from here on.
    // A write cut short (a full disk) leaves a torn last line, which reading passes over.
    if (const int error = write_all(fd_, bytes.data(), bytes.size()))
        throw Error("Could not write the rename record " + native(path_) + ": " +
                    std::generic_category().message(error));
}

// Goes through the text line by line and keeps what it can: a complete line that does not parse or
// lacks a member is skipped, and the lines after it still count.
UndoRecord read_journal_record(std::string_view text) {
    UndoRecord record;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) break;  // torn last line: its rename is not known
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        // With exceptions off, a bad line comes back as a discarded value, which the next test
        // skips.
        const Json parsed = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded() || !parsed.is_object()) continue;
        const auto session = parsed.find(SESSION_KEY);
        if (session != parsed.end() && session->is_object()) {
            // The first well-formed session wins. A malformed one leaves the field empty, so a
            // later session line can still fill it.
            if (!record.session) record.session = session_of(*session);
            continue;
        }
        std::optional<std::string> track = text_member(parsed, "track");
        std::optional<std::string> raw_name = text_member(parsed, "raw_name");
        std::optional<std::string> new_name = text_member(parsed, "new_name");
        if (!track || !raw_name || !new_name) continue;
        // Regroups the flat lines by track, giving the same shape the undo file is written from.
        // Order is kept within a track, but not between renames of different tracks.
        add_undo_entry(record.undo, *track, {std::move(*raw_name), std::move(*new_name)});
    }
    return record;
}

UndoEntries read_journal_text(std::string_view text) { return read_journal_record(text).undo; }

UndoStore::UndoStore(QString folder) : folder_(std::move(folder)) {}

UndoStore UndoStore::in_support_dir() { return UndoStore(app_support_dir()); }

QString UndoStore::file_path() const { return folder_ + QLatin1Char('/') + QLatin1String(UNDO_FILE_NAME); }

QString UndoStore::journal_path() const {
    return folder_ + QLatin1Char('/') + QLatin1String(JOURNAL_FILE_NAME);
}

// A missing file and one of the wrong shape both come back as nothing, so callers cannot tell them
// apart.
std::optional<UndoRecord> UndoStore::read_record() const {
    const std::optional<Json> state = read_json_file(file_path());
    if (!state) return std::nullopt;
    return parse_undo_record(*state);
}

std::optional<UndoEntries> UndoStore::read() const {
    std::optional<UndoRecord> record = read_record();
    if (!record) return std::nullopt;
    return std::move(record->undo);
}

void UndoStore::write(const UndoEntries& undo, const std::optional<BatchSession>& session) const {
    // The text is built before the file is touched, so a name that cannot be recorded throws while
    // the old undo file is still in place.
    const std::string text = undo_file_text(undo, session);
    write_settings_file(file_path(), QByteArray(text.data(), qsizetype(text.size())));
}

RenameJournal UndoStore::start_journal(const std::optional<BatchSession>& session) const {
    return RenameJournal(journal_path(), session);
}

void UndoStore::record_batch(const UndoEntries& undo, const std::optional<BatchSession>& session) const {
    // Counts entries rather than tracks, so a list of tracks without any renames does not replace
    // the earlier record.
    if (undo_entry_count(undo) > 0) {
        write(undo, session);
        return;
    }
    // Nothing to undo from this batch: the one before stays undoable. "{}" only stands in for a
    // missing or unreadable file, as the record of a batch that renamed nothing.
    if (!read_record()) write({});
}

void UndoStore::finish_batch(const UndoEntries& undo, const std::optional<BatchSession>& session) const {
    // Must come before the removal: if it throws, the journal is still there for recover() to
    // read.
    record_batch(undo, session);
    // Should the removal fail, the next start recovers the same renames once more: harmless.
    if (file_kind(journal_path()) == FileKind::Regular) QFile::remove(journal_path());
}

// Returns a batch whenever a journal was there, even one without renames; the caller sees that
// from a count of 0.
std::optional<RecoveredBatch> UndoStore::recover() const {
    const QString journal = journal_path();
    switch (file_kind(journal)) {
        case FileKind::Missing:
            return std::nullopt;
        case FileKind::Regular:
            break;
        default:
            throw Error("Could not read the rename record " + native(journal) + ": it is not a regular file");
    }
    QFile file(journal);
    std::string reason;
    if (!open_regular_file(file, QIODevice::ReadOnly, &reason))
        throw Error("Could not read the rename record " + native(journal) + ": " + reason);
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure itself and may return only part of the file. Unchecked, a
    // partial read would pass for a shorter batch, and the journal holding the rest would then be
    // removed.
    if (file.error() != QFileDevice::NoError)
        throw Error("Could not read the rename record " + native(journal) + ": " +
                    file.errorString().toStdString());
    file.close();

    // The explicit size keeps a zero byte from ending the text early. The record holds its own
    // strings, so it does not depend on `bytes` afterwards.
    UndoRecord record = read_journal_record(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    RecoveredBatch batch;
    batch.undo = std::move(record.undo);
    // Counted from batch.undo, because record.undo has just been moved from.
    batch.count = undo_entry_count(batch.undo);
    batch.session = std::move(record.session);
    // Throws when the undo file cannot be written, which skips the removal below and keeps the
    // journal for another try.
    record_batch(batch.undo, batch.session);
    // As in finish_batch, a journal that stays would only be recovered once more.
    QFile::remove(journal);
    return batch;
}

}  // namespace velmor
