// One clip's picture for the PDF report: the waveform envelope with the true-peak position and,
// below it when wanted, the short-term loudness curve against the EBU R128 target band, both on a
// time axis labelled in the file's own timecode. Drawn off-screen with QPainter on an image (Qt
// GUI, no window, no event loop), at 140 dots per inch, cropped to what was drawn.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>
#include <utility>
#include <vector>

#include "velmor/loudness/loudness_result.h"

namespace velmor {

inline constexpr double GRAPH_DPI = 140.0;

// The figure's size before cropping, in inches.
inline constexpr double GRAPH_WIDTH_IN = 6.5;
inline constexpr double GRAPH_HEIGHT_IN = 1.5;          // waveform only
inline constexpr double GRAPH_HEIGHT_WITH_ST_IN = 2.5;  // waveform above the short-term panel

// True when the graph of `result` gets the short-term panel.
bool graph_has_st_panel(const LoudnessResult& result, bool include_st);

// The time axis's tick positions (seconds, tidy values from 0 to the duration) and the timecode
// label drawn at each.
std::vector<std::pair<double, std::string>> graph_time_labels(const LoudnessResult& result);

// Throws velmor::Error, with the message render_clip_graph_image would give, when the record
// cannot be drawn: no finite positive duration, or envelope halves of different lengths.
void check_clip_graph(const LoudnessResult& result);

// The picture as an image (ARGB32 premultiplied, 140 dpi recorded in it), cropped to the drawn
// content with a small white margin. Reads wf_max, wf_min, duration, st_data, true_peak,
// peak_time (0 when missing), lufs, bwf_time_ref, sample_rate (48000 when missing) and fps (24
// when missing). Throws velmor::Error when the record has no finite positive duration or its
// envelope halves differ in length.
QImage render_clip_graph_image(const LoudnessResult& result, bool include_st = true);

// The same picture as PNG bytes.
QByteArray _render_clip_graph(const LoudnessResult& result, bool include_st = true);

}  // namespace velmor
