// Timecode arithmetic in whole frames, with floor division so that a position before the session
// start still gives fields in range.
#include "velmor/loudness/timecode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace velmor {

namespace {

// A whole number with optional blanks around it and an optional sign, as a timecode field.
std::optional<std::int64_t> parse_field(const std::string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    if (a == b) return std::nullopt;
    bool negative = false;
    if (text[a] == '+' || text[a] == '-') negative = text[a++] == '-';
    if (a == b || b - a > 12) return std::nullopt;
    std::int64_t v = 0;
    for (std::size_t i = a; i < b; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

std::array<std::int64_t, 4> parse_start(std::string tc) {
    for (char& c : tc)
        if (c == ';') c = ':';
    std::array<std::int64_t, 4> out{};
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t colon = tc.find(':', from);
        const std::string part =
            tc.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        const auto v = parse_field(part);
        if (!v) return {};
        out[i] = *v;
        if (colon == std::string::npos) {
            if (i < 3) return {};
            break;
        }
        from = colon + 1;
    }
    return out;
}

// About 300,000 years at 100 fps: far beyond any session, and the sum of two stays in 64 bits.
constexpr std::int64_t kMaxFrames = 1'000'000'000'000'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::string _samples_to_tc(std::int64_t samples, int sample_rate, double fps,
                           const std::string& session_start_tc) {
    // A rate outside what any picture runs at is a damaged header, as if it were absent. Inside
    // the range a double converts to an integer without overflow.
    if (!(fps >= kMinTimecodeFps && fps <= kMaxTimecodeFps)) fps = 24.0;
    const std::int64_t rate = static_cast<std::int64_t>(std::nearbyint(fps));
    const auto [hh, mm, ss, ff] = parse_start(session_start_tc);
    // Fields have at most 12 digits, but their combination can still leave 64 bits: such a start
    // is unreadable.
    std::int64_t start_frames = 0;
    if (__builtin_mul_overflow(hh, 3600, &start_frames) ||
        __builtin_add_overflow(start_frames, mm * 60 + ss, &start_frames) ||
        __builtin_mul_overflow(start_frames, rate, &start_frames) ||
        __builtin_add_overflow(start_frames, ff, &start_frames) || start_frames > kMaxFrames ||
        start_frames < -kMaxFrames)
        start_frames = 0;
    // The clip's offset is bounded before it becomes an integer (a rate of 1 Hz and a position
    // of 2^63 samples would not fit); without a rate there is no offset to count.
    double offset = sample_rate > 0 ? std::nearbyint(double(samples) * fps / double(sample_rate)) : 0.0;
    offset = std::clamp(offset, -double(kMaxFrames), double(kMaxFrames));
    const auto clip_frames = static_cast<std::int64_t>(offset);
    const std::int64_t total = start_frames + clip_frames;
    const std::int64_t frames = total - floor_div(total, rate) * rate;
    const std::int64_t s = floor_div(total, rate);
    const std::int64_t seconds = s - floor_div(s, 60) * 60;
    const std::int64_t minutes = floor_div(s, 60) - floor_div(floor_div(s, 60), 60) * 60;
    const std::int64_t hours = floor_div(s, 3600);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds),
                  static_cast<long long>(frames));
    return buf;
}

}  // namespace velmor
