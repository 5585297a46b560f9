// How a loudness record's values read wherever they are shown (the results table, the PDF
// report), so a silent channel or a floating-point file reads the same everywhere.
#pragma once

#include <string>
#include <string_view>

#include "velmor/loudness/loudness_result.h"

namespace velmor {

// The sample peak the measurement gives a channel with no signal: 20·log10 of its 1e-10 floor.
inline constexpr double SILENT_PEAK_DB = -200.0;

// "−inf" (with U+2212 MINUS SIGN): the peak of a silent channel.
inline constexpr char SILENT_PEAK_TEXT[] = "\u2212inf";

// A sample peak in dBFS with one decimal ("-3.0"); SILENT_PEAK_TEXT at or below SILENT_PEAK_DB
// (minus infinity included); "—" for NaN.
std::string peak_text(double db);

// The sample format of a measured record: for an encoding with a sample width, the width
// followed by `width_unit` ("24" + "b" in the table, "24" + "bit" in the PDF); "32-bit float"
// and "64-bit float" for libsndfile's FLOAT and DOUBLE; libsndfile's name for any other encoding
// without a width ("ULAW"); "?" followed by `width_unit` when neither width nor encoding is known.
std::string sample_format_text(const LoudnessResult& r, std::string_view width_unit);

}  // namespace velmor
