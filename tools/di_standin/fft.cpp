// Iterative decimation-in-time radix-2 FFT: bit-reversal permutation, then log2(n) butterfly
// passes reading the precomputed twiddles with a stride.
#include "fft.h"

#include <cmath>
#include <utility>

namespace di_standin {

// Tabulates the cosine and sine of -2 pi k / n for k below n/2; fft_forward then transforms re and
// im in place with that table. Both calls need the same n, because each pass derives its stride
// from it.
void fft_prepare(float* twiddle_re, float* twiddle_im, std::size_t n) {
    const double step = -2.0 * M_PI / static_cast<double>(n);
    for (std::size_t k = 0; k < n / 2; ++k) {
        twiddle_re[k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
        twiddle_im[k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
    }
}

void fft_forward(float* re, float* im, std::size_t n, const float* twiddle_re, const float* twiddle_im) {
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        // Adds one to j with the carry running from the top bit down, which keeps j the bit
        // reversal of i: for n = 8 it goes 4, 2, 6, 1, 5, 3, 7.
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair is met twice; swapping both times would undo the permutation.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t stride = n / len;
        for (std::size_t start = 0; start < n; start += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const float wr = twiddle_re[k * stride];
                const float wi = twiddle_im[k * stride];
                const std::size_t a = start + k;
                const std::size_t b = a + half;
                const float tr = re[b] * wr - im[b] * wi;
                const float ti = re[b] * wi + im[b] * wr;
                // b is written before a because both results need the old value at a.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

}  // namespace di_standin
