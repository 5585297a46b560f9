// KissFFT's C++ template, used from its header so the transform runs in double precision (the
// packaged library is single precision only). KissFFT has butterflies of their own for the
// factors 2, 3, 4 and 5 and a generic one for any other prime p that costs p operations per point:
// fine for the 17 in 0.85 s at 48 kHz (40800 samples), ruinous for the prime 9371 in 0.85 s at
// 11.025 kHz. So a length is transformed one of three ways:
//   - even, half of it without a prime factor above kMaxDirectPrime: the samples packed in pairs
//     into complex numbers, half the length transformed (KissFFT's real transform);
//   - odd, without such a factor: the complex transform of the whole length;
//   - otherwise Bluestein's algorithm: the transform written as a convolution with a chirp, done
//     with transforms of a length that has no prime factor above 5.
#include "velmor/loudness/real_fft.h"

#include <algorithm>
#include <cmath>
#include <kissfft.hh>
#include <numbers>
#include <vector>

namespace velmor {

namespace {

using Complex = std::complex<double>;

constexpr std::size_t kMaxDirectPrime = 31;

std::size_t largest_prime_factor(std::size_t n) {
    std::size_t largest = 1;
    for (std::size_t p = 2; p * p <= n; ++p) {
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    }
    return std::max(largest, n);
}

// The smallest length >= n whose prime factors are 2, 3 and 5 only.
std::size_t fast_length(std::size_t n) {
    for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
        std::size_t r = m;
        for (std::size_t p : {2, 3, 5})
            while (r % p == 0) r /= p;
        if (r == 1) return m;
    }
}

// The complex DFT of length n as a circular convolution of length m >= 2n - 1: with
// w_k = e^(-i pi k^2 / n), X_k = w_k sum_j (x_j w_j) conj(w_(k - j)).
class ChirpTransform {
public:
    explicit ChirpTransform(std::size_t n)
        : n_(n),
          m_(fast_length(2 * n - 1)),
          forward_(m_, false),
          inverse_(m_, true),
          chirp_(n),
          work_(m_),
          spectrum_(m_),
          kernel_(m_) {
        for (std::size_t k = 0; k < n; ++k) {
            // k^2 modulo 2n first: the angle stays small, so the chirp is exact to double precision.
            const auto k2 = static_cast<std::uint64_t>(k) * k % (2 * std::uint64_t(n));
            chirp_[k] = std::polar(1.0, -std::numbers::pi * double(k2) / double(n));
        }
        // conj(w) at offsets -(n - 1) .. n - 1, wrapped around the circle, transformed once; the
        // 1 / m of the inverse transform is folded in.
        std::vector<Complex> kernel(m_);
        kernel[0] = std::conj(chirp_[0]);
        for (std::size_t k = 1; k < n; ++k) kernel[k] = kernel[m_ - k] = std::conj(chirp_[k]);
        forward_.transform(kernel.data(), kernel_.data());
        for (Complex& v : kernel_) v /= double(m_);
    }

    // `in` of n values, `out` of `count` <= n: the first bins of the transform.
    void transform(const Complex* in, Complex* out, std::size_t count) {
        for (std::size_t j = 0; j < n_; ++j) work_[j] = in[j] * chirp_[j];
        std::fill(work_.begin() + std::ptrdiff_t(n_), work_.end(), Complex());
        forward_.transform(work_.data(), spectrum_.data());
        for (std::size_t k = 0; k < m_; ++k) spectrum_[k] *= kernel_[k];
        inverse_.transform(spectrum_.data(), work_.data());
        for (std::size_t k = 0; k < count; ++k) out[k] = work_[k] * chirp_[k];
    }

private:
    std::size_t n_, m_;
    kissfft<double> forward_, inverse_;
    std::vector<Complex> chirp_, work_, spectrum_, kernel_;
};

}  // namespace

struct RealFft::Impl {
    enum class Way { Packed, Whole, Chirp };

    explicit Impl(std::size_t n) {
        if (n % 2 == 0 && largest_prime_factor(n / 2) <= kMaxDirectPrime) {
            way = Way::Packed;
            direct = std::make_unique<kissfft<double>>(n / 2, false);
            return;
        }
        in.resize(n);
        if (largest_prime_factor(n) <= kMaxDirectPrime) {
            way = Way::Whole;
            direct = std::make_unique<kissfft<double>>(n, false);
        } else {
            way = Way::Chirp;
            chirp = std::make_unique<ChirpTransform>(n);
        }
        out.resize(n);
    }

    Way way;
    std::unique_ptr<kissfft<double>> direct;
    std::unique_ptr<ChirpTransform> chirp;
    std::vector<Complex> in, out;  // the samples as complex numbers, and the whole spectrum
};

RealFft::RealFft(std::size_t n) : n_(n), impl_(std::make_unique<Impl>(n)) {}

RealFft::~RealFft() = default;

void RealFft::execute(const double* in, std::complex<double>* out) {
    Impl& m = *impl_;
    if (m.way == Impl::Way::Packed) {
        // KissFFT stores the 0 Hz bin in the real part of out[0] and the Nyquist bin in its
        // imaginary part; both are real.
        m.direct->transform_real(in, out);
        out[n_ / 2] = {out[0].imag(), 0.0};
        out[0] = {out[0].real(), 0.0};
        return;
    }
    for (std::size_t i = 0; i < n_; ++i) m.in[i] = {in[i], 0.0};
    if (m.way == Impl::Way::Whole) {
        m.direct->transform(m.in.data(), m.out.data());
        std::copy_n(m.out.begin(), bins(), out);
    } else {
        m.chirp->transform(m.in.data(), out, bins());
    }
}

void RealFft::execute_pair(const double* in_a, const double* in_b, std::complex<double>* out_a,
                           std::complex<double>* out_b) {
    Impl& m = *impl_;
    if (m.way == Impl::Way::Packed) {
        execute(in_a, out_a);
        execute(in_b, out_b);
        return;
    }
    // z = a + i b. Both spectra are conjugate-symmetric, so A_k = (Z_k + conj Z_(n-k)) / 2 and
    // B_k = (Z_k - conj Z_(n-k)) / 2i.
    for (std::size_t i = 0; i < n_; ++i) m.in[i] = {in_a[i], in_b[i]};
    if (m.way == Impl::Way::Whole)
        m.direct->transform(m.in.data(), m.out.data());
    else
        m.chirp->transform(m.in.data(), m.out.data(), n_);
    for (std::size_t k = 0; k < bins(); ++k) {
        const Complex z = m.out[k], mirror = std::conj(m.out[k == 0 ? 0 : n_ - k]);
        out_a[k] = 0.5 * (z + mirror);
        out_b[k] = Complex(0.0, -0.5) * (z - mirror);
    }
}

}  // namespace velmor
