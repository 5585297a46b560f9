// The timecode label arithmetic. Rounding is nearbyint in the default mode: halves go to the even
// neighbour, as the rest of the program rounds.
#include "velmor/report/render/tc_fmt.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor {

TimecodeBase timecode_base(const LoudnessResult& result) {
    TimecodeBase base;
    if (std::isfinite(result.fps) && result.fps > 0) base.fps = result.fps;
    if (result.bwf_time_ref) {
        const double rate = result.sample_rate > 0 ? double(result.sample_rate) : 48000.0;
        base.origin_s = double(*result.bwf_time_ref) / rate;
    }
    return base;
}

std::string _tc_fmt(double x, const TimecodeBase& base) {
    const double seconds = (std::isnan(x) ? 0.0 : std::max(x, 0.0)) + base.origin_s;
    const double fps = std::isfinite(base.fps) && base.fps > 0 ? base.fps : 24.0;
    const std::int64_t total_frames = std::int64_t(std::nearbyint(seconds * fps));
    const std::int64_t rate = std::max<std::int64_t>(1, std::int64_t(std::nearbyint(fps)));
    const std::int64_t ff = total_frames % rate;
    const std::int64_t s = total_frames / rate;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(ff, 2, 10, QLatin1Char('0'))
        .toStdString();
}

}  // namespace velmor
