// Medians and command-line numbers for the benchmarks.
#include "bench_stats.h"

#include <algorithm>
#include <cstdlib>

namespace velmor::bench {

double median(std::vector<double> samples) {
    if (samples.empty()) return 0.0;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    // Only the middle element needs its sorted place, so a full sort is avoided: {4, 1, 3, 2} has
    // middle index 2 and gives 3.
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

int int_argument(int argc, char** argv, int index, int fallback, int least) {
    // Text without a leading number reads as 0, so `least` 1 gives 1; `fallback` is not clamped.
    return index < argc ? std::max(least, std::atoi(argv[index])) : fallback;
}

double double_argument(int argc, char** argv, int index, double fallback, double least) {
    // `least` stands first so that std::max returns it when the text parses as NaN.
    return index < argc ? std::max(least, std::atof(argv[index])) : fallback;
}

}  // namespace velmor::bench
