// Header values of the session text: "SAMPLE RATE:", "TIMECODE FORMAT:", "SESSION START TIMECODE:".
#include "velmor/naming/edl_header.h"

#include <QFile>
#include <QString>
#include <cmath>
#include <optional>

#include "common/text.h"

namespace velmor {

namespace {

std::string_view after_first_colon(std::string_view line) { return line.substr(line.find(':') + 1); }

// Pro Tools writes the NTSC-family rates rounded; they mean the exact 1000/1001 rates.
double exact_frame_rate(double written) {
    if (std::abs(written - 23.976) < 0.01) return 24000.0 / 1001.0;
    if (std::abs(written - 29.97) < 0.01) return 30000.0 / 1001.0;
    if (std::abs(written - 59.94) < 0.01) return 60000.0 / 1001.0;
    return written;
}

// False when the value cannot be taken at all, which ends the reading.
bool read_sample_rate(std::string_view line, SessionHeader& header) {
    std::string value(text::trim(after_first_colon(line)));
    std::erase(value, ',');
    const std::optional<double> rate = text::parse_real_number(value);
    if (!rate) return true;
    // 48000.000000 means 48000: truncate towards zero. Infinity or NaN cannot be a whole number.
    if (!std::isfinite(*rate) || std::abs(*rate) >= 9.2e18) return false;
    header.sample_rate = static_cast<std::int64_t>(std::trunc(*rate));
    return true;
}

bool read_frame_rate(std::string_view line, SessionHeader& header) {
    const std::string_view value = after_first_colon(line);
    const size_t begin = value.find_first_of("0123456789.");
    if (begin == std::string_view::npos) return true;
    const size_t end = value.find_first_not_of("0123456789.", begin);
    const std::optional<double> written = text::parse_real_number(value.substr(begin, end - begin));
    // A run such as "..." or "1.2.3" is not a number: the reading ends here.
    if (!written) return false;
    header.fps = exact_frame_rate(*written);
    return true;
}

}  // namespace

SessionHeader _parse_edl_header_text(std::string_view raw) {
    SessionHeader header;
    const std::string decoded = text::replace_invalid_utf8(raw);
    for (std::string_view line : text::split_lines(decoded)) {
        if (line.starts_with("TRACK NAME:")) break;
        line = text::trim(line);
        if (line.starts_with("SAMPLE RATE:")) {
            if (!read_sample_rate(line, header)) break;
        } else if (line.starts_with("TIMECODE FORMAT:")) {
            if (!read_frame_rate(line, header)) break;
        } else if (line.starts_with("SESSION START TIMECODE:")) {
            const std::string_view value = text::trim(after_first_colon(line));
            if (!value.empty()) header.start_tc = std::string(value);
        }
    }
    return header;
}

SessionHeader _parse_edl_header(const std::string& filepath) {
    QFile file(QString::fromStdString(filepath));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return _parse_edl_header_text(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace velmor
