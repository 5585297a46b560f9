// Frame decimation, the per-hop analysis (band energies, voicing) and the per-frame decision of
// the stand-in speech detector.
#include "speech_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace di_standin {

namespace {

constexpr float kVoicedThreshold = 0.5f;  // normalised autocorrelation of a voiced hop
constexpr float kMinProminence = 0.3f;    // peak above the dip before it: a period, not a slope
constexpr float kSilenceDb = -120.0f;
constexpr float kActiveOverFloorDb = 9.0f;
constexpr float kActiveBelowPeakDb = 50.0f;
constexpr float kAbsoluteFloorDb = -90.0f;
constexpr float kEnvelopeRangeDb = 40.0f;  // depth of the modulation measure below a band's peak
constexpr double kModLowHz = 2.5, kModHighHz = 8.0;
constexpr double kHopRate = 1000.0 / kHopMs;                // hops per second
constexpr int kMinVoicedRun = (30 + kHopMs - 1) / kHopMs;   // 30 ms
constexpr int kMinActiveHops = (20 + kHopMs - 1) / kHopMs;  // 20 ms of the frame must sound
// A hop's 40 ms window ends where the hop ends; the hop stands for the stretch around the window's
// centre, so a frame's hops start this many hops after the frame.
constexpr int kHopOffset = (20 - kHopMs + kHopMs / 2) / kHopMs;
constexpr float kMinModulationDb = 4.5f;  // steady noise ~0.6 dB, held chords < 4 dB, speech 5-11 dB
constexpr int kMinVoicedOnsets = 2;       // held chords give at most one (at a change)
constexpr float kMinVoicedShare = 0.3f;   // speech is mostly vowels; drums and noise bursts < 0.1
constexpr float kJumpDb = 5.0f;           // a band's energy change within one 20 ms hop
// Speech blocks over held chords show 3-18 such hops, the music-only pauses between lines 0-1 (a
// strike or a chord change).
constexpr int kMinChangingHops = 2;
// A line of one word: at most half the context sounds. Its single bump of energy carries less
// syllable-rate modulation and only one voiced onset, so the rhythm thresholds are lowered.
constexpr float kShortLineActiveShare = 0.5f;
constexpr float kShortLineMinModulationDb = 3.5f;
constexpr int kShortLineMinVoicedOnsets = 1;
// Pitch steadiness is measured on the loud hops (within 10 dB of the context's peak); a hop's pitch
// period is steady when it moves by less than 0.5 % from the hop before. Spoken sentences, clean or
// over chords, keep at most half their loud voiced hop pairs steady, plucked notes 55-90 %: a struck
// note keeps its pitch while a voice glides. Fast notes (8 a second) overlap and blur their pitch
// to 50-65 %, but then are voiced nearly throughout, where speech has unvoiced consonants.
constexpr float kLoudBelowPeakDb = 10.0f;
constexpr float kSteadyPitch = 0.005f;
constexpr float kMaxSteadyPitchShare = 0.65f;
constexpr float kMaxSteadyPitchShareAllVoiced = 0.5f;
constexpr float kAllVoicedShare = 0.95f;

// Band edges in FFT bins of 15.625 Hz (8 kHz / 512).
constexpr int kBandBins[kBands + 1] = {16, 32, 64, 128, 224};  // 250, 500, 1000, 2000, 3500 Hz
constexpr int kSpeechLowBin = 19;                              // ~300 Hz
constexpr int kSpeechHighBin = 224;                            // 3.5 kHz

const HopFeatures& hop_at(const DetectorState& s, std::uint64_t h) { return s.hops[h % kRingHops]; }

float to_db(double mean_square) {
    return mean_square > 1e-12 ? static_cast<float>(10.0 * std::log10(mean_square)) : kSilenceDb;
}

void analyse_hop(DetectorState& s) {
    double mean = 0.0;
    for (int n = 0; n < kWindow; ++n) mean += s.analysis[n];
    mean /= kWindow;
    for (int n = 0; n < kWindow; ++n) s.fft_in[n] = static_cast<float>(s.analysis[n] - mean) * s.window[n];
    std::fill(s.fft_in + kWindow, s.fft_in + kFft, 0.0f);
    kiss_fftr(s.fft, s.fft_in, s.fft_out);

    // Power spectrum into fft_in, both halves: it is real and even, so its forward transform is
    // the autocorrelation up to a constant, and real.
    for (int k = 0; k <= kFft / 2; ++k) {
        const float power = s.fft_out[k].r * s.fft_out[k].r + s.fft_out[k].i * s.fft_out[k].i;
        s.fft_in[k] = power;
        if (k > 0 && k < kFft / 2) s.fft_in[kFft - k] = power;
    }
    double window_energy = 0.0;
    for (int n = 0; n < kWindow; ++n) window_energy += double(s.window[n]) * s.window[n];
    // Parseval: two-sided band power over (N x window energy) is the band's mean square.
    const double scale = 2.0 / (kFft * window_energy);

    HopFeatures& out = s.hops[s.hops_done % kRingHops];
    for (int b = 0; b < kBands; ++b) {
        double sum = 0.0;
        for (int k = kBandBins[b]; k < kBandBins[b + 1]; ++k) sum += s.fft_in[k];
        out.band_db[b] = to_db(sum * scale);
    }
    double speech = 0.0;
    for (int k = kSpeechLowBin; k < kSpeechHighBin; ++k) speech += s.fft_in[k];
    out.speech_power = static_cast<float>(speech * scale);
    out.speech_db = to_db(speech * scale);

    kiss_fftr(s.fft, s.fft_in, s.fft_out);
    const float r0 = s.fft_out[0].r;
    out.voicing = 0.0f;
    out.pitch_lag = 0.0f;
    if (r0 <= 1e-20f) return;
    // Normalised autocorrelation, corrected for the window's own taper (Boersma's method).
    float dip = 1.0f;
    for (int lag = 1; lag <= kMaxLag; ++lag) {
        const float rho = (s.fft_out[lag].r / r0) / s.window_autocorr[lag];
        if (lag < kMinLag || lag == kMaxLag) {
            dip = std::min(dip, rho);
            continue;
        }
        const float prev = (s.fft_out[lag - 1].r / r0) / s.window_autocorr[lag - 1];
        const float next = (s.fft_out[lag + 1].r / r0) / s.window_autocorr[lag + 1];
        if (rho >= prev && rho >= next && rho - dip >= kMinProminence && rho > out.voicing) {
            out.voicing = rho;
            const float curvature = prev - 2.0f * rho + next;
            out.pitch_lag = lag + (curvature < 0.0f ? 0.5f * (prev - next) / curvature : 0.0f);
        }
        dip = std::min(dip, rho);
    }
    out.voicing = std::min(out.voicing, 1.0f);
}

// Root mean square, in dB, of the 2.5-8 Hz part of a band's log-energy envelope over the context,
// after a linear detrend (slow fades are not syllables).
float band_modulation(const DetectorState& s, int band, std::uint64_t begin, std::uint64_t end) {
    const int n = static_cast<int>(end - begin);
    if (n < kHopsPerFrame / 2) return 0.0f;
    float peak = kSilenceDb;
    for (std::uint64_t h = begin; h < end; ++h) peak = std::max(peak, hop_at(s, h).band_db[band]);
    float values[2 * kContextHops + kHopsPerFrame];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        values[i] = std::max(hop_at(s, begin + i).band_db[band], peak - kEnvelopeRangeDb);
        sx += i;
        sy += values[i];
        sxx += double(i) * i;
        sxy += double(i) * values[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double offset = (sy - slope * sx) / n;
    const int k_low = static_cast<int>(std::ceil(kModLowHz * n / kHopRate));
    const int k_high = static_cast<int>(std::floor(kModHighHz * n / kHopRate));
    for (int i = 0; i < n; ++i) values[i] = static_cast<float>(values[i] - (offset + slope * i));
    double power = 0.0;
    for (int k = k_low; k <= k_high; ++k) {
        // DFT bin k by a rotating phasor rather than a sine and cosine per sample.
        const double step_re = std::cos(2.0 * M_PI * k / n), step_im = -std::sin(2.0 * M_PI * k / n);
        double rot_re = 1.0, rot_im = 0.0, re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            re += values[i] * rot_re;
            im += values[i] * rot_im;
            const double next_re = rot_re * step_re - rot_im * step_im;
            rot_im = rot_re * step_im + rot_im * step_re;
            rot_re = next_re;
        }
        power += 2.0 * (re * re + im * im);
    }
    return static_cast<float>(std::sqrt(power) / n);
}

// A frame's verdict from its features alone, worked out once.
enum Verdict : std::int8_t { kQuiet = 1, kSounding = 2, kSpeech = 3 };

Verdict frame_verdict(DetectorState& s, std::uint64_t frame) {
    const int slot = static_cast<int>(frame % 4);
    if (s.cached_frame[slot] != static_cast<std::int64_t>(frame)) {
        const BlockFeatures f = block_features(s, frame);
        s.cached_frame[slot] = static_cast<std::int64_t>(frame);
        // Only a block with changes of its own may join a speech neighbour: the context measures
        // reach 0.6 s beyond it, into the lines on either side of a music-only pause.
        s.cached_verdict[slot] = is_speech(f) ? kSpeech
                                 : f.active_hops >= kMinActiveHops && f.changing_hops >= kMinChangingHops
                                     ? kSounding
                                     : kQuiet;
    }
    return static_cast<Verdict>(s.cached_verdict[slot]);
}

}  // namespace

std::size_t state_bytes() {
    std::size_t fft_bytes = 0;
    kiss_fftr_alloc(kFft, 0, nullptr, &fft_bytes);  // only asks for the size
    return sizeof(DetectorState) + fft_bytes;
}

void detector_init(DetectorState& s) {
    std::memset(&s, 0, sizeof s);
    s.magic = kStateMagic;

    // Windowed-sinc low-pass at 3.4 kHz (Blackman), unity gain at 0 Hz.
    const double cutoff = 3400.0 / kSampleRate;
    const int mid = kFirTaps / 2;
    double sum = 0.0;
    for (int k = 0; k < kFirTaps; ++k) {
        const int t = k - mid;
        const double sinc = t == 0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * t) / (M_PI * t);
        const double x = 2.0 * M_PI * k / (kFirTaps - 1);
        const double blackman = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        s.fir[k] = static_cast<float>(sinc * blackman);
        sum += s.fir[k];
    }
    for (float& tap : s.fir) tap = static_cast<float>(tap / sum);

    for (int n = 0; n < kWindow; ++n)
        s.window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * (n + 0.5) / kWindow));
    for (int lag = 0; lag <= kMaxLag; ++lag) {
        double r = 0.0;
        for (int n = 0; n + lag < kWindow; ++n) r += double(s.window[n]) * s.window[n + lag];
        s.window_autocorr[lag] = static_cast<float>(r);
    }
    const float r0 = s.window_autocorr[0];
    for (float& r : s.window_autocorr) r /= r0;

    std::size_t fft_bytes = state_bytes() - sizeof s;
    s.fft = kiss_fftr_alloc(kFft, 0, reinterpret_cast<unsigned char*>(&s) + sizeof s, &fft_bytes);
    for (std::int64_t& frame : s.cached_frame) frame = -1;
}

int detector_process(DetectorState& s, const float* samples) {
    constexpr int kHistory = kFirTaps - 1;
    std::memcpy(s.input + kHistory, samples, sizeof(float) * kFrameSize);
    float decimated[kHop];
    for (int hop = 0; hop < kHopsPerFrame; ++hop) {
        for (int i = 0; i < kHop; ++i) {
            const float* x = s.input + (hop * kHop + i) * kDecimation;
            // Eight running sums instead of one: the compiler may not reorder float additions
            // itself, and one chain of 127 dependent adds per sample made this the detector's
            // slowest loop.
            float acc[8] = {};
            int k = 0;
            for (; k + 8 <= kFirTaps; k += 8)
                for (int j = 0; j < 8; ++j) acc[j] += s.fir[k + j] * x[k + j];
            float tail = 0.0f;
            for (; k < kFirTaps; ++k) tail += s.fir[k] * x[k];
            decimated[i] =
                ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7])) + tail;
        }
        std::memmove(s.analysis, s.analysis + kHop, sizeof(float) * (kWindow - kHop));
        std::memcpy(s.analysis + kWindow - kHop, decimated, sizeof decimated);
        analyse_hop(s);
        ++s.hops_done;
    }
    std::memmove(s.input, s.input + kFrameSize, sizeof(float) * kHistory);
    ++s.frames_done;
    if (s.frames_done <= static_cast<std::uint32_t>(kLatencyFrames)) return -1;
    const std::uint64_t frame = s.frames_done - 1 - kLatencyFrames;
    const Verdict verdict = frame_verdict(s, frame);
    if (verdict != kSounding) return verdict == kSpeech ? 1 : 0;
    // The first and last words of a sentence share their block with silence and carry too few
    // syllables for the rhythm measures; a sounding block next to a speech block belongs to it.
    if (frame > 0 && frame_verdict(s, frame - 1) == kSpeech) return 1;
    return frame_verdict(s, frame + 1) == kSpeech ? 1 : 0;
}

BlockFeatures block_features(const DetectorState& s, std::uint64_t frame) {
    const std::uint64_t oldest = s.hops_done > kRingHops ? s.hops_done - kRingHops : 0;
    const std::uint64_t b0 = frame * kHopsPerFrame + kHopOffset;
    const std::uint64_t b1 = std::min<std::uint64_t>(b0 + kHopsPerFrame, s.hops_done);
    const std::uint64_t c0 = std::max<std::uint64_t>(oldest, b0 > kContextHops ? b0 - kContextHops : 0);
    const std::uint64_t c1 = std::min<std::uint64_t>(s.hops_done, b1 + kContextHops);
    const std::uint64_t f0 = std::max<std::uint64_t>(oldest, b0 > kFloorHops ? b0 - kFloorHops : 0);
    const std::uint64_t f1 = std::min<std::uint64_t>(s.hops_done, b1 + kFloorHops);

    // Noise floor: the quietest 30 ms (power mean of three hops) within 1.6 s either side.
    float floor_db = 0.0f;
    for (std::uint64_t h = f0; h + 2 < f1; ++h) {
        double p = 0.0;
        for (std::uint64_t i = h; i < h + 3; ++i) p += hop_at(s, i).speech_power;
        floor_db = std::min(floor_db, to_db(p / 3.0));
    }
    float peak_db = kSilenceDb;
    for (std::uint64_t h = c0; h < c1; ++h) peak_db = std::max(peak_db, hop_at(s, h).speech_db);
    const float active_db =
        std::max({floor_db + kActiveOverFloorDb, peak_db - kActiveBelowPeakDb, kAbsoluteFloorDb});

    BlockFeatures f{};
    for (std::uint64_t h = b0; h < b1; ++h)
        if (hop_at(s, h).speech_db >= active_db) ++f.active_hops;

    int active = 0, voiced = 0, run = 0;
    bool run_started_inside = false;
    for (std::uint64_t h = c0; h < c1; ++h) {
        const HopFeatures& hop = hop_at(s, h);
        const bool is_active = hop.speech_db >= active_db;
        const bool is_voiced = is_active && hop.voicing >= kVoicedThreshold;
        active += is_active;
        voiced += is_voiced;
        if (is_voiced) {
            if (run == 0) run_started_inside = h > c0;
            if (++run == kMinVoicedRun && run_started_inside) ++f.voiced_onsets;
        } else {
            run = 0;
        }
    }
    f.voiced_share = active > 0 ? float(voiced) / active : 0.0f;
    f.active_share = c1 > c0 ? float(active) / float(c1 - c0) : 0.0f;

    // Pitch steadiness on the loud hops only: under a music bed those are the voice's, while the
    // quieter hops between words carry the music's own steady pitch.
    int pairs = 0, steady = 0;
    for (std::uint64_t h = c0 + 1; h < c1; ++h) {
        const HopFeatures& before = hop_at(s, h - 1);
        const HopFeatures& now = hop_at(s, h);
        if (std::min(before.speech_db, now.speech_db) < peak_db - kLoudBelowPeakDb ||
            std::min(before.voicing, now.voicing) < kVoicedThreshold)
            continue;
        ++pairs;
        steady += std::fabs(now.pitch_lag - before.pitch_lag) < kSteadyPitch * now.pitch_lag;
    }
    f.steady_pitch_share = pairs > 0 ? float(steady) / pairs : 0.0f;

    float modulation = 0.0f;
    for (int b = 0; b < kBands; ++b) modulation += band_modulation(s, b, c0, c1);
    f.modulation_db = modulation / kBands;

    // The frame's own evidence: hops where some band rises or falls by several dB within one
    // hop. Syllables do that many times a frame; a held chord, or a pause in dialogue over one,
    // only at its strike or change. Falls into silence do not count (the hop must still sound),
    // so music cut off at the end of a clip is no jump.
    for (std::uint64_t h = std::max(b0, oldest + 1); h < b1; ++h) {
        const HopFeatures& now = hop_at(s, h);
        if (now.speech_db < active_db) continue;
        const HopFeatures& before = hop_at(s, h - 1);
        const float low = peak_db - kEnvelopeRangeDb;
        for (int b = 0; b < kBands; ++b) {
            if (std::fabs(std::max(now.band_db[b], low) - std::max(before.band_db[b], low)) >= kJumpDb) {
                ++f.changing_hops;
                break;
            }
        }
    }
    return f;
}

bool is_speech(const BlockFeatures& f) {
    const bool short_line = f.active_share <= kShortLineActiveShare;
    const bool rhythm = f.modulation_db >= (short_line ? kShortLineMinModulationDb : kMinModulationDb) &&
                        f.voiced_onsets >= (short_line ? kShortLineMinVoicedOnsets : kMinVoicedOnsets);
    const bool struck_notes =
        f.steady_pitch_share >= kMaxSteadyPitchShare ||
        (f.steady_pitch_share >= kMaxSteadyPitchShareAllVoiced && f.voiced_share >= kAllVoicedShare);
    return f.active_hops >= kMinActiveHops && f.changing_hops >= kMinChangingHops && rhythm &&
           f.voiced_share >= kMinVoicedShare && !struck_notes;
}

}  // namespace di_standin
