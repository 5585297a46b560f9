// The stand-in speech-detection library as the program uses it: its exported contract (memory,
// init refusals, latency, one decision per frame, independent instances on threads), and its
// decisions on spoken sentences and one-word lines from espeak-ng, alone, over noise and over a
// bed of held chords, and on steady noise, held chords, plucked notes and drums.
//
// "Blocks that hold speech" are the 400 ms blocks of the clean speech whose RMS lies within 30 dB
// of the loudest block; the silent pauses between sentences are the other blocks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>

#include "di_loudness/dialog_gated.h"
#include "reference_dialog_gated.h"
#include "temp_env.h"
#include "test_audio.h"

namespace velmor {
namespace {

using test::kRate;

// Constructed during static initialization, before gtest runs a test, so the variable is set by
// the time the first DI looks for its library.
const test::ScopedEnv resources_env("VELMOR_RESOURCES", DEV_RESOURCES);

// 400 ms at 48 kHz: 0.4 x 48000 = 19200 samples, the one frame length that di_init accepts in
// these tests.
constexpr std::size_t kBlock = 19200;

std::vector<float> zeros(std::size_t n) { return std::vector<float>(n, 0.0f); }

// The library opened directly, to test its contract beneath the binding.
class Library {
public:
    // A failed open returns early and leaves the three pointers null, so loaded() is false and
    // dlerror() still has the loader's reason for the test to print. RTLD_NOW makes unresolved
    // symbols fail here and not at a later call; RTLD_LOCAL keeps the library's names out of the
    // global lookup.
    Library() {
        handle_ = dlopen(DEV_RESOURCES "/libdi.dylib", RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        query = reinterpret_cast<decltype(query)>(dlsym(handle_, "di_query_mem_size"));
        init = reinterpret_cast<decltype(init)>(dlsym(handle_, "di_init"));
        process = reinterpret_cast<decltype(process)>(dlsym(handle_, "di_process"));
    }
    // The function pointers lead into unmapped code once the library is closed, so a Library has
    // to outlive each call made through it.
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    bool loaded() const { return handle_ && query && init && process; }

    // dlsym returns an untyped address and the casts check nothing, so these signatures must match
    // the exported C functions by hand. A mismatch would still compile and load.
    std::size_t (*query)(unsigned, unsigned) = nullptr;
    int (*init)(void*, std::size_t, unsigned, unsigned) = nullptr;
    int (*process)(void*, const float*, unsigned) = nullptr;

private:
    void* handle_ = nullptr;
};

// Allocating in units of max_align_t gives the library a block aligned for any scalar type. The +
// 1 covers the remainder of the division: with 16-byte units, 100 bytes take 100 / 16 + 1 = 7
// units, or 112 bytes. The trailing () zeroes them.
std::unique_ptr<std::max_align_t[]> zeroed(std::size_t bytes) {
    return std::unique_ptr<std::max_align_t[]>(new std::max_align_t[bytes / sizeof(std::max_align_t) + 1]());
}

TEST(DiStandinContract, InitRefusesWhatItCannotServe) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const std::size_t size = lib.query(48000, 19200);
    ASSERT_GT(size, 0u);
    // For an unsupported rate the size query itself refuses, by answering 0, so a caller can find
    // out before it allocates.
    EXPECT_EQ(lib.query(44100, 19200), 0u);
    auto mem = zeroed(size);
    // Each row departs from the accepted call in one argument, so a failure points at that
    // argument's check. The size - 1 row pins the queried size as the true minimum, not a hint.
    struct Case {
        const char* name;
        void* mem;
        std::size_t size;
        unsigned rate, frame;
    } refusals[] = {
        {"rate 44100", mem.get(), size, 44100, 19200},
        {"frame 4800", mem.get(), size, 48000, 4800},
        {"too little memory", mem.get(), size - 1, 48000, 19200},
        {"no memory", nullptr, size, 48000, 19200},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(lib.init(c.mem, c.size, c.rate, c.frame), 0);
    }
    // The same memory is used after four refusals, which shows that a refused init does not spoil
    // it for a correct one.
    EXPECT_EQ(lib.init(mem.get(), size, 48000, 19200), 0);
}

TEST(DiStandinContract, DecisionsStartAfterTheLatencyOnePerFrameInOrder) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    const std::size_t size = lib.query(48000, 19200);
    auto mem = zeroed(size);
    ASSERT_EQ(lib.init(mem.get(), size, 48000, 19200), 0);
    const std::vector<float> noise = test::pink_noise(kBlock, 0.1, 5);
    // A call with the wrong count is no frame: it changes nothing.
    EXPECT_EQ(lib.process(mem.get(), noise.data(), 1000), -1);
    // 2.048 s is 5.12 frames: the first decision comes with the seventh frame.
    for (int frame = 0; frame < 6; ++frame)
        EXPECT_EQ(lib.process(mem.get(), noise.data(), 19200), -1) << frame;
    // From the seventh call on, each call must hand out a decision. Which one is left open here,
    // since this test is about timing and not about how noise is judged.
    for (int frame = 6; frame < 20; ++frame) {
        const int code = lib.process(mem.get(), noise.data(), 19200);
        EXPECT_TRUE(code == 0 || code == 1) << frame << ": " << code;
    }
    // Memory that di_init never prepared gives no decisions.
    auto blank = zeroed(size);
    // The block has the right size and is zeroed just like the first one was, so the missing
    // di_init is the sole difference.
    EXPECT_EQ(lib.process(blank.get(), noise.data(), 19200), -1);
}

// Holds one track of eight spoken lines, built once for the suite because synthesis is slow
// compared with the checks. The tests share it through the static pointer and mix into copies; a
// test that changed *speech_ would alter the input of those after it.
class DiStandinSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new QTemporaryDir;
        struct Line {
            const char* text;
            const char* voice;
        } lines[] = {
            {"Could you hand me the script from the table over there?", "en-gb-x-gbclan"},
            {"Every evening the lighthouse keeper climbed the stairs.", "en-us+f4"},
            {"Seven silver spoons were missing from the drawer.", "en+m7"},
            {"Honestly, I don't think we should wait any longer.", "en-gb-x-gbcwmd"},
            {"Turn left at the bakery and follow the river north.", "en+f5"},
            {"The meeting has been moved to Thursday afternoon at three.", "en+klatt"},
            {"Mary was waiting near the window, watching the rain.", "en-gb-x-rp"},
            {"Whatever happens tonight, stay close to the car.", "en-us+croak"},
        };
        // Half a second of silence leads in. Each line is then followed by one second, 2.5 blocks,
        // so at least one whole block lies inside each pause wherever the line happens to end.
        speech_ = new std::vector<float>(zeros(kRate / 2));
        for (const Line& line : lines) {
            const std::vector<float> spoken = test::speak(line.text, line.voice, scratch_->path());
            speech_->insert(speech_->end(), spoken.begin(), spoken.end());
            const std::vector<float> pause = zeros(kRate);
            speech_->insert(speech_->end(), pause.begin(), pause.end());
        }
    }
    static void TearDownTestSuite() {
        delete speech_;
        delete scratch_;
    }

    // Blocks of the clean speech within 30 dB of its loudest block.
    static std::vector<bool> speech_blocks(const std::vector<float>& clean) {
        std::vector<double> rms;
        // The last block may be shorter than kBlock; its RMS is taken over the samples it really
        // has, so it is not diluted by padding.
        for (std::size_t begin = 0; begin < clean.size(); begin += kBlock)
            rms.push_back(test::rms_of(clean.data() + begin, std::min(kBlock, clean.size() - begin)));
        // The iterator is dereferenced unchecked, so `clean` must hold at least one sample.
        const double loudest = *std::max_element(rms.begin(), rms.end());
        std::vector<bool> holds;
        // r > 0 is tested first so that a silent block never reaches the logarithm, and a clip
        // that is silent throughout never divides 0 by 0. With a loudest block of 0.1 the limit is
        // 0.1 x 10^-1.5, about 0.0032: a block at 0.004 holds speech and one at 0.003 does not.
        for (double r : rms) holds.push_back(r > 0 && 20 * std::log10(r / loudest) > -30.0);
        return holds;
    }

    // Root mean square of the clean speech over the blocks that hold it: the level a bed is
    // set against.
    static double speech_level(const std::vector<float>& clean) {
        const std::vector<bool> holds = speech_blocks(clean);
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t b = 0; b < holds.size(); ++b) {
            if (!holds[b]) continue;
            const std::size_t begin = b * kBlock, n = std::min(kBlock, clean.size() - begin);
            // Squaring the RMS and multiplying by n restores the block's sum of squares, so a
            // short last block weighs by its length and not as a full one.
            sum += std::pow(test::rms_of(clean.data() + begin, n), 2) * double(n);
            count += n;
        }
        // With no speech block the sum is 0 and the count is taken as 1, which gives level 0
        // instead of 0 / 0.
        return std::sqrt(sum / double(std::max<std::size_t>(count, 1)));
    }

    struct Rates {
        double hit;    // % of speech blocks flagged
        double other;  // % of the other blocks flagged
    };
    // `audio` is `clean` with something mixed in; the clean speech says which blocks hold speech.
    static Rates rates(const std::vector<float>& audio, const std::vector<float>& clean) {
        // A new DI for each call, so no detector state passes from one mix to the next.
        const std::vector<bool> flags = DI().classify(audio);
        const std::vector<bool> truth = speech_blocks(clean);
        EXPECT_EQ(flags.size(), truth.size());
        int speech = 0, hit = 0, other = 0, flagged = 0;
        // EXPECT_EQ above reports a length mismatch but does not stop, so the loop is held to the
        // shorter vector.
        for (std::size_t b = 0; b < std::min(flags.size(), truth.size()); ++b) {
            (truth[b] ? speech : other) += 1;
            (truth[b] ? hit : flagged) += flags[b] ? 1 : 0;
        }
        // The guards avoid a division by zero. A clip without speech blocks then scores a hit rate
        // of 0 and fails the 90 % check instead of passing unseen. For example, 37 flagged of 40
        // speech blocks give 92.5.
        return {100.0 * hit / std::max(speech, 1), 100.0 * flagged / std::max(other, 1)};
    }

    static QTemporaryDir* scratch_;
    static std::vector<float>* speech_;
};

QTemporaryDir* DiStandinSpeech::scratch_ = nullptr;
std::vector<float>* DiStandinSpeech::speech_ = nullptr;

TEST_F(DiStandinSpeech, FlagsSpokenSentencesAloneAndOverLowNoise) {
    // Taken over the whole track, pauses included, so it lies below what speech_level() would give
    // and the beds are set against that lower figure.
    const double level = test::rms_of(speech_->data(), speech_->size());
    struct Case {
        const char* name;
        std::vector<float> bed;
    } cases[] = {
        {"clean", zeros(speech_->size())},
        {"pink noise 30 dB down", test::pink_noise(speech_->size(), level * std::pow(10, -30 / 20.0), 21)},
        {"white noise 20 dB down", test::white_noise(speech_->size(), level * std::pow(10, -20 / 20.0), 22)},
        {"pink noise 20 dB down", test::pink_noise(speech_->size(), level * std::pow(10, -20 / 20.0), 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mix(*speech_);
        for (std::size_t n = 0; n < mix.size(); ++n) mix[n] += c.bed[n];
        const Rates r = rates(mix, *speech_);
        // The rates are printed even when the checks pass, so a change in the detector shows as a
        // shrinking margin before it becomes a failure.
        std::cout << "[ measured ] speech " << c.name << ": " << r.hit << " % of speech blocks flagged, "
                  << r.other << " % of pause blocks flagged\n";
        EXPECT_GE(r.hit, 90.0);
        EXPECT_LE(r.other, 10.0);
    }
}

// Dialogue over a music bed: the pauses between lines hold only the held chords, and those
// blocks must stay out even though speech surrounds them.
TEST_F(DiStandinSpeech, MusicOnlyPausesBetweenLinesAreNotSpeech) {
    // The level comes from the speech blocks alone, so "10 dB down" is the distance between the
    // bed and the voice while somebody is speaking.
    const double level = speech_level(*speech_);
    struct Case {
        const char* name;
        test::ChordVoice voice;
        double seconds_per_chord;
        double below_db;  // bed RMS below the speech's
    } cases[] = {
        {"organ chords 10 dB down", test::ChordVoice::Organ, 3.0, 10.0},
        {"organ chords 15 dB down", test::ChordVoice::Organ, 3.0, 15.0},
        {"string chords 12 dB down", test::ChordVoice::Strings, 3.0, 12.0},
        {"piano chords 12 dB down", test::ChordVoice::Piano, 2.0, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> bed =
            test::tiled(test::sustained_chords(c.voice, c.seconds_per_chord, 0.5), speech_->size());
        // The level is set after tiling, so it holds for the bed as mixed and not for one pass of
        // the chords. 10 dB down scales the speech level by 0.316, 12 dB by 0.251 and 15 dB by
        // 0.178.
        test::set_rms(bed, level * std::pow(10, -c.below_db / 20.0));
        std::vector<float> mix(*speech_);
        for (std::size_t n = 0; n < mix.size(); ++n) mix[n] += bed[n];
        const Rates r = rates(mix, *speech_);
        std::cout << "[ measured ] speech over " << c.name << ": " << r.hit << " % of speech blocks flagged, "
                  << r.other << " % of music-only pause blocks flagged\n";
        // Both limits are needed: flagging everything would pass the first, flagging nothing the
        // second.
        EXPECT_GE(r.hit, 90.0);
        EXPECT_LE(r.other, 10.0);
    }
}

// A line of one word between long pauses carries a syllable or two: little rhythm, one voiced
// onset, yet it is dialogue.
TEST_F(DiStandinSpeech, OneWordLinesAreFlagged) {
    const struct {
        const char* text;
        const char* voice;
    } words[] = {{"Yes.", "en+m7"}, {"Wait!", "en-us+f4"}, {"Nobody.", "en-gb-x-rp"}, {"Thanks.", "en+f5"}};
    // Two seconds of silence come before the first word and three after each, so the words stand
    // isolated and the pauses far outnumber them. With so few speech blocks a single miss weighs
    // heavily: 7 of 8 is 87.5 % and already fails.
    std::vector<float> clean = zeros(2 * kRate);
    for (const auto& w : words) {
        const std::vector<float> spoken = test::speak(w.text, w.voice, scratch_->path());
        clean.insert(clean.end(), spoken.begin(), spoken.end());
        const std::vector<float> pause = zeros(3 * kRate);
        clean.insert(clean.end(), pause.begin(), pause.end());
    }
    // speech_level() matters more here than for whole sentences: the RMS of this mostly silent
    // track would be far below that of the words, and the noise would end up much quieter than 30
    // dB down.
    const std::vector<float> noise =
        test::pink_noise(clean.size(), speech_level(clean) * std::pow(10, -30 / 20.0), 51);
    struct Case {
        const char* name;
        bool noisy;
    } cases[] = {{"clean", false}, {"pink noise 30 dB down", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mix(clean);
        if (c.noisy)
            for (std::size_t n = 0; n < mix.size(); ++n) mix[n] += noise[n];
        const Rates r = rates(mix, clean);
        std::cout << "[ measured ] one-word lines " << c.name << ": " << r.hit
                  << " % of speech blocks flagged, " << r.other << " % of pause blocks flagged\n";
        EXPECT_GE(r.hit, 90.0);
        EXPECT_LE(r.other, 10.0);
    }
}

// Share of the blocks of `audio` flagged as speech, in %, printed with `name`.
double flagged_percent(const char* name, const std::vector<float>& audio) {
    // The audio must make at least one block, since the share of an empty result would be 0 / 0.
    const std::vector<bool> flags = DI().classify(audio);
    const double share = 100.0 * std::count(flags.begin(), flags.end(), true) / double(flags.size());
    std::cout << "[ measured ] " << name << ": " << share << " % of " << flags.size() << " blocks flagged\n";
    return share;
}

TEST(DiStandinNonSpeech, SteadyNoiseAndHeldChordsAreNotSpeech) {
    // The quiet noise is about 30 dB below the other noise, so the same limit is checked at a low
    // level too.
    struct Case {
        const char* name;
        std::vector<float> audio;
    } cases[] = {
        {"white noise", test::white_noise(15 * kRate, 0.1, 1)},
        {"pink noise", test::pink_noise(15 * kRate, 0.1, 2)},
        {"quiet pink noise", test::pink_noise(15 * kRate, 0.003, 3)},
        {"organ chords", test::sustained_chords(test::ChordVoice::Organ, 3.0, 0.5)},
        {"string chords with vibrato", test::sustained_chords(test::ChordVoice::Strings, 3.0, 0.5)},
        {"piano chords", test::sustained_chords(test::ChordVoice::Piano, 2.0, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fifteen seconds are 37.5 blocks, counted as 38. Three flagged blocks (7.9 %) still pass
        // and four (10.5 %) do not.
        EXPECT_LE(flagged_percent(c.name, c.audio), 10.0);
    }
}

// Notes struck in a rhythm modulate the bands at syllable rate and start voiced stretches
// several times a second, but there is no voice.
TEST(DiStandinNonSpeech, RhythmicMusicWithoutVoiceIsNotSpeech) {
    // The rates run from 2 to 8 notes a second and the drums from 120 to 140 bpm, so a detector
    // that goes by rhythm alone would fail at some of them. The last argument is a different seed
    // for each signal.
    struct Case {
        const char* name;
        std::vector<float> audio;
    } cases[] = {
        {"plucked notes 2 per second", test::plucked_notes(2.0, 15.0, 0.5, 61)},
        {"plucked notes 4 per second", test::plucked_notes(4.0, 15.0, 0.5, 62)},
        {"plucked notes 8 per second", test::plucked_notes(8.0, 15.0, 0.5, 63)},
        {"drum pattern 120 bpm", test::drum_pattern(120.0, 15.0, 0.5, 64)},
        {"drum pattern 140 bpm", test::drum_pattern(140.0, 15.0, 0.5, 65)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(flagged_percent(c.name, c.audio), 10.0);
    }
}

TEST_F(DiStandinSpeech, InstancesOnThreadsDecideAsTheyDoAlone) {
    const std::vector<float> pink = test::pink_noise(speech_->size(), 0.01, 31);
    std::vector<float> mix(*speech_);
    for (std::size_t n = 0; n < mix.size(); ++n) mix[n] += pink[n];
    // Each input appears twice, so two threads read the same samples at once and must agree, while
    // the two different inputs would show state leaking from one instance into another.
    const std::vector<std::vector<float>*> inputs = {speech_, &mix, speech_, &mix};
    std::vector<std::vector<bool>> alone;
    // The serial results are finished before any thread starts, so they are a baseline that
    // concurrency cannot touch.
    for (auto* in : inputs) alone.push_back(DI().classify(*in));
    // Declared after `mix` and so destroyed before it. A future from std::async waits in its
    // destructor, which keeps the samples alive until the threads are done.
    std::vector<std::future<std::vector<bool>>> together;
    // launch::async is needed: the default policy may put the work off until get(), and the calls
    // would then run one after another on this thread.
    for (auto* in : inputs)
        together.push_back(std::async(std::launch::async, [in] { return DI().classify(*in); }));
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(together[i].get(), alone[i]) << i;
}

TEST_F(DiStandinSpeech, StreamingMeterEqualsTheReferenceOnRealSpeech) {
    const std::vector<float> bed = test::pink_noise(speech_->size(), 0.005, 41);
    std::vector<float> other(*speech_);
    // Reversed speech has the same energy as the original but at other times, so the two channels
    // of the stereo case differ from block to block.
    std::reverse(other.begin(), other.end());
    struct Case {
        const char* name;
        std::vector<DialogChannel> channels;
    } cases[] = {
        {"dialogue on C of 5.1",
         {{"L", bed, kRate},
          {"R", bed, kRate},
          {"C", *speech_, kRate},
          {"LFE", bed, kRate},
          {"Ls", bed, kRate},
          {"Rs", bed, kRate}}},
        {"stereo", {{"L", *speech_, kRate}, {"R", other, kRate}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogGatedResult expected = test::reference_dialog_gated(c.channels);
        std::vector<std::string> roles;
        for (const auto& ch : c.channels) roles.push_back(ch.role);
        DialogGatedMeter meter(roles, kRate);
        const std::size_t chunk = 4096;  // a reader's block, unrelated to the 400 ms blocks
        // One length drives all the channels, so each channel's array must be as long as the
        // speech; the beds and the reversed copy are made that way.
        for (std::size_t begin = 0; begin < speech_->size(); begin += chunk) {
            std::vector<const float*> pointers;
            for (const auto& ch : c.channels) pointers.push_back(ch.samples.data() + begin);
            meter.add_frames(pointers.data(), std::min(chunk, speech_->size() - begin));
        }
        const DialogGatedResult got = meter.finish();
        std::cout << "[ measured ] " << c.name << ": " << got.lufs << " LUFS, " << got.description << "\n";
        // The text carries the channels, the block counts and the share, so comparing it exactly
        // checks the detection, while the tolerance below is there for rounding in the powers.
        EXPECT_EQ(got.description, expected.description);
        EXPECT_NEAR(got.lufs, expected.lufs, 1e-9);
        EXPECT_FALSE(std::isnan(got.lufs));
    }
}

}  // namespace
}  // namespace velmor
