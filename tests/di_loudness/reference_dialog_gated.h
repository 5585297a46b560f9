// A straightforward whole-array dialog-gated loudness, written step by step from the algorithm
// (every channel whole in memory, its own biquad loop, flags from DI::classify), for checking
// the streaming meter against on short signals.
#pragma once

#include <vector>

#include "di_loudness/dialog_gated.h"

namespace velmor::test {

// 48 kHz channels; the same result fields as the meter.
DialogGatedResult reference_dialog_gated(const std::vector<DialogChannel>& channels);

// The block powers the reference computes (weighted sums per 19200-sample block, the last one
// over its real samples), exposed so tests can predict values.
std::vector<double> reference_block_powers(const std::vector<DialogChannel>& channels);

}  // namespace velmor::test
