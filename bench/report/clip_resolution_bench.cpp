// Resolving the clips of a large session for the loudness report, without Pro Tools' own time:
// 20,000 clips on 20 tracks, each clip five channel files (100,000 files). Times what the GUI
// thread does once the export file and the two enumeration answers are there: parsing the session
// text and its header, building the media maps and the clip map. The peer, measured in the same
// run, is the sort scan's resolver (_build_resolved_map) over the same clip table and maps. Goal:
// the whole under 3 s.
//
//   clip_resolution_bench [CLIPS] [ROUNDS]      (defaults 20000 and 7)
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "ptsl_client/media_resolution.h"
#include "velmor/naming/edl_header.h"
#include "velmor/naming/edl_parser.h"
#include "velmor/report/analysis_clips.h"

namespace {

std::string right(long long value, size_t width) {
    const std::string digits = std::to_string(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

std::string padded(const std::string& cell, size_t width) {
    return cell.size() >= width ? cell : cell + std::string(width - cell.size(), ' ');
}

std::string clip_name(int i) { return "Sc" + std::to_string(i / 100) + "_Take_" + std::to_string(i); }

// Mono tracks of 1,000 clips, one clip row each, with the workstation's padded layout.
std::string session_text(int clips) {
    std::string text =
        "SESSION NAME:\tBench\nSAMPLE RATE:\t48000.000000\nTIMECODE FORMAT:\t24 Frame\n"
        "SESSION START TIMECODE:\t01:00:00:00\n\n";
    for (int i = 0; i < clips; ++i) {
        if (i % 1000 == 0) {
            text += "\nTRACK NAME:\tTrack " + std::to_string(i / 1000) +
                    "\nCOMMENTS:\t\nUSER DELAY:\t0 Samples\nSTATE: \n"
                    "CHANNEL \tEVENT   \tCLIP NAME                     \tSTART TIME    \tEND TIME      \t"
                    "DURATION      \tSTATE\n";
        }
        const long long start = 48000LL * 10 * (i % 1000);
        text += padded("1", 8) + "\t" + padded(std::to_string(i % 1000 + 1), 8) + "\t" +
                padded(clip_name(i), 30) + "\t" + right(start, 14) + "\t" + right(start + 240000, 14) + "\t" +
                right(240000, 14) + "\tUnmuted\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int clips = int_argument(argc, argv, 1, 20000, 1);
    const int rounds = int_argument(argc, argv, 2, 7, 3);

    QTemporaryDir dir;
    const QString path = dir.filePath("session_info_velmor.txt");
    {
        const std::string text = session_text(clips);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    velmor::Json locations = {{"file_locations", velmor::Json::array()}};
    velmor::Json clip_list = {{"clips", velmor::Json::array()}};
    for (int i = 0; i < clips; ++i) {
        for (const char* channel : {"L", "C", "R", "Ls", "Rs"}) {
            const std::string id = "id-" + std::to_string(i) + channel;
            locations["file_locations"].push_back(
                {{"path", "/Volumes/Media/Show/Audio Files/" + clip_name(i) + "." + channel + ".wav"},
                 {"file_id", id},
                 {"info", {{"is_online", true}}}});
            clip_list["clips"].push_back({{"clip_full_name", clip_name(i) + "." + channel}, {"file_id", id}});
        }
    }

    std::vector<double> parse_ms, maps_ms, map_ms, peer_ms, total_ms;
    size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        Stopwatch watch;
        const velmor::ClipData clip_data = velmor::parse_edl(path.toStdString());
        const velmor::SessionHeader header = velmor::_parse_edl_header(path.toStdString());
        parse_ms.push_back(watch.lap_ms());
        const velmor::SessionMedia media = velmor::_build_session_media(locations, clip_list);
        maps_ms.push_back(watch.lap_ms());
        const velmor::ClipFileMap map = velmor::build_clip_file_map(clip_data, media);
        map_ms.push_back(watch.lap_ms());
        total_ms.push_back(parse_ms.back() + maps_ms.back() + map_ms.back());
        const auto [resolved, stats] =
            velmor::_build_resolved_map(clip_data, media, std::chrono::steady_clock::now());
        peer_ms.push_back(watch.lap_ms());
        sink += map.size() + resolved.size() + size_t(header.sample_rate) +
                (map.empty() ? 0 : map[0].files.size());
    }
    const double total = median(total_ms), map = median(map_ms), peer = median(peer_ms);
    std::printf("clips: %d, files: %d, rounds: %d (sink %zu)\n", clips, 5 * clips, rounds, sink);
    std::printf("parse_edl + header:              %8.1f ms (median)\n", median(parse_ms));
    std::printf("media maps from the answers:     %8.1f ms (median)\n", median(maps_ms));
    std::printf("build_clip_file_map:             %8.1f ms (median)\n", map);
    std::printf("whole, GUI thread:               %8.1f ms (median); goal 3000 ms, ratio %.3f\n", total,
                total / 3000.0);
    std::printf("peer _build_resolved_map:        %8.1f ms (median); ratio clip map / peer %.2f\n", peer,
                map / peer);
    return 0;
}
