// Auto-assign: the word rule, the Part's cases, and the prepared algorithm against the literal
// loop (every element value asked afresh for every pair of file and folder) on random inputs.
#include "velmor/sort/auto_assign.h"

#include <gtest/gtest.h>

#include <random>

#include "velmor/naming/element_defs.h"
#include "velmor/naming/naming_model.h"

using namespace velmor;

namespace {

// Lists the built-in ids first, then the keys of the custom and iterator fields held by the given
// inputs. An id left out here would add no words to any score, so the fields must be set before
// the call.
std::vector<std::string> all_ids(const NamingInputs& inputs) {
    std::vector<std::string> ids(BUILTIN_ELEMENT_IDS.begin(), BUILTIN_ELEMENT_IDS.end());
    for (const auto& [id, field] : inputs.custom_fields) ids.push_back(id);
    for (const auto& [id, field] : inputs.iterator_fields) ids.push_back(id);
    return ids;
}

// The algorithm as first written: per file, per folder, every element value of the file's clip.
std::vector<int> literal_assign(const NamingInputs& inputs, const std::vector<std::string>& ids,
                                const ClipData& clip_data, const ResolvedMap& resolved,
                                const std::vector<std::string>& files,
                                const std::vector<std::string>& subpaths) {
    // Plain assignment means the last clip that uses a file decides its position: a file used by
    // clip 1 of one track and clip 3 of a later track ends at the later track with index 3. A clip
    // whose display name matches no group records nothing.
    std::map<std::string, ClipPosition> positions;
    for (const TrackClips& track : clip_data) {
        // Counts from 1 within each track and also counts clips that match no group, so the index
        // stays the clip's place on its track.
        std::int64_t index = 0;
        for (const ClipRecord& clip : track.clips) {
            ++index;
            for (const ClipFiles& group : resolved)
                if (group.display_name == clip_display_name(clip))
                    for (const std::string& f : group.files) positions[f] = {track.track, index};
        }
    }
    std::vector<int> result;
    for (const std::string& file : files) {
        // A file that no clip uses gets an empty track name and index 1, so it can still score
        // through values that do not depend on a clip.
        const ClipPosition pos = positions.contains(file) ? positions[file] : ClipPosition{"", 1};
        // Starting at 0 and asking for a strictly higher score gives two rules at once: a file
        // that shares no word stays at -1, and of equal folders the earliest keeps the file.
        int best = -1, best_score = 0;
        for (std::size_t s = 0; s < subpaths.size(); ++s) {
            // Nothing in this set depends on the folder, so each pass rebuilds the same words;
            // that is why preparing them once per file can give the same result.
            std::set<std::string> clip_words;
            for (const std::string& id : ids) {
                const auto value = get_element_value(inputs, id, pos.track, pos.index);
                if (!value || value->empty()) continue;
                const auto words = word_set(*value);
                clip_words.insert(words.begin(), words.end());
            }
            int score = 0;
            // Both sides are sets, so a shared word adds one point however often it occurs in the
            // path or in the values.
            for (const std::string& w : word_set(subpaths[s])) score += clip_words.contains(w);
            if (score > best_score) {
                best_score = score;
                best = int(s);
            }
        }
        result.push_back(best);
    }
    return result;
}

NamingInputs quiet_inputs() {
    // Values that match no folder of the cases below unless a case says so.
    NamingInputs inputs;
    inputs.project_name = "Zq";
    inputs.export_version = "Zv";
    inputs.format_combo = "Zf";
    inputs.lang_type_combo = "Zo";
    inputs.fps_combo = "Zr";
    // A fixed day keeps anything derived from the date the same on every run.
    inputs.today = [] { return QDate(2025, 1, 1); };
    return inputs;
}

}  // namespace

TEST(AutoAssign, WordSets) {
    struct Case {
        std::string text;
        std::set<std::string> words;
    };
    // The cases pin down that underscores, spaces, hyphens and slashes split words while the dot
    // inside 5.1 does not, that case is folded beyond ASCII too, and that one-letter words drop
    // out, which can leave a set empty.
    const Case cases[] = {
        {"Dialog", {"dialog"}},
        {"Stems/EN", {"stems", "en"}},
        {"My_Film - Final  cut", {"my", "film", "final", "cut"}},
        {"5.1 Mix", {"5.1", "mix"}},
        {"L", {}},
        {"a_R_x", {}},
        {"./Music", {"music"}},
        {".", {}},
        {"ÜBER_Straße", {"über", "straße"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(word_set(c.text), c.words);
    }
}

TEST(AutoAssign, PartCases) {
    struct Case {
        const char* what;
        std::vector<std::string> tracks;  // one clip each, file "/m/<track>.wav"
        std::vector<std::string> subpaths;
        std::vector<int> expected;  // per track
    };
    const Case cases[] = {
        {"template folders Dialog, Music, FX: matching tracks land, others stay",
         {"Dialog", "Music", "Foley"},
         {"Dialog", "Music", "FX"},
         {0, 1, -1}},
        {"a subfolder with one more shared word wins over its parent",
         {"Dialog"},
         {"Stems", "Stems/Dialog"},
         {1}},
        {"equal scores: the folder earlier in the tree wins", {"Dialog_Music"}, {"Music", "Dialog"}, {0}},
        {"one-letter words never count", {"R"}, {"L", "R", "R/x"}, {-1}},
        {"the root item has no words", {"Dialog"}, {".", "./Dialog"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipData clip_data;
        ResolvedMap resolved;
        std::vector<std::string> files;
        for (const std::string& t : c.tracks) {
            // The suffix adds only the one-letter word c, which the word rule drops, so a clip
            // name brings no word that its track name lacks. The same text must name the group
            // below, as that links the clip to its file.
            clip_data.push_back({t, {{t + "_c", t + "_c", 0, 1}}});
            resolved.push_back({t + "_c", {"/m/" + t + ".wav"}});
            files.push_back("/m/" + t + ".wav");
        }
        const NamingInputs inputs = quiet_inputs();
        AutoAssigner assigner(inputs, all_ids(inputs), clip_data, resolved);
        EXPECT_EQ(assigner.assign(files, c.subpaths), c.expected);
    }
}

TEST(AutoAssign, FileWithoutValuesOrClipStays) {
    NamingInputs inputs = quiet_inputs();
    inputs.custom_fields["custom_1"] = {""};
    // A file no clip uses scores with the position ("", 1): only the constant values count.
    AutoAssigner assigner(inputs, {"custom_1", "track"}, {}, {});
    // The folder "loose" matches the file's own name and still does not win: a file name is not
    // scored by itself, and both element values are empty.
    EXPECT_EQ(assigner.assign({"/m/loose.wav"}, {"Dialog", "loose"}), std::vector<int>{-1});
}

TEST(AutoAssign, SameAsLiteralLoopOnRandomInputs) {
    // The constant seed lets a failing round be repeated.
    std::mt19937 rng(1234);
    const std::vector<std::string> vocabulary = {"Dialog", "Music", "FX",  "EN",  "DE",
                                                 "Stems",  "Mix",   "5.1", "Amb", "R",
                                                 "L",      "Foley", "V2",  "Zq",  "OV"};
    // Draws from the first n words, so n must lie between 1 and the vocabulary's size; pick(6)
    // yields only Dialog to Stems.
    auto pick = [&](std::size_t n) { return vocabulary[rng() % n]; };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        NamingInputs inputs = quiet_inputs();
        inputs.project_name = pick(vocabulary.size());
        // About one round in three leaves the value empty, which exercises the skipping of empty
        // values.
        inputs.custom_fields["custom_1"] = {rng() % 3 ? pick(vocabulary.size()) + "-" + pick(6) : ""};
        inputs.iterator_fields["iter_1"] = {"Take", "1", "1", true};
        ClipData clip_data;
        ResolvedMap resolved;
        std::vector<std::string> files;
        const int track_count = 1 + int(rng() % 5);
        for (int t = 0; t < track_count; ++t) {
            // The number keeps track names distinct even when two tracks draw the same word;
            // positions are told apart by that name.
            TrackClips track{pick(vocabulary.size()) + "_" + std::to_string(t), {}};
            const int clips = 1 + int(rng() % 4);
            for (int c = 0; c < clips; ++c) {
                // Some names repeat across tracks: the last place of a file must win in both.
                const std::string name = "clip" + std::to_string(rng() % 6);
                track.clips.push_back({name, name, 0, 1});
                bool known = false;
                for (const ClipFiles& g : resolved) known |= g.display_name == name;
                // Each name gets one group holding both channel files, so both share a position.
                // The literal loop has no channel rule and decides per file; channels with
                // different positions could make the two results differ.
                if (!known) resolved.push_back({name, {"/m/" + name + ".wav", "/m/" + name + ".R.wav"}});
            }
            clip_data.push_back(track);
        }
        for (const ClipFiles& g : resolved) files.insert(files.end(), g.files.begin(), g.files.end());
        files.push_back("/m/orphan.wav");
        // The root has no words and cannot win, so a round that draws no folders expects -1 for
        // each file.
        std::vector<std::string> subpaths = {"."};
        const int folder_count = int(rng() % 12);
        for (int s = 0; s < folder_count; ++s) {
            std::string path = pick(vocabulary.size());
            // A path such as Stems/Mix_take carries three words, so scores above 1 and ties
            // between folders can arise.
            if (rng() % 2) path += "/" + pick(vocabulary.size()) + "_take";
            subpaths.push_back(path);
        }
        const auto ids = all_ids(inputs);
        AutoAssigner assigner(inputs, ids, clip_data, resolved);
        EXPECT_EQ(assigner.assign(files, subpaths),
                  literal_assign(inputs, ids, clip_data, resolved, files, subpaths));
    }
}
