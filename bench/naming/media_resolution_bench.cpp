// Resolving a large session: 50,000 clips over 100,000 files (each clip a stereo pair kept as one
// file per channel). Times building the media maps from the two Pro Tools answers and
// _build_resolved_map, next to a peer measured in the same run: one hash lookup per clip name in
// a map of the same size, the floor of any per-clip lookup. Prints medians and ratios.
//
//   media_resolution_bench [CLIPS] [ROUNDS]      (defaults 50000 and 15)
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_stats.h"
#include "ptsl_client/media_resolution.h"

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int clips = int_argument(argc, argv, 1, 50000, 1);
    const int rounds = int_argument(argc, argv, 2, 15, 3);

    velmor::Json locations = {{"file_locations", velmor::Json::array()}};
    velmor::Json clip_list = {{"clips", velmor::Json::array()}};
    velmor::ClipData clip_data;
    for (int i = 0; i < clips; ++i) {
        if (i % 500 == 0) clip_data.push_back({"Track " + std::to_string(i / 500), {}});
        const std::string base = "Sc" + std::to_string(i / 100) + "_Take_" + std::to_string(i);
        for (const char* channel : {"L", "R"}) {
            const std::string id = "id-" + std::to_string(i) + channel;
            locations["file_locations"].push_back(
                {{"path", "/Volumes/Media/Show/Audio Files/" + base + "." + channel + ".wav"},
                 {"file_id", id},
                 {"info", {{"is_online", true}}}});
            clip_list["clips"].push_back({{"clip_full_name", base + "." + channel}, {"file_id", id}});
        }
        clip_data.back().clips.push_back({base, base, 48000LL * i, 48000LL * i + 96000});
    }

    std::vector<double> peer_ms, maps_ms, resolve_ms;
    size_t sink = 0;
    std::unordered_map<std::string, std::string> by_name;
    for (const auto& clip : clip_list["clips"])
        by_name[clip["clip_full_name"].get<std::string>()] = clip["file_id"].get<std::string>();
    for (int r = 0; r < rounds; ++r) {
        Stopwatch watch;
        for (const auto& track : clip_data)
            for (const auto& clip : track.clips) sink += by_name.count(clip.name + ".L");
        peer_ms.push_back(watch.lap_ms());
        const velmor::SessionMedia media = velmor::_build_session_media(locations, clip_list);
        maps_ms.push_back(watch.lap_ms());
        const auto [resolved, stats] =
            velmor::_build_resolved_map(clip_data, media, std::chrono::steady_clock::now());
        resolve_ms.push_back(watch.lap_ms());
        sink += resolved.size() + static_cast<size_t>(stats.matched);
    }
    const double peer = median(peer_ms), maps = median(maps_ms), resolve = median(resolve_ms);
    std::printf("clips: %d, files: %d, rounds: %d (sink %zu)\n", clips, 2 * clips, rounds, sink);
    std::printf("peer, one hash lookup per clip: %8.2f ms (median)\n", peer);
    std::printf("media maps from the answers:    %8.2f ms (median)\n", maps);
    std::printf("_build_resolved_map:            %8.2f ms (median)\n", resolve);
    std::printf("ratio _build_resolved_map / peer: %.1f\n", resolve / peer);
    std::printf("ratio media maps / peer:          %.1f\n", maps / peer);
    return 0;
}
