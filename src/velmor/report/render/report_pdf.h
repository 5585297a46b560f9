// The A4 loudness report: title block with the user's letterhead and logo, the compliance matrix
// of every clip against every standard in effect (each clip name a link to its section), and one
// framed section per clip with its badges, file and format details, key values, graph and
// channel peaks.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "velmor/loudness/loudness_result.h"
#include "velmor/report/render/report_settings.h"

namespace velmor {

// Logos above this many pixels are left out: decoding one could exhaust memory.
inline constexpr long long MAX_LOGO_PIXELS = 50'000'000;

// The standards in effect: every standard's key in display order (built-ins, then custom
// specs), kept when they are in enabled_standards; all of them when that list is absent or empty.
std::vector<std::string> standards_in_effect(const ReportOptions& opts);

// "—" for NaN, else the value with `decimals` decimals followed by `unit`.
std::string _fmt(double value, const std::string& unit = {}, int decimals = 1);

// The logo's drawn size in points from its pixel size: at most 50 mm wide and 30 mm high, the
// aspect ratio kept.
struct LogoSize {
    double width, height;
};
LogoSize logo_draw_size(int pixel_width, int pixel_height);

// Told, while the pages are laid out, how many clip sections of the total are placed. It may
// throw layout::LayoutCancelled (page_layout.h) to stop: nothing is written then, and the
// exception reaches the caller as it is.
using ReportProgress = std::function<void(int sections_placed, int sections_total)>;

// Writes the report to `output_path`, replacing an existing file only once the new one is
// complete. Throws velmor::Error with a readable message when it cannot be laid out or written.
// A logo that cannot be read, or is too large, is left out with a line in the diagnostics log; a
// graph that cannot be drawn is replaced by a notice. The graphs are drawn on all cores; the
// function itself may run on any thread (it touches no widget).
void generate_report_pdf(const std::vector<LoudnessResult>& results, const QString& output_path,
                         const std::string& session_name, const ReportOptions& opts = {},
                         const ReportProgress& progress = {});

// The same document as bytes (what generate_report_pdf writes).
QByteArray report_pdf_bytes(const std::vector<LoudnessResult>& results, const std::string& session_name,
                            const ReportOptions& opts = {}, const ReportProgress& progress = {});

}  // namespace velmor
