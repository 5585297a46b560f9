// A whole-array Leq(m) written the long way (forward transform, weighting, inverse transform,
// mean of the squared samples per block), to check the streaming meter against. It shares no
// code path with the meter: complex transforms of the whole block both ways, where the meter
// packs the real block into half-length complex numbers and sums its spectrum by Parseval.
#pragma once

#include <vector>

namespace velmor::test {

// Channels of equal length, calibration per channel in dB; NaN when nothing is measurable.
double reference_leqm(const std::vector<std::vector<float>>& channels,
                      const std::vector<double>& calibration_db, int rate);

}  // namespace velmor::test
