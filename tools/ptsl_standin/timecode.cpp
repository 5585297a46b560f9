// Timecode arithmetic, drop-frame numbering included.
#include "timecode.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text.h"

namespace velmor::standin {

namespace {

// Frame numbers skipped at the start of every minute except each tenth: 2 at 29.97, 4 at 59.94.
int dropped_per_minute(const TimecodeRate& rate) { return rate.drop_frame ? rate.frames_per_second / 15 : 0; }

// Plain substring search, not whole words; only `text` is lowered, so `word` must be given in
// lower case.
bool contains_word(std::string_view text, std::string_view word) {
    return velmor::text::ascii_lower(text).find(word) != std::string::npos;
}

}  // namespace

std::optional<TimecodeRate> parse_timecode_rate(std::string_view format) {
    size_t begin = 0;
    while (begin < format.size() && !std::isdigit(static_cast<unsigned char>(format[begin]))) ++begin;
    // Takes the first run of digits and dots, so "29.97 Drop Frame" yields "29.97" and the words
    // are looked at separately below.
    size_t end = begin;
    while (end < format.size() &&
           (std::isdigit(static_cast<unsigned char>(format[end])) || format[end] == '.'))
        ++end;
    if (begin == end) return std::nullopt;
    double fps = 0;
    const auto [ptr, ec] = std::from_chars(format.data() + begin, format.data() + end, fps);
    // The lower bound keeps the rounded rate at 1 or more, which frames_to_timecode() relies on
    // when it divides by it.
    if (ec != std::errc() || !(fps >= 1.0) || fps > 1000.0) return std::nullopt;
    TimecodeRate rate;
    rate.frames_per_second = static_cast<int>(std::lround(fps));
    // 23.976 rounds to 24 and differs by 0.024, so it is pulled down; a plain 24 is not.
    rate.pulled_down = std::fabs(fps - rate.frames_per_second) > 1e-6;
    // "non-drop" also contains "drop", hence the second test. The multiple of 30 keeps
    // dropped_per_minute() to rates where numbers are skipped.
    rate.drop_frame = contains_word(format, "drop") && !contains_word(format, "non-drop") &&
                      rate.pulled_down && rate.frames_per_second % 30 == 0;
    return rate;
}

std::optional<std::int64_t> timecode_to_frames(std::string_view timecode, const TimecodeRate& rate) {
    int parts[4] = {0, 0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= timecode.size() || (timecode[pos] != ':' && !(i == 3 && timecode[pos] == ';')))
                return std::nullopt;
            ++pos;
        }
        // Any number of digits is accepted, so "1:2:3:4" parses; a minus sign does too, which is
        // why the range check below tests for negatives.
        const auto [ptr, ec] =
            std::from_chars(timecode.data() + pos, timecode.data() + timecode.size(), parts[i]);
        if (ec != std::errc() || ptr == timecode.data() + pos) return std::nullopt;
        pos = ptr - timecode.data();
    }
    if (pos != timecode.size()) return std::nullopt;
    const auto [h, m, s, f] = parts;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || f < 0 || f >= rate.frames_per_second)
        return std::nullopt;
    const std::int64_t minutes = h * 60 + m;
    const std::int64_t nominal = (minutes * 60 + s) * rate.frames_per_second + f;
    // Every minute begun skips numbers except each tenth. At 29.97 drop, 00:01:00;02 is nominally
    // 1802, less 2 * (1 - 0), giving 1800; 00:10:00;00 is 18000 - 2 * 9 = 17982.
    return nominal - dropped_per_minute(rate) * (minutes - minutes / 10);
}

std::string frames_to_timecode(std::int64_t frames, const TimecodeRate& rate) {
    const std::int64_t fps = rate.frames_per_second;
    const int drop = dropped_per_minute(rate);
    // Frames in 24 hours of real time, after dropped numbers are taken out.
    const std::int64_t per_day = 24 * 3600 * fps - drop * (24 * 60 - 24 * 6);
    frames %= per_day;
    // The remainder keeps the sign of `frames`, so -1 becomes the last frame of the day.
    if (frames < 0) frames += per_day;
    if (drop > 0) {
        const std::int64_t per_ten_minutes = 600 * fps - 9 * drop;
        const std::int64_t per_minute = 60 * fps - drop;
        const std::int64_t tens = frames / per_ten_minutes;
        const std::int64_t rest = frames % per_ten_minutes;
        frames += 9 * drop * tens;
        // The first minute of each ten keeps all its numbers and is `drop` frames longer, hence
        // the subtraction. At 29.97 drop, 1799 adds nothing (00:00:59;29), while 1800 gives 1798 /
        // 1798 = 1 and becomes 1802 (00:01:00;02).
        if (rest > drop) frames += drop * ((rest - drop) / per_minute);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld",
                  static_cast<long long>(frames / (3600 * fps)),
                  static_cast<long long>(frames / (60 * fps) % 60), static_cast<long long>(frames / fps % 60),
                  drop > 0 ? ';' : ':', static_cast<long long>(frames % fps));
    return text;
}

std::int64_t samples_to_frames(std::int64_t samples, int sample_rate, const TimecodeRate& rate) {
    // Integer arithmetic so long sessions do not drift: frames = samples * fps / rate, with the
    // 1000/1001 factor for pulled-down rates. __int128 keeps days of samples from overflowing.
    __int128 num = static_cast<__int128>(samples) * rate.frames_per_second;
    __int128 den = sample_rate;
    if (rate.pulled_down) {
        num *= 1000;
        den *= 1001;
    }
    __int128 q = num / den;
    // Division truncates toward zero, so negative positions need a step down: sample -1 is in
    // frame -1, not 0.
    if (num % den != 0 && num < 0) --q;
    return static_cast<std::int64_t>(q);
}

}  // namespace velmor::standin
