// Parsing a large session text: 200,000 clip rows over stereo and mono tracks, with fades, in
// the workstation's padded CRLF layout. Prints the median parse time next to its peer measured
// in the same run (reading the file and splitting it into lines and cells) and their ratio.
//
//   session_text_bench [CLIP_ROWS] [ROUNDS]      (defaults 200000 and 15)
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "common/text.h"
#include "velmor/naming/edl_parser.h"

namespace {

std::string padded(const std::string& cell, size_t width) {
    return cell.size() >= width ? cell : cell + std::string(width - cell.size(), ' ');
}

std::string right(long long value, size_t width) {
    const std::string digits = std::to_string(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

std::string row(int channel, int event, const std::string& name, long long start, long long end) {
    return padded(std::to_string(channel), 8) + "\t" + padded(std::to_string(event), 8) + "\t" +
           padded(name, 30) + "\t" + right(start, 14) + "\t" + right(end, 14) + "\t" +
           right(end - start, 14) + "\tUnmuted\r\n";
}

// Tracks of 1,000 clip rows each; every fourth track stereo (two channel rows per clip), every
// clip with a fade-in and a fade-out row besides its clip rows.
std::string session_text(int clip_rows) {
    std::string text =
        "SESSION NAME:\tBench\r\nSAMPLE RATE:\t48000.000000\r\nTIMECODE FORMAT:\t23.976 Frame\r\n\r\n";
    int rows = 0;
    for (int track = 0; rows < clip_rows; ++track) {
        const bool stereo = track % 4 == 0;
        text += "TRACK NAME:\tTrack " + std::to_string(track) + (stereo ? " (Stereo)" : " (Mono)") + "\r\n";
        text += "COMMENTS:\t\r\nUSER DELAY:\t0 Samples\r\nSTATE: \r\n";
        text +=
            "CHANNEL \tEVENT   \tCLIP NAME                     \tSTART TIME    \tEND TIME      \tDURATION    "
            "  "
            "\tSTATE\r\n";
        const int channels = stereo ? 2 : 1;
        const int clips = 1000 / channels;
        for (int ch = 1; ch <= channels; ++ch) {
            for (int c = 0; c < clips && rows < clip_rows; ++c, ++rows) {
                const long long start = 48000LL * 10 * c;
                const std::string ext = stereo ? (ch == 1 ? ".L" : ".R") : ".wav";
                text += row(ch, 3 * c + 1, "(fade in)", start, start + 480);
                text += row(ch, 3 * c + 2, "Sc" + std::to_string(track) + "_Take_" + std::to_string(c) + ext,
                            start + 480, start + 240000);
                text += row(ch, 3 * c + 3, "(fade out)", start + 240000, start + 240960);
            }
        }
        text += "\r\n\r\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int clip_rows = int_argument(argc, argv, 1, 200000, 1);
    const int rounds = int_argument(argc, argv, 2, 15, 3);

    QTemporaryDir dir;
    const QString path = dir.filePath("session_info_velmor.txt");
    const std::string text = session_text(clip_rows);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    std::vector<double> split_ms, parse_ms;
    size_t sink = 0;
    // Alternate the two so both see the same machine load.
    for (int r = 0; r < rounds; ++r) {
        Stopwatch watch;
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return 1;
            const QByteArray bytes = file.readAll();
            for (std::string_view line : velmor::text::split_lines(
                     std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
                sink += velmor::text::split_tabs(line).size();
        }
        split_ms.push_back(watch.lap_ms());
        const velmor::ClipData clips = velmor::parse_edl(path.toStdString());
        parse_ms.push_back(watch.lap_ms());
        for (const auto& track : clips) sink += track.clips.size();
    }
    const double s = median(split_ms), p = median(parse_ms);
    std::printf("session text: %d clip rows (plus fade rows), %.1f MB, rounds: %d (sink %zu)\n", clip_rows,
                text.size() / 1e6, rounds, sink);
    std::printf("read + split lines and cells: %8.1f ms (median)\n", s);
    std::printf("parse_edl:                    %8.1f ms (median)\n", p);
    std::printf("ratio parse_edl / read+split: %.2f\n", p / s);
    return 0;
}
