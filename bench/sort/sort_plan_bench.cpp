// The sort's logic on a large session: the level-mode plan for 20,000 clips over 100,000 files
// (five channel files per clip) with four levels, and auto-assign of unsorted files over folders
// (5,000 x 500 and 20,000 x 5,000). Peers measured in the same run: for the plan, one hash
// insertion per file into a map keyed by a precomputed folder name (the floor of any grouping);
// for auto-assign, the literal algorithm (every element value asked afresh for every pair of file
// and folder) on the first files, scaled to the whole set, and checked to give the same answers.
//
//   sort_plan_bench [ROUNDS] [LITERAL_FILES]      (defaults 7 and 20)
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_stats.h"
#include "velmor/naming/element_defs.h"
#include "velmor/naming/naming_model.h"
#include "velmor/sort/auto_assign.h"
#include "velmor/sort/sort_plan.h"

using namespace velmor;

namespace {

// Three views of the same clips, kept in step: clip_data groups them by track, resolved holds one
// entry per clip in the same order running on across tracks, and files is every path flat in that
// order. The grouping loop in main and the sampling in assign_case depend on this order.
struct Session {
    ClipData clip_data;
    ResolvedMap resolved;
    std::vector<std::string> files;
};

// `clips` clips on tracks of 100 clips each, each clip with `channels` files.
Session make_session(int clips, int channels, int track_size) {
    static const char* const kinds[] = {"Dialog", "Music", "FX", "Foley", "Amb", "Stems"};
    Session s;
    for (int i = 0; i < clips; ++i) {
        // Clip 0 always opens the first track, so back() below is never called on an empty list.
        // With track_size 100, clip 700 opens track 7, whose kind is 7 % 6 = 1, giving
        // "Music_EN_7".
        if (i % track_size == 0)
            s.clip_data.push_back(
                {std::string(kinds[(i / track_size) % 6]) + "_EN_" + std::to_string(i / track_size), {}});
        const std::string name = "Sc" + std::to_string(i / 50) + "_Take_" + std::to_string(i);
        s.clip_data.back().clips.push_back({name, name, 0, 1});
        ClipFiles group{name, {}};
        for (int c = 0; c < channels; ++c)
            group.files.push_back("/Volumes/Media/Show/Audio Files/" + name + ".c" + std::to_string(c) +
                                  ".wav");
        // The paths are copied before the next line moves group away.
        s.files.insert(s.files.end(), group.files.begin(), group.files.end());
        s.resolved.push_back(std::move(group));
    }
    return s;
}

// The date is pinned so that each run names the same folders. iter_1 is given fields here because
// main uses it as a level and assign_case adds it to the ids.
NamingInputs inputs() {
    NamingInputs in;
    in.project_name = "Big Show";
    in.today = [] { return QDate(2026, 3, 1); };
    in.iterator_fields["iter_1"] = {"R", "01", "1", true};
    return in;
}

std::vector<std::string> folders(int count) {
    static const char* const words[] = {"Dialog", "Music", "FX", "Foley", "Amb",
                                        "Stems",  "EN",    "DE", "Mix",   "Print"};
    std::vector<std::string> out = {"."};
    // Index 0 is already taken by ".". The trailing number keeps every path distinct although the
    // words repeat: i = 23 gives words 3 and 2, so "Foley/FX_23".
    for (int i = 1; i < count; ++i)
        out.push_back(std::string(words[i % 10]) + "/" + words[(i / 10) % 10] + "_" + std::to_string(i));
    return out;
}

// A folder scores one point for each word of its path that also occurs in the file's element
// values. Returns one folder index per file, or -1 where no folder shares a word.
std::vector<int> literal(const NamingInputs& in, const std::vector<std::string>& ids, const Session& s,
                         const std::vector<std::string>& files, const std::vector<std::string>& subpaths) {
    const auto positions = file_positions(s.clip_data, s.resolved);
    std::vector<int> out;
    for (const std::string& file : files) {
        const auto it = positions.find(file);
        // A file without a known position is still scored, with an empty track and index 1.
        const ClipPosition pos = it == positions.end() ? ClipPosition{"", 1} : it->second;
        int best = -1, best_score = 0;
        for (std::size_t f = 0; f < subpaths.size(); ++f) {
            // Nothing in this set depends on f, yet it is rebuilt for each folder on purpose: that
            // repeated work is the cost being measured, and hoisting it out of the loop would
            // change what the ratio means.
            std::set<std::string> words;
            for (const std::string& id : ids)
                if (auto v = get_element_value(in, id, pos.track, pos.index); v && !v->empty()) {
                    const auto w = word_set(*v);
                    words.insert(w.begin(), w.end());
                }
            int score = 0;
            for (const std::string& w : word_set(subpaths[f])) score += words.contains(w);
            // The strict comparison gives a tie to the earlier folder: scores 0, 2, 2 pick index
            // 1. Starting from 0 leaves best at -1 when every score is 0.
            if (score > best_score) best_score = score, best = int(f);
        }
        out.push_back(best);
    }
    return out;
}

// One channel per clip makes the number of clips equal to the number of files.
void assign_case(int files, int folder_count, int rounds, int literal_files) {
    const Session s = make_session(files, 1, 100);
    const auto subpaths = folders(folder_count);
    std::vector<std::string> ids;
    for (const auto& [id, def] : ELEMENT_DEFS().entries()) ids.push_back(id);
    ids.push_back("iter_1");
    const NamingInputs in = inputs();
    std::vector<double> ms;
    std::vector<int> answer;
    for (int r = 0; r < rounds; ++r) {
        bench::Stopwatch watch;
        // Built inside the timed section, so whatever the constructor prepares counts towards the
        // result.
        AutoAssigner assigner(in, ids, s.clip_data, s.resolved);
        answer = assigner.assign(s.files, subpaths);
        ms.push_back(watch.lap_ms());
    }
    const std::vector<std::string> sample(s.files.begin(),
                                          s.files.begin() + std::min<int>(literal_files, files));
    bench::Stopwatch watch;
    const std::vector<int> slow = literal(in, ids, s, sample, subpaths);
    // With 20 sampled files out of 5,000 the measured time is multiplied by 250.
    const double literal_ms = watch.lap_ms() * double(files) / double(sample.size());
    // Only the first slow.size() answers are compared, which works because the sample is the
    // leading part of s.files.
    const bool same = std::equal(slow.begin(), slow.end(), answer.begin());
    int placed = 0;
    for (int a : answer) placed += a >= 0;
    std::printf("auto-assign %6d files x %5d folders: %8.2f ms (median, goal %s), %d placed\n", files,
                folder_count, bench::median(ms), files <= 5000 ? "< 1000" : "< 2000", placed);
    std::printf(
        "  literal loop, %zu files scaled to all: %10.0f ms; ratio literal / prepared: %.0f; same answers: "
        "%s\n",
        sample.size(), literal_ms, literal_ms / bench::median(ms), same ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::int_argument(argc, argv, 1, 7, 1);
    const int literal_files = bench::int_argument(argc, argv, 2, 20, 1);

    const Session s = make_session(20000, 5, 100);
    const NamingInputs in = inputs();
    const std::vector<std::string> levels = {"project", "date", "track", "iter_1"};
    std::vector<double> plan_ms, peer_ms;
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        bench::Stopwatch watch;
        const PlanResult result = compute_plan(in, levels, s.clip_data, s.resolved);
        plan_ms.push_back(watch.lap_ms());
        // The sink is printed at the end, so the results count as used and the work cannot be
        // optimised away.
        sink += result.plan.file_count();
        std::unordered_map<std::string, std::vector<std::string>> grouped;
        // j runs on across tracks while i restarts in each: the first clip of the second track is
        // resolved[100].
        std::size_t j = 0;
        for (const TrackClips& track : s.clip_data)
            for (std::size_t i = 0; i < track.clips.size(); ++i, ++j)
                for (const std::string& f : s.resolved[j].files)
                    grouped[track.track + "/R" + std::to_string(i)].push_back(f);
        peer_ms.push_back(watch.lap_ms());
        sink += grouped.size();
    }
    std::printf("plan: 20000 clips, 100000 files, 4 levels, %d rounds (sink %zu)\n", rounds, sink);
    std::printf("  compute_plan: %8.2f ms (median, goal < 500)\n", bench::median(plan_ms));
    std::printf("  peer, one hash insertion per file: %8.2f ms; ratio %.1f\n", bench::median(peer_ms),
                bench::median(plan_ms) / bench::median(peer_ms));

    // The literal pass runs once per case and builds one word set per pair: 20 files make 10,000
    // sets here and 100,000 in the next case.
    assign_case(5000, 500, rounds, literal_files);
    assign_case(20000, 5000, rounds, literal_files);
    return 0;
}
