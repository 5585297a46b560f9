// A straightforward true peak for the tests: every channel held whole, every point between two
// samples interpolated in double precision with the windowed sinc written out directly, nothing
// skipped. The meter under test must find the same maximum.
#pragma once

#include <vector>

namespace velmor::test {

// Largest magnitude over the samples and the interpolated points (factor - 1 of them between each
// two samples whose 16-sample window lies inside the channel), linear full scale.
double reference_true_peak(const std::vector<std::vector<float>>& channels, int factor);

}  // namespace velmor::test
