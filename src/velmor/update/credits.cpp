// The credits list. Licences as the libraries' own copyright files state them.
#include "velmor/update/credits.h"

namespace velmor {

// Holds a fixed table of components, built on the first call and handed out by reference, and
// finds the entry that a shared library's file name belongs to. The lookup walks this same table
// from the top, so the order of the entries sets which one wins if two prefixes fit. The pointers
// it gives lead into the static table, so callers must not delete them.
const std::vector<Component>& open_source_components() {
    static const std::vector<Component> components = {
        {"KissFFT", "https://github.com/mborgerding/kissfft", "Signal processing", "BSD 3-Clause", {}},
        {"libsndfile",
         "https://libsndfile.github.io/libsndfile/",
         "Audio file I/O",
         "LGPL 2.1 or later",
         {"libsndfile"}},
        {"Qt", "https://www.qt.io/", "Interface and waveform graphs", "LGPL 3.0", {"libQt6"}},
        {"cairo", "https://www.cairographics.org/", "PDF generation", "LGPL 2.1 or MPL 1.1", {"libcairo"}},
        {"Pango", "https://pango.gnome.org/", "PDF text layout", "LGPL 2.1 or later", {"libpango"}},
        {"GLib (GObject)",
         "https://docs.gtk.org/gobject/",
         "Object system under Pango",
         "LGPL 2.1 or later",
         {"libgobject-2.0", "libglib-2.0"}},
        {"qpdf", "https://qpdf.sourceforge.io/", "PDF structure repair", "Apache 2.0", {"libqpdf"}},
        {"zlib", "https://zlib.net/", "Compressing the report's graphs", "zlib", {"libz.so"}},
        {"gRPC",
         "https://grpc.io/",
         "Pro Tools gRPC transport",
         "Apache 2.0",
         {"libgrpc", "libgpr", "libaddress_sorting", "libupb"}},
        {"protobuf", "https://protobuf.dev/", "PTSL protocol buffers", "BSD 3-Clause", {"libprotobuf"}},
        {"Abseil", "https://abseil.io/", "Support library of gRPC and protobuf", "Apache 2.0", {"libabsl_"}},
        {"xxHash", "https://xxhash.com/", "Checking copied files", "BSD 2-Clause", {"libxxhash"}},
        {"nlohmann/json", "https://github.com/nlohmann/json", "Settings files and PTSL bodies", "MIT", {}},
        {"FFmpeg",
         "https://ffmpeg.org/",
         "Loudness measurement (a separate program, run, not linked)",
         "LGPL 2.1 or later",
         {}},
        {"eSpeak NG",
         "https://github.com/espeak-ng/espeak-ng",
         "Speech in the demo session only (a separate program, not linked)",
         "GPL 3.0 or later",
         {}},
    };
    return components;
}

// Only the beginning of the name is compared, so version endings do not matter: "libcairo.so.2"
// starts with "libcairo" and gives the cairo entry. A name with a folder in front finds nothing,
// because the match starts at position 0. Keep prefixes narrow and never empty: "libz.so" leaves
// "libzstd.so.1" alone where "libz" would claim it, and an empty prefix would match every name.
const Component* component_of_library(const std::string& file_name) {
    for (const Component& c : open_source_components())
        for (const std::string& prefix : c.libraries)
            if (file_name.compare(0, prefix.size(), prefix) == 0) return &c;
    return nullptr;
}

}  // namespace velmor
