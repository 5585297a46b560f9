// The stand-in's speech detector: one 400 ms frame of 48 kHz mono audio in, one speech / not-
// speech decision out for an earlier frame. Plain voice-activity detectors only separate sound
// from silence; this one looks for what sets speech apart from steady noise and music:
//
//  - syllable rhythm: the log energies of four bands between 250 Hz and 4 kHz rise and fall at
//    2.5–8 Hz (about four syllables a second) by several dB; noise and held chords stay level;
//  - voicing that comes and goes: voiced stretches (a clear pitch period between 75 and 400 Hz)
//    start and stop several times a second as vowels alternate with consonants and pauses, while
//    noise is never voiced and a held chord is voiced all the time;
//  - a pitch that glides: struck or plucked notes keep one pitch for the length of the note, a
//    voice hardly ever holds its pitch from one 20 ms hop to the next;
//  - the block itself must carry sound well above the local noise floor, so pauses between
//    sentences are not speech even when speech surrounds them, and its own band energies must
//    jump from hop to hop, so the music-only pause between two lines over a music bed is not
//    speech either (the rhythm measures above look 0.6 s beyond the block, into the lines).
//
// Each frame is low-passed and decimated to 8 kHz and analysed in 20 ms hops (40 ms Hann window,
// 512-point FFT: band energies, and the normalised autocorrelation for voicing and pitch). A
// frame's decision looks 0.6 s to either side of it, which the library's 2.048 s latency allows:
// the decision for frame j is returned by the call that consumes frame j + 6. A sounding frame
// with jumps of its own next to a speech frame is speech too (the first and last words of a
// sentence). A line of a single word, with quiet around it, needs less rhythm. About 2400 times
// real time on one core.
//
// Everything, the tables included, lives in the memory the host allocated: the DetectorState,
// followed by KissFFT's tables and scratch for the real transform. Nothing is global, so any
// number of instances run at once on different threads.
#pragma once

#include <kiss_fftr.h>

#include <cstddef>
#include <cstdint>

namespace di_standin {

inline constexpr unsigned kSampleRate = 48000;  // Hz, the only rate served
inline constexpr unsigned kFrameSize = 19200;   // samples: 400 ms at 48 kHz
inline constexpr int kDecimation = 6;           // 48 kHz -> 8 kHz: speech below 4 kHz is enough
inline constexpr int kRate = 8000;              // analysis rate, Hz
inline constexpr int kHopMs = 20;
inline constexpr int kHop = kRate / 1000 * kHopMs;
inline constexpr int kHopsPerFrame = 400 / kHopMs;
inline constexpr int kWindow = 320;                // 40 ms analysis window
inline constexpr int kFft = 512;                   // >= window + longest lag, for a linear autocorrelation
inline constexpr int kFirTaps = 127;               // decimation low-pass
inline constexpr int kLatencyFrames = 6;           // 6 x 400 ms = 2.4 s >= 2.048 s
inline constexpr int kContextHops = 600 / kHopMs;  // 0.6 s either side of the decided frame
inline constexpr int kFloorHops = 1600 / kHopMs;   // 1.6 s either side for the noise-floor estimate
// The decision for frame j also asks about frames j - 1 and j + 1; the ring must still hold the
// floor range of frame j - 1 when frame j + 6 has been consumed.
inline constexpr int kRingHops = kFloorHops + 8 * kHopsPerFrame + 8;
inline constexpr int kBands = 4;
inline constexpr int kMinLag = 20;   // 400 Hz at 8 kHz
inline constexpr int kMaxLag = 107;  // 75 Hz at 8 kHz

struct HopFeatures {
    float band_db[kBands];  // 250-500, 500-1000, 1000-2000, 2000-4000 Hz, dB re full-scale mean square
    float speech_db;        // 300-4000 Hz, same scale
    float speech_power;     // the same as a mean square
    float voicing;          // peak normalised autocorrelation at a clear pitch period, else 0
    float pitch_lag;        // that period in 8 kHz samples, refined between lags; 0 when unvoiced
};

struct DetectorState {
    std::uint32_t magic;
    std::uint32_t frames_done;
    std::uint64_t hops_done;
    float fir[kFirTaps];
    float window[kWindow];
    float window_autocorr[kMaxLag + 1];      // of the Hann window, normalised to 1 at lag 0
    float input[kFirTaps - 1 + kFrameSize];  // FIR history followed by the current frame
    float analysis[kWindow];                 // last 40 ms at 8 kHz
    float fft_in[kFft];                      // the windowed hop, then its power spectrum
    kiss_fft_cpx fft_out[kFft / 2 + 1];
    kiss_fftr_cfg fft;            // the real transform, in the memory right after this struct
    HopFeatures hops[kRingHops];  // ring indexed by hop number modulo kRingHops
    // Frame decisions already made (a frame is asked about three times: as its own, its
    // neighbour's and its other neighbour's), by frame number modulo 4.
    std::int64_t cached_frame[4];
    std::int8_t cached_verdict[4];
};

inline constexpr std::uint32_t kStateMagic = 0x44495354;  // "DIST"

// What the decision for one frame rests on; exposed so tuning tools can print it.
struct BlockFeatures {
    int active_hops;      // hops of the frame well above the local noise floor
    float modulation_db;  // RMS of the 2.5-8 Hz band-energy modulation, averaged over bands
    int voiced_onsets;    // voiced stretches (>= 30 ms) starting within the context
    float voiced_share;   // voiced hops among the context's active hops
    float active_share;   // active hops among all the context's hops
    int changing_hops;    // sounding hops of the frame where a band's energy jumped by >= 5 dB
    // Among neighbouring voiced hops of the context's loud part (within 10 dB of its peak), the
    // share whose pitch period stays within 0.5 %: a struck or held note keeps its pitch, a voice
    // glides.
    float steady_pitch_share;
};

// Bytes of memory one instance needs: the DetectorState and the transform's tables after it.
std::size_t state_bytes();

// Prepares an instance in memory of state_bytes() (or more) that starts with `s`.
void detector_init(DetectorState& s);

// Consumes one frame of kFrameSize samples; returns -1 while no decision is due, else 0 / 1 for
// the oldest undecided frame.
int detector_process(DetectorState& s, const float* samples);

// The features of frame `frame` from the hops the state still holds. They depend only on the
// audio, not on when they are asked, as long as the hops 1.6 s either side of the frame have
// been analysed or are still held.
BlockFeatures block_features(const DetectorState& s, std::uint64_t frame);

// Whether the features alone show speech, before the neighbour rule of detector_process.
bool is_speech(const BlockFeatures& f);

}  // namespace di_standin
