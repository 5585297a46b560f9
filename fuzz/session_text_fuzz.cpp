// Fuzzes the session text readers: any bytes must give a clip table or a velmor::Error from the
// parser, and a header record from the header reader, never a crash or another exception.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "common/error.h"
#include "velmor/naming/edl_header.h"
#include "velmor/naming/edl_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const velmor::ClipData clip_data = velmor::parse_edl_text(text, "fuzz.txt");
        // Track names are unique however often a block repeats.
        std::set<std::string_view> tracks;
        for (const velmor::TrackClips& track : clip_data)
            if (!tracks.insert(track.track).second) __builtin_trap();
    } catch (const velmor::Error&) {
    }
    (void)velmor::_parse_edl_header_text(text);
    return 0;
}
