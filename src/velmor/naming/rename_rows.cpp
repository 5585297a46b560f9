// Building the preview rows and checking them for names Pro Tools could not rename safely.
#include "velmor/naming/rename_rows.h"

#include <QStringList>
#include <algorithm>
#include <string_view>

namespace velmor {

namespace {

// The names that occur more than once, each once. std::string compares its bytes as unsigned
// char, which for UTF-8 is code-point order (UTF-16 order would differ beyond U+FFFF).
std::vector<std::string> repeated(std::vector<std::string_view> names) {
    // Sorting brings equal names side by side, so one pass over neighbours finds every repeat. It
    // also leaves the result sorted, which the binary searches in row_clash and clash_tooltip
    // depend on.
    std::sort(names.begin(), names.end());
    std::vector<std::string> result;
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (names[i] != names[i - 1]) continue;
        // Three equal names make two matching pairs; comparing with the last name kept lets only
        // the first pair through, so "A", "A", "A", "B" gives just "A".
        if (result.empty() || result.back() != names[i]) result.emplace_back(names[i]);
    }
    return result;
}

// The views point into the strings held by `rows`, so `name_of` must return a view of text stored
// in the row, not of a temporary, and the rows must stay unchanged while the views are in use.
template <typename NameOf>
std::vector<std::string_view> names_of_included_rows(const RenameRows& rows, NameOf name_of) {
    std::vector<std::string_view> names;
    for (const TrackRows& track : rows)
        for (const RenameRow& row : track.rows)
            if (!row.skipped) names.push_back(name_of(row));
    return names;
}

// The separator depends on the text so far, not on the position: empty segments at the front leave
// no "_", later ones do. The values "", "A", "", "B" give "A__B".
std::string joined(const std::vector<Segment>& segments) {
    std::string name;
    for (const Segment& segment : segments) {
        if (!name.empty()) name += '_';
        name += segment.value;
    }
    return name;
}

// "<heading>\n<name> ← <who>, <who>" per name: who stands behind each duplicate, rows not skipped
// only, in display order. `key` is the name a row is checked by, `who` how the row is listed.
template <typename Key, typename Who>
QString clash_tooltip(const QString& heading, const std::vector<std::string>& names, const RenameRows& rows,
                      Key key, Who who) {
    // Runs parallel to `names`: behind[i] collects the rows that carry names[i].
    std::vector<QStringList> behind(names.size());
    for (const TrackRows& track : rows)
        for (const RenameRow& row : track.rows) {
            if (row.skipped) continue;
            // Needs `names` sorted in byte order, as the two finders return it. lower_bound gives
            // the first name not less than the key, which may be a different one, hence the
            // equality test that follows.
            const auto it = std::lower_bound(names.begin(), names.end(), key(track, row));
            if (it == names.end() || *it != key(track, row)) continue;
            behind[std::size_t(it - names.begin())] << QString::fromStdString(who(track, row));
        }
    QString text = heading;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += QLatin1Char('\n') + QString::fromStdString(names[i]) + QStringLiteral(" ← ") +
                behind[i].join(QStringLiteral(", "));
    return text;
}

}  // namespace

// Walks the tracks and clips in display order and hands each clip its 1-based place, its track's
// total and the shared counters. The order of the walk therefore decides the numbers of the
// iterators that run across tracks.
RenameRows build_rename_rows(const ClipData& clip_data, const NamingInputs& inputs) {
    GlobalIndices counters;
    // Only iterators with per_track cleared get an entry here.
    for (const auto& [id, iterator] : inputs.iterator_fields)
        if (!iterator.per_track) counters[id] = 1;

    RenameRows rows;
    rows.reserve(clip_data.size());
    for (const TrackClips& track : clip_data) {
        // The reference stays good for the whole pass because the next row is added only after
        // this track is finished.
        TrackRows& track_rows = rows.emplace_back(TrackRows{track.track, {}});
        track_rows.rows.reserve(track.clips.size());
        const auto total = std::int64_t(track.clips.size());
        for (std::int64_t i = 1; i <= total; ++i) {
            RenameRow row;
            row.clip = track.clips[std::size_t(i - 1)];
            row.segments = build_clip_segments(inputs, track.track, i, total, counters);
            row.new_name = joined(row.segments);
            track_rows.rows.push_back(std::move(row));
            // Stepped after the clip's segments are built, so the first clip sees 1, and never
            // reset between tracks: after a track of three clips, the next track's first clip sees
            // 4.
            for (auto& [id, counter] : counters) ++counter;
        }
    }
    return rows;
}

// Returns a reference into `clip`, so the result must not outlive it; calling this on a temporary
// leaves the reference dangling.
const std::string& current_clip_name(const ClipRecord& clip) {
    return clip.raw_name.empty() ? clip.name : clip.raw_name;
}

// The switch has no default, so a compiler that checks enum switches can point out an outcome
// added without its text. The final return covers values outside the enum.
QString row_outcome_text(RowOutcome outcome) {
    switch (outcome) {
        case RowOutcome::None: return {};
        case RowOutcome::Renamed: return QStringLiteral("renamed");
        case RowOutcome::Refused: return QStringLiteral("refused");
        case RowOutcome::NotSent: return QStringLiteral("not sent");
        case RowOutcome::Failed: return QStringLiteral("failed");
        case RowOutcome::Restored: return QStringLiteral("undone");
        case RowOutcome::UndoRefused: return QStringLiteral("undo refused");
    }
    return {};
}

std::string built_name(const RenameRow& row) { return joined(row.segments); }

// The comparison has to come before the move, which leaves `name` without its text. The segments
// are not touched, so typing the built name again clears the edited mark.
void finish_hand_edit(RenameRow& row, std::string name) {
    row.edited = name != built_name(row);
    row.new_name = std::move(name);
}

RowClash row_clash(const RenameRow& row, const std::vector<std::string>& duplicate_names,
                   const std::vector<std::string>& duplicate_original_names) {
    // Needed even though the finders ignore skipped rows: two other rows may share this row's
    // name, and the lookup would then find it.
    if (row.skipped) return {};
    return {std::binary_search(duplicate_names.begin(), duplicate_names.end(), row.new_name),
            std::binary_search(duplicate_original_names.begin(), duplicate_original_names.end(),
                               current_clip_name(row.clip))};
}

QString duplicate_names_tooltip(const RenameRows& rows, const std::vector<std::string>& names) {
    // Matches rows by new name and lists them by clip.name. The lambdas spell out a reference
    // return type because a plain lambda would return a copy of the string on each call.
    return clash_tooltip(
        QStringLiteral("New names given to more than one clip:"), names, rows,
        [](const TrackRows&, const RenameRow& row) -> const std::string& { return row.new_name; },
        [](const TrackRows&, const RenameRow& row) -> const std::string& { return row.clip.name; });
}

QString duplicate_original_names_tooltip(const RenameRows& rows, const std::vector<std::string>& names) {
    // The clips behind one of these names share it, so the track is what tells them apart; a track
    // holding two of them is listed twice.
    return clash_tooltip(
        QStringLiteral("Names more than one clip carries in Pro Tools:"), names, rows,
        [](const TrackRows&, const RenameRow& row) -> const std::string& {
            return current_clip_name(row.clip);
        },
        [](const TrackRows& track, const RenameRow&) -> const std::string& { return track.track; });
}

std::size_t count_renames(const RenameRows& rows) {
    std::size_t count = 0;
    for (const TrackRows& track : rows)
        for (const RenameRow& row : track.rows) count += row.skipped ? 0 : 1;
    return count;
}

std::vector<std::string> find_duplicate_names(const RenameRows& rows) {
    return repeated(
        names_of_included_rows(rows, [](const RenameRow& row) -> std::string_view { return row.new_name; }));
}

std::vector<std::string> find_duplicate_original_names(const RenameRows& rows) {
    // The view outlives the lambda because current_clip_name returns a reference into the row
    // itself.
    return repeated(names_of_included_rows(
        rows, [](const RenameRow& row) -> std::string_view { return current_clip_name(row.clip); }));
}

QString hand_edit_refusal(const QString& name) {
    QString reason;
    // The first matching reason wins, so "a/b:c" is reported for "/" only. Trimming serves this
    // test alone: a name with blanks around other text passes and is not shortened.
    if (name.trimmed().isEmpty())
        reason = QStringLiteral("a clip name cannot be empty.");
    else if (name.contains(QLatin1Char('/')))
        reason = QStringLiteral("a clip name cannot contain “/”.");
    else if (name.contains(QLatin1Char(':')))
        reason = QStringLiteral("a clip name cannot contain “:”.");
    else if (std::any_of(name.begin(), name.end(),
                         [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        reason =
            QStringLiteral("a clip name cannot contain control characters (such as a tab or a line break).");
    if (reason.isEmpty()) return reason;
    return QStringLiteral("Name not changed: ") + reason;
}

QString joined_names(const std::vector<std::string>& names) {
    QString list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += QStringLiteral(", ");
        list += QString::fromStdString(names[i]);
    }
    return list;
}

QString duplicate_original_names_warning(const std::vector<std::string>& names) {
    return QStringLiteral(
               "These clips share the same original name in Pro Tools — renaming can't safely target one "
               "specific instance:\n") +
           joined_names(names) +
           QStringLiteral(
               "\n\nRename the source clip(s) in Pro Tools first, or skip them, then regenerate the "
               "preview.");
}

FailureTexts preview_failure_texts() {
    FailureTexts texts;
    texts.action = QStringLiteral("Preview generation failed");
    return texts;
}

}  // namespace velmor
