// Measuring helpers for the benchmarks: a stopwatch on the steady clock, the median of repeated
// rounds (the machines are noisy, so every benchmark reports medians or best rounds rather than
// single runs) and the numbers given on the command line.
#pragma once

#include <chrono>
#include <vector>

namespace velmor::bench {

// The middle value of `samples`, the upper middle one for an even count; 0 for none.
double median(std::vector<double> samples);

// The median of one field over repeated rounds: median_of(rounds, &Timing::wall).
template <typename T>
double median_of(const std::vector<T>& rounds, double T::*field) {
    std::vector<double> values;
    values.reserve(rounds.size());
    for (const T& round : rounds) values.push_back(round.*field);
    return median(std::move(values));
}

// Wall time since construction or since the last lap.
class Stopwatch {
public:
    Stopwatch() : last_(std::chrono::steady_clock::now()) {}

    // Seconds since the start or the previous lap, and starts the next lap.
    double lap_seconds() {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return s;
    }
    double lap_ms() { return 1000.0 * lap_seconds(); }

private:
    std::chrono::steady_clock::time_point last_;
};

// Wall time of one call of `f`, in seconds.
template <typename F>
double seconds_of(F&& f) {
    Stopwatch watch;
    f();
    return watch.lap_seconds();
}

// The shortest of `rounds` calls of `f`, in seconds: on a busy machine the least disturbed one.
template <typename F>
double best_seconds(int rounds, F&& f) {
    double best = 0.0;
    for (int r = 0; r < rounds; ++r) {
        const double s = seconds_of(f);
        if (r == 0 || s < best) best = s;
    }
    return best;
}

// Argument `index` of the command line as a number, at least `least`; `fallback` when absent.
int int_argument(int argc, char** argv, int index, int fallback, int least);
double double_argument(int argc, char** argv, int index, double fallback, double least);

}  // namespace velmor::bench
