// Loading the speech-detection library: without it every measurement that needs detection is
// refused with "libdi.dylib not found" while everything else still works; with it, eight threads
// arriving together load it exactly once and it stays loaded. The tests run in this order in one
// process (a loaded library stays loaded), and each in its own process under ctest.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <barrier>
#include <cmath>
#include <thread>

#include "di_loudness/dialog_gated.h"
#include "temp_env.h"
#include "test_audio.h"

namespace velmor {
namespace {

TEST(LibdiLoad, MissingLibraryGivesNotFoundAndNothingElseBreaks) {
    QTemporaryDir empty;
    const test::ScopedEnv resources("VELMOR_RESOURCES", empty.path().toUtf8());
    const std::vector<float> tone = test::sine(48000, 1000.0, 0.5);
    const std::vector<DialogChannel> stereo = {{"L", tone, 48000}, {"R", tone, 48000}};
    try {
        measure_dialog_gated_lufs({}, stereo);
        FAIL() << "detection without the library must be refused";
    } catch (const LibdiNotFound& e) {
        EXPECT_EQ(std::string(e.what()),
                  "libdi.dylib not found at " + QDir(empty.path()).filePath("libdi.dylib").toStdString());
        EXPECT_STREQ(LIBDI_NOT_FOUND_INFO, "libdi.dylib not found");
        EXPECT_EQ(dialog_info_for_failure(e), "libdi.dylib not found");
    }
    EXPECT_THROW(DialogGatedMeter({"C"}, 48000), LibdiNotFound);
    EXPECT_EQ(_libdi_load_count(), 0u);

    // Outcomes that need no detection come out as usual.
    struct Case {
        std::vector<DialogChannel> channels;
        const char* description;
    } cases[] = {
        {{{"L", tone, 44100}}, "Sample rate 44100 Hz not supported (need 48 kHz)"},
        {{}, "No audio channels found"},
        {{{"LFE", tone, 48000}, {"Ls", tone, 48000}}, "No dialogue channels identified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const DialogGatedResult got = measure_dialog_gated_lufs({}, c.channels);
        EXPECT_TRUE(std::isnan(got.lufs));
        EXPECT_EQ(got.description, c.description);
    }
}

TEST(LibdiLoad, RacingThreadsLoadItOnceAndKeepIt) {
    QTemporaryDir resources_dir;
    const QString copy = QDir(resources_dir.path()).filePath("libdi.dylib");
    ASSERT_TRUE(QFile::copy(DEV_RESOURCES "/libdi.dylib", copy));
    const test::ScopedEnv resources("VELMOR_RESOURCES", resources_dir.path().toUtf8());

    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<const LibDi*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = &_get_lib();
        });
    for (auto& thread : threads) thread.join();
    for (const LibDi* lib : seen) EXPECT_EQ(lib, seen[0]);
    EXPECT_EQ(_libdi_load_count(), 1u);

    // Kept for the rest of the process: the file is no longer needed.
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_EQ(&_get_lib(), seen[0]);
    EXPECT_NO_THROW(DI());
    EXPECT_EQ(_libdi_load_count(), 1u);
}

}  // namespace
}  // namespace velmor
