// The record of the last Apply: the undo file `undo_state.json` in the application-support folder,
// and the journal beside it that keeps every rename from the moment Pro Tools confirms it.
//
// The undo file is written whole at the end of a batch, so a Velmor killed mid-batch would leave
// renamed clips with no way back. The journal closes that gap: while a batch runs, each confirmed
// rename is appended to "undo_state.journal" as one line and handed to the system before the next
// rename is sent (it survives the process dying; it is not forced to the disk, so a power cut may
// lose the last lines). A normal end writes the undo file and removes the journal; a journal found
// at start belongs to a batch that never ended, and recover() turns it into the undo file.
//
// Both name the Pro Tools session the batch renamed in (its name and path as Pro Tools reports
// them), so Undo can refuse to run in another session, where clips of the same names would be
// renamed in their place. A record without the session (written before it was recorded) is
// still read, and undo then runs without that check.
//
// Journal format (JSON Lines, UTF-8): first the session, then one compact object per rename, in
// the order the renames were made, each line ending with a line feed:
//   {"velmor_session":{"name":"Film","path":"/Volumes/Work/Film/Film.ptx"}}
//   {"track":"Dx","raw_name":"Line_01","new_name":"260301_Film_Dx"}
// A last line without its line feed was being written when the process died and is ignored, as is
// any line that is neither; every other line is one rename.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace velmor {

// One rename Pro Tools carried out without warnings.
struct UndoEntry {
    std::string raw_name;  // the clip's name before the rename: the name undo restores
    std::string new_name;  // the name the rename set

    bool operator==(const UndoEntry&) const = default;
};

struct TrackUndo {
    std::string track;
    std::vector<UndoEntry> entries;  // in the order the renames were made

    bool operator==(const TrackUndo&) const = default;
};

// Tracks in the order of their first successful rename; a track without one is absent.
using UndoEntries = std::vector<TrackUndo>;

// The Pro Tools session a batch renamed in: "session_name" of CId_GetSessionName and the path of
// CId_GetSessionPath, as Pro Tools reports them.
struct BatchSession {
    std::string name;
    std::string path;

    bool operator==(const BatchSession&) const = default;
};

// The undo file as a whole: the renames and, when recorded, the session they were made in.
struct UndoRecord {
    std::optional<BatchSession> session;
    UndoEntries undo;

    bool operator==(const UndoRecord&) const = default;
};

// The key under which the undo file and the journal hold the session. Track arrays and this
// object never mix up: a track's value is an array, the session's an object.
inline constexpr char SESSION_KEY[] = "velmor_session";

// Appends `entry` to `track`'s list, adding the track at the end when it has none yet.
void add_undo_entry(UndoEntries& undo, std::string_view track, UndoEntry entry);

// Number of entries over all tracks.
std::size_t undo_entry_count(const UndoEntries& undo);

// The undo file's text: one JSON object, first the session under SESSION_KEY ({"name", "path"}),
// when given and no track bears that name, then track name -> array of {"raw_name", "new_name"},
// keys in the order above, indented by 2 spaces, non-ASCII characters written as UTF-8, no line
// feed at the end. No renames and no session give "{}". Throws velmor::Error when a name is not
// valid UTF-8.
std::string undo_file_text(const UndoEntries& undo, const std::optional<BatchSession>& session = {});

// The record of a parsed undo file, or nothing when it is not an object whose values are arrays
// of objects with the text members "raw_name" and "new_name", beside at most the session object
// (a file edited into another shape is treated like a missing one, so undo sends nothing it
// cannot account for). A file without the session gives a record without one.
std::optional<UndoRecord> parse_undo_record(const Json& state);
// The same, the renames only.
std::optional<UndoEntries> parse_undo_state(const Json& state);

// An open journal of the running batch. Movable, not copyable; closing it leaves the file.
class RenameJournal {
public:
    // Creates or empties the journal at `path` and writes the session line first, when given.
    // Throws velmor::Error with the file-system reason (also when something that is not a regular
    // file is in its place).
    explicit RenameJournal(QString path, const std::optional<BatchSession>& session = {});
    ~RenameJournal();
    RenameJournal(RenameJournal&&) noexcept;
    RenameJournal& operator=(RenameJournal&&) noexcept;

    // Appends one line and hands it to the system before returning. Throws velmor::Error with the
    // file-system reason; the batch must then send no further rename.
    void append(std::string_view track, const UndoEntry& entry);

    const QString& path() const { return path_; }

private:
    void write_line(std::string bytes);

    QString path_;
    int fd_ = -1;
};

// The journal read back: the session of its first complete session line (none without one) and
// the renames of complete lines, in order.
UndoRecord read_journal_record(std::string_view text);
// The same, the renames only.
UndoEntries read_journal_text(std::string_view text);

// An interrupted batch completed into the undo file by recover().
struct RecoveredBatch {
    UndoEntries undo;
    std::size_t count = 0;  // renames recorded
    std::optional<BatchSession> session;
};

// The undo file and journal in one folder (the application-support folder in the program, a
// temporary folder in tests). Reads and writes go to disk on every call; nothing is cached.
class UndoStore {
public:
    static constexpr char UNDO_FILE_NAME[] = "undo_state.json";
    static constexpr char JOURNAL_FILE_NAME[] = "undo_state.journal";

    // `folder` is not created here; writers create it when missing.
    explicit UndoStore(QString folder);
    // The application-support folder as it is now (VELMOR_SUPPORT_DIR moves it).
    static UndoStore in_support_dir();

    const QString& folder() const { return folder_; }
    QString file_path() const;  // `_UNDO_FILE`
    QString journal_path() const;

    // The record of the undo file, or nothing when it is missing, unreadable, not JSON or not of
    // the undo file's shape ("No undo state found.").
    std::optional<UndoRecord> read_record() const;
    // The same, the renames only.
    std::optional<UndoEntries> read() const;

    // Creates the folder when missing and replaces the undo file atomically. A file there that
    // could not be parsed is first kept beside it. Throws velmor::Error with the file-system reason.
    void write(const UndoEntries& undo, const std::optional<BatchSession>& session = {}) const;

    // Opens the journal of a new batch (emptying any old one). Throws velmor::Error.
    RenameJournal start_journal(const std::optional<BatchSession>& session = {}) const;

    // The normal end of a batch: records its renames, then removes the journal. A batch that
    // renamed nothing leaves the undo file of the batch before it as it is, so that batch can
    // still be undone (with no undo file yet, it writes "{}"). When the write throws, the journal
    // is kept so the next start can still recover the batch.
    void finish_batch(const UndoEntries& undo, const std::optional<BatchSession>& session = {}) const;

    // At start: when a journal is present, records its renames as finish_batch does (a batch that
    // died before its first rename leaves the earlier undo file alone), removes the journal and
    // returns what it recovered. Nothing when there is no journal. Throws velmor::Error when the
    // journal cannot be read or the undo file cannot be written; the journal is then kept.
    std::optional<RecoveredBatch> recover() const;

private:
    // finish_batch's rule for the undo file.
    void record_batch(const UndoEntries& undo, const std::optional<BatchSession>& session) const;

    QString folder_;
};

}  // namespace velmor
