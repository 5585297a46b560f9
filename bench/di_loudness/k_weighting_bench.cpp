// Throughput of dialog-gated loudness on one core, as multiples of real time at 48 kHz: the
// K-weighting (both sections, squares summed) next to its peer measured in the same run, a plain
// loop that copies the samples to double and sums their squares (the floor of any per-sample
// pass); then the speech detector of the stand-in library alone and the whole streaming meter on
// a mono and a 5.1 clip. Prints medians and the ratio to the peer.
//
//   k_weighting_bench [SECONDS] [ROUNDS]      (defaults 600 s of audio and 7 rounds)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_stats.h"
#include "di_loudness/dialog_gated.h"
#include "di_loudness/k_weighting.h"

namespace {

constexpr double kRate = 48000.0;

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const double seconds = double_argument(argc, argv, 1, 600.0, 10.0);
    const int rounds = int_argument(argc, argv, 2, 7, 3);
    const auto frames = static_cast<std::size_t>(seconds * kRate);

    std::mt19937 rng(1);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<float> audio(frames);
    for (float& v : audio) v = gauss(rng);

    std::vector<double> peer_s, k_s;
    volatile double sink = 0.0;
    std::vector<double> copy(4096);
    for (int r = 0; r < rounds; ++r) {
        peer_s.push_back(seconds_of([&] {
            double sum = 0.0;
            for (std::size_t begin = 0; begin < frames; begin += copy.size()) {
                const std::size_t n = std::min(copy.size(), frames - begin);
                for (std::size_t i = 0; i < n; ++i) copy[i] = audio[begin + i];
                for (std::size_t i = 0; i < n; ++i) sum += copy[i] * copy[i];
            }
            sink = sink + sum;
        }));
        k_s.push_back(seconds_of([&] {
            velmor::KWeighting k;
            double sum = 0.0;
            k.accumulate_squares(audio.data(), frames, sum);
            sink = sink + sum;
        }));
    }
    const double peer = median(peer_s), kw = median(k_s);
    std::printf("audio: %.0f s at 48 kHz, %d rounds, medians\n", seconds, rounds);
    std::printf("copy + sum of squares (peer): %8.0f x real time\n", seconds / peer);
    std::printf("K-weighting + sum of squares: %8.0f x real time  (%.2f x the peer's time)\n", seconds / kw,
                kw / peer);

    try {
        const double detector = seconds_of([&] {
            velmor::DI di;
            for (std::size_t begin = 0; begin < frames; begin += velmor::FRAME_SIZE)
                di._process_frame(audio.data() + begin, std::min(velmor::FRAME_SIZE, frames - begin));
        });
        std::printf("speech detector (stand-in):    %8.0f x real time per detected channel\n",
                    seconds / detector);
        auto meter_time = [&](std::vector<std::string> roles) {
            velmor::DialogGatedMeter meter(roles, 48000);
            std::vector<const float*> channels(roles.size());
            const std::size_t chunk = 65536;
            return seconds_of([&] {
                for (std::size_t begin = 0; begin < frames; begin += chunk) {
                    for (auto& c : channels) c = audio.data() + begin;
                    meter.add_frames(channels.data(), std::min(chunk, frames - begin));
                }
                meter.finish();
            });
        };
        std::printf("whole meter, mono clip:        %8.0f x real time\n", seconds / meter_time({"C"}));
        std::printf("whole meter, 5.1 clip:         %8.0f x real time (3 detectors, 5 K-weighted channels)\n",
                    seconds / meter_time({"L", "R", "C", "LFE", "Ls", "Rs"}));
    } catch (const std::exception& e) {
        std::printf("speech detector not measured: %s\n", e.what());
    }
    return sink == 12345.0 ? 1 : 0;
}
