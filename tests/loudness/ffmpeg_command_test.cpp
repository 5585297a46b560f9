// The ffmpeg command lines: one file, the join graph with its layout, and the amerge fallback.
#include "velmor/loudness/ffmpeg_command.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Builds the paths in the order the suffixes are given. That order matters: a path's position
// becomes its input number in the filter graph.
std::vector<std::string> files(std::initializer_list<const char*> suffixes,
                               const char* pattern = "/m/X.%1.wav") {
    std::vector<std::string> out;
    for (const char* s : suffixes)
        out.push_back(QString::fromLatin1(pattern).arg(QLatin1String(s)).toStdString());
    return out;
}

TEST(FfmpegCommand, OneFile) {
    // A single file needs no graph, so the filter is attached with -filter:a and nothing is
    // mapped. The null output discards the audio, as only the filter's log is wanted. The path
    // with a space stays one list element and takes no quotes.
    const QStringList expected{"-hide_banner", "-nostats",  "-i",
                               "/m/Mix 1.wav", "-filter:a", "ebur128",
                               "-f",           "null",      "-"};
    EXPECT_EQ(ffmpeg_arguments({"/m/Mix 1.wav"}), expected);
}

TEST(FfmpegCommand, Graphs) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        const char* graph;
    };
    // The set of suffixes picks the layout. Ls and Rs give 5.1(side), Lrs and Rrs give 5.1 with
    // back channels, and 7.1 has both pairs with Lss and Rss at the sides. In a map entry, 3.0-SL
    // sends channel 0 of input 3 to side left. The graph falls back to amerge, which names no
    // channels, when a suffix is absent or unknown (the match is case-sensitive), when the set
    // fits no layout, or when two files claim one channel, as Lss and Ls both do.
    const Case cases[] = {
        {"stereo", files({"L", "R"}),
         "[0:a][1:a]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[merged];[merged]ebur128["
         "out]"},
        {"5.1 side", files({"C", "L", "LFE", "Ls", "R", "Rs"}),
         "[0:a][1:a][2:a][3:a][4:a][5:a]join=inputs=6:channel_layout=5.1(side):"
         "map=0.0-FC|1.0-FL|2.0-LFE|3.0-SL|4.0-FR|5.0-SR[merged];[merged]ebur128[out]"},
        {"5.1 back", files({"C", "L", "LFE", "Lrs", "R", "Rrs"}),
         "[0:a][1:a][2:a][3:a][4:a][5:a]join=inputs=6:channel_layout=5.1:"
         "map=0.0-FC|1.0-FL|2.0-LFE|3.0-BL|4.0-FR|5.0-BR[merged];[merged]ebur128[out]"},
        {"7.1", files({"C", "L", "LFE", "Lrs", "Lss", "R", "Rrs", "Rss"}),
         "[0:a][1:a][2:a][3:a][4:a][5:a][6:a][7:a]join=inputs=8:channel_layout=7.1:"
         "map=0.0-FC|1.0-FL|2.0-LFE|3.0-BL|4.0-SL|5.0-FR|6.0-BR|7.0-SR[merged];[merged]ebur128["
         "out]"},
        {"3.0", files({"C", "L", "R"}),
         "[0:a][1:a][2:a]join=inputs=3:channel_layout=3.0:map=0.0-FC|1.0-FL|2.0-FR[merged];"
         "[merged]ebur128[out]"},
        {"LFE1 counts as LFE", files({"C", "L", "LFE1", "R"}),
         "[0:a][1:a][2:a][3:a]join=inputs=4:channel_layout=3.1:map=0.0-FC|1.0-FL|2.0-LFE|3.0-FR[merged];"
         "[merged]ebur128[out]"},
        {"underscore suffixes merge", files({"L", "R"}, "/m/X_%1.wav"),
         "[0:a][1:a]amerge=inputs=2[merged];[merged]ebur128[out]"},
        {".Lfe is not mapped", files({"C", "L", "Lfe", "Ls", "R", "Rs"}),
         "[0:a][1:a][2:a][3:a][4:a][5:a]amerge=inputs=6[merged];[merged]ebur128[out]"},
        {"L R Ls has no layout", files({"L", "Ls", "R"}),
         "[0:a][1:a][2:a]amerge=inputs=3[merged];[merged]ebur128[out]"},
        {"same channel twice has no layout", files({"L", "Lss", "Ls"}),
         "[0:a][1:a][2:a]amerge=inputs=3[merged];[merged]ebur128[out]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ffmpeg_filter_graph(c.paths).toStdString(), c.graph);
    }
}

TEST(FfmpegCommand, SeveralFilesArguments) {
    // The inputs come before the graph because [0:a] and [1:a] refer to them by position. The
    // graph's output is labelled [out], and -map has to name the same label for it to reach the
    // null output.
    const QStringList expected{"-hide_banner",
                               "-nostats",
                               "-i",
                               "/m/X.L.wav",
                               "-i",
                               "/m/X.R.wav",
                               "-filter_complex",
                               "[0:a][1:a]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[merged];"
                               "[merged]ebur128[out]",
                               "-map",
                               "[out]",
                               "-f",
                               "null",
                               "-"};
    EXPECT_EQ(ffmpeg_arguments(files({"L", "R"})), expected);
}

TEST(FfmpegCommand, RoleSuffix) {
    struct Case {
        const char* path;
        const char* suffix;
    };
    // The suffix is the text between the last two dots of the file name: "Take.1.L.aif" gives "L",
    // not "1". Dots in directory names do not count, so "/a.b/X.wav" has none, while "/a/.L.wav"
    // still gives "L" with nothing before its first dot. An empty result means the file names no
    // channel, as with the underscore names that end up in amerge.
    const Case cases[] = {{"/a/X.Ls.wav", "Ls"}, {"/a/X_L.wav", ""}, {"/a/Take.1.L.aif", "L"},
                          {"/a/noext", ""},      {"/a.b/X.wav", ""}, {"/a/.L.wav", "L"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ffmpeg_role_suffix(c.path), c.suffix);
    }
}

}  // namespace
}  // namespace velmor
