// A scripted test double of the speech-detection library, built as its own "libdi.dylib" in a
// test resource folder. It keeps the real contract (state in the host's memory, 48 kHz, 19200-
// sample frames, decisions in frame order after a latency) but decides in a way a test controls:
//
//  - by default a frame is speech when its mean square is above 1e-6 (so a tone is speech and
//    silence is not);
//  - VELMOR_TEST_DI_SCRIPT="1001..." gives the decisions in order instead ('1' speech; frames
//    past its end are not speech);
//  - VELMOR_TEST_DI_LATENCY=k delivers decisions k frames late (default 6, as the real library:
//    2.048 s rounded up to whole frames);
//  - VELMOR_TEST_DI_INIT=fail makes di_init refuse.
// The environment is read by di_init, so each instance keeps the script it started with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kFrame = 19200;
constexpr std::uint32_t kMagic = 0x53435254;
constexpr int kMaxLatency = 32;

struct State {
    std::uint32_t magic;
    std::uint32_t latency;
    std::uint64_t frames;
    char script[512];
    std::uint32_t script_length;
    std::int8_t pending[kMaxLatency + 1];  // decisions by frame number modulo kMaxLatency + 1
};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::size_t di_query_mem_size(unsigned rate,
                                                                                unsigned frame) {
    return rate == kRate && frame == kFrame ? sizeof(State) : 0;
}

extern "C" __attribute__((visibility("default"))) int di_init(void* mem, std::size_t size, unsigned rate,
                                                              unsigned frame) {
    if (rate != kRate || frame != kFrame || mem == nullptr || size < sizeof(State)) return -1;
    const char* fail = std::getenv("VELMOR_TEST_DI_INIT");
    if (fail != nullptr && std::strcmp(fail, "fail") == 0) return -3;
    State* s = static_cast<State*>(mem);
    std::memset(s, 0, sizeof *s);
    s->magic = kMagic;
    s->latency = 6;
    if (const char* latency = std::getenv("VELMOR_TEST_DI_LATENCY")) {
        const int k = std::atoi(latency);
        if (k >= 0 && k <= kMaxLatency) s->latency = static_cast<std::uint32_t>(k);
    }
    if (const char* script = std::getenv("VELMOR_TEST_DI_SCRIPT")) {
        std::strncpy(s->script, script, sizeof s->script - 1);
        s->script_length = static_cast<std::uint32_t>(std::strlen(s->script));
        if (s->script_length == 0) s->script_length = 1;  // an empty script: nothing is speech
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int di_process(void* mem, const float* samples,
                                                                 unsigned count) {
    State* s = static_cast<State*>(mem);
    if (s == nullptr || s->magic != kMagic || samples == nullptr || count != kFrame) return -1;
    bool speech;
    if (s->script_length > 0) {
        speech = s->frames < s->script_length && s->script[s->frames] == '1';
    } else {
        double sum = 0.0;
        for (unsigned i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
        speech = sum / count > 1e-6;
    }
    s->pending[s->frames % (kMaxLatency + 1)] = speech ? 1 : 0;
    ++s->frames;
    if (s->frames <= s->latency) return -1;
    return s->pending[(s->frames - 1 - s->latency) % (kMaxLatency + 1)];
}
