// Auto-assign scoring over an inverted index: word -> folders holding it.
#include "velmor/sort/auto_assign.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <optional>

#include "velmor/naming/naming_model.h"
#include "velmor/sort/channel_groups.h"

namespace velmor {

// Matches files to folders by the words they share. The constructor maps each used file to its
// clip's position; assign() indexes the folders by word, then scores for each channel group the
// folders that hold words of its clip. Folder subpaths and element values are both cut by
// word_set() and numbered by word_id(), so equal words meet as equal ids. The word caches live as
// long as the object and are filled during assign(), so two threads must not call it at once.
std::set<std::string> word_set(std::string_view text) {
    static const QRegularExpression separators(QStringLiteral("[_\\-\\s/]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    std::set<std::string> words;
    const QString lower = QString::fromUtf8(text.data(), qsizetype(text.size())).toLower();
    // Length is counted in code points, so a lone character that takes two UTF-16 units is dropped
    // just like a lone letter.
    for (const QString& piece : lower.split(separators, Qt::SkipEmptyParts))
        if (piece.toUcs4().size() > 1) words.insert(piece.toStdString());
    return words;
}

std::unordered_map<std::string, ClipPosition> file_positions(const ClipData& clip_data,
                                                             const ResolvedMap& resolved) {
    std::unordered_map<std::string, const ClipFiles*> by_name;
    // When two resolved clips have the same display name, emplace keeps the first.
    for (const ClipFiles& clip : resolved) by_name.emplace(clip.display_name, &clip);
    std::unordered_map<std::string, ClipPosition> positions;
    for (const TrackClips& track : clip_data) {
        std::int64_t index = 0;
        for (const ClipRecord& clip : track.clips) {
            // Counted from 1 within each track, before the lookup, so clips without resolved files
            // still use up a number: if the second of three has none, the third keeps index 3.
            ++index;
            const auto it = by_name.find(clip_display_name(clip));
            if (it == by_name.end()) continue;
            for (const std::string& file : it->second->files) positions[file] = {track.track, index};
        }
    }
    return positions;
}

AutoAssigner::AutoAssigner(const NamingInputs& inputs, std::vector<std::string> element_ids,
                           const ClipData& clip_data, const ResolvedMap& resolved)
    : inputs_(inputs), element_ids_(std::move(element_ids)), positions_(file_positions(clip_data, resolved)) {
    // The date is fixed here and the callback replaced by one that returns it, so all element
    // values agree on the day even when midnight passes meanwhile.
    const QDate today = inputs.today ? inputs.today() : QDate::currentDate();
    inputs_.today = [today] { return today; };
}

// Ids are given in order of first sight: 0, 1, 2. The size is read before the insertion, and a
// known word keeps its id.
std::uint32_t AutoAssigner::word_id(const std::string& word) {
    return word_ids_.try_emplace(word, std::uint32_t(word_ids_.size())).first->second;
}

// The reference stays good while the cache grows, because an unordered_map does not move its
// elements when it rehashes. Callers loop over it directly.
const AutoAssigner::WordIds& AutoAssigner::words_of_text(const std::string& text) {
    const auto found = text_words_.find(text);
    if (found != text_words_.end()) return found->second;
    WordIds ids;
    for (const std::string& word : word_set(text)) ids.push_back(word_id(word));
    std::sort(ids.begin(), ids.end());
    return text_words_.emplace(text, std::move(ids)).first->second;
}

const AutoAssigner::WordIds& AutoAssigner::clip_words(const ClipPosition& position) {
    std::string key = position.track;
    // The zero byte keeps name and number apart: without it, track "A1" with index 2 and track "A"
    // with index 12 would both give "A12".
    key += '\0';
    key += std::to_string(position.index);
    const auto found = clip_words_.find(key);
    if (found != clip_words_.end()) return found->second;
    WordIds ids;
    for (const std::string& id : element_ids_) {
        const std::optional<std::string> value =
            get_element_value(inputs_, id, position.track, position.index);
        if (!value || value->empty()) continue;
        const WordIds& words = words_of_text(*value);
        ids.insert(ids.end(), words.begin(), words.end());
    }
    std::sort(ids.begin(), ids.end());
    // Two elements can hold the same word; dropping the copies lets it count once in a folder's
    // score.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return clip_words_.emplace(std::move(key), std::move(ids)).first->second;
}

// A folder's score is the number of distinct words it shares with the clip: the words "dialog" and
// "en" give "Stems/EN" 1 and "Dialog/EN" 2, so the latter wins.
std::vector<int> AutoAssigner::assign(const std::vector<std::string>& files,
                                      const std::vector<std::string>& subpaths) {
    // Inverted index over the folders, folder indices ascending in each list.
    std::unordered_map<std::uint32_t, std::vector<int>> folders_with;
    for (std::size_t f = 0; f < subpaths.size(); ++f)
        for (const std::uint32_t word : words_of_text(subpaths[f])) folders_with[word].push_back(int(f));

    std::vector<int> scores(subpaths.size(), 0);
    std::vector<int> touched;
    std::unordered_map<std::string, int> best_by_clip;  // "track\0index" -> answer
    std::vector<int> result(files.size(), -1);
    for (const std::vector<std::size_t>& group : channel_groups(files)) {
        // The channels of one clip go together: the first of them that a clip uses decides.
        ClipPosition position{"", 1};
        // A group without a used file keeps the default position, so all such groups share one key
        // and one answer.
        for (const std::size_t member : group)
            if (const auto it = positions_.find(files[member]); it != positions_.end()) {
                position = it->second;
                break;
            }
        std::string key = position.track;
        key += '\0';
        key += std::to_string(position.index);
        int best = -1;
        if (const auto done = best_by_clip.find(key); done != best_by_clip.end()) {
            best = done->second;
        } else {
            touched.clear();
            for (const std::uint32_t word : clip_words(position)) {
                const auto it = folders_with.find(word);
                if (it == folders_with.end()) continue;
                // `touched` lists each folder once, at its first hit, so choosing and clearing
                // below visit just the folders that share a word.
                for (const int folder : it->second)
                    if (scores[folder]++ == 0) touched.push_back(folder);
            }
            int best_score = 0;
            for (const int folder : touched) {
                // `touched` is not in folder order, so a tie is settled by index: folders 3 and 1,
                // both with score 2, give 1. Touched scores are at least 1, so the first one
                // replaces the -1.
                if (scores[folder] > best_score || (scores[folder] == best_score && folder < best)) {
                    best = folder;
                    best_score = scores[folder];
                }
                // Back to zero for the next group, as the first-hit test above relies on it.
                scores[folder] = 0;
            }
            best_by_clip.emplace(std::move(key), best);
        }
        for (const std::size_t member : group) result[member] = best;
    }
    return result;
}

}  // namespace velmor
