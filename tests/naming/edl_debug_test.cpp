// The VELMOR_DEBUG_EDL switch: with "1" the parser prints the raw file and its decisions and
// logs header rows, row failures and the result; otherwise it prints and logs nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "diagnostics_log/diagnostics_log.h"
#include "session_text_fixtures.h"
#include "temp_env.h"
#include "velmor/naming/edl_parser.h"

namespace velmor {
namespace {

// Runs one small session text through the parser with the debug variable set to different values,
// and compares standard output and the log file. The rows are chosen so that each takes another
// path: a fade-in, a normal clip, a fade-out, a bad number and a row that is too short. Output is
// compared whole, so its order and wording are both fixed here.
const std::string kText =
    "TRACK NAME:\tDx\r\n"
    "CHANNEL\tEVENT\tCLIP NAME\tSTART TIME\tEND TIME\r\n"
    "1\t1\t(fade in)\t0\t10\r\n"
    "1\t2\tA\t10\t20\r\n"
    "1\t3\t(fade out)\t20\t30\r\n"
    "1\t4\tB\tx\t40\r\n"
    "1\t5\tC\r\n";

// The parse result is dropped on purpose, as only the printed text matters. GoogleTest allows one
// stdout capture at a time, so calls must not be nested.
std::string parse_capturing_stdout(const std::string& path) {
    testing::internal::CaptureStdout();
    parse_edl(path);
    return testing::internal::GetCapturedStdout();
}

TEST(EdlDebugSwitch, PrintsInputAndDecisionsAndLogsTheirSummary) {
    const test::TempSupportDir support;
    const test::ScopedEnv debug("VELMOR_DEBUG_EDL", "1");
    const test::TempTextFile file(kText);

    const std::string p = "[VELMOR_DEBUG_EDL] ";
    // Inside the raw strings \t and \r\n are literal backslash sequences, as the parser prints
    // them escaped; the plain "\n" pieces are the real line ends. The last row has 3 cells but the
    // end time is column 4, hence "need >4". Only clip A survives, which gives the count of 1.
    const std::string want =
        p + "=== raw file: " + file.path() + " (7 lines) ===\n" + p + R"("TRACK NAME:\tDx\r\n")" + "\n" + p +
        R"("CHANNEL\tEVENT\tCLIP NAME\tSTART TIME\tEND TIME\r\n")" + "\n" + p +
        R"("1\t1\t(fade in)\t0\t10\r\n")" + "\n" + p + R"("1\t2\tA\t10\t20\r\n")" + "\n" + p +
        R"("1\t3\t(fade out)\t20\t30\r\n")" + "\n" + p + R"("1\t4\tB\tx\t40\r\n")" + "\n" + p +
        R"("1\t5\tC\r\n")" + "\n" + p + "=== end raw file ===\n" + p +
        R"(header row: ["CHANNEL", "EVENT", "CLIP NAME", "START TIME", "END TIME"] -> resolved columns: {"name": 2, "start": 3, "end": 4})" +
        "\n" + p + R"(fade-in 0-10 under "Dx" -> pending start)" + "\n" + p +
        R"(fade-out 20-30 under "Dx" -> merged into previous clip)" + "\n" + p +
        R"(FAILED to parse clip line under "Dx": "1\t4\tB\tx\t40" -> ["1", "4", "B", "x", "40"] (not a whole number: "x"))" +
        "\n" + p + R"(SKIPPED (too few columns, need >4) under "Dx": "1\t5\tC" -> ["1", "5", "C"])" + "\n" +
        p + R"(=== parsed result: {"Dx": 1} ===)" + "\n";
    EXPECT_EQ(parse_capturing_stdout(file.path()), want);

    const QStringList entries = read_log_text().split('\n', Qt::SkipEmptyParts);
    // Fade decisions and the short row are printed but not logged, which leaves three entries. The
    // checks use endsWith because they do not fix what stands before the level.
    ASSERT_EQ(entries.size(), 3) << read_log_text().toStdString();
    EXPECT_TRUE(entries[0].endsWith(
        R"([INFO] EDL header row: ["CHANNEL", "EVENT", "CLIP NAME", "START TIME", "END TIME"] -> resolved columns: {"name": 2, "start": 3, "end": 4})"))
        << entries[0].toStdString();
    EXPECT_TRUE(entries[1].endsWith(
        R"([WARNING] EDL parse failure under "Dx": "1\t4\tB\tx\t40" (not a whole number: "x"))"))
        << entries[1].toStdString();
    EXPECT_TRUE(entries[2].endsWith(R"([INFO] EDL parsed result: {"Dx": 1})")) << entries[2].toStdString();
}

TEST(EdlDebugSwitch, AnyOtherValueIsSilent) {
    const test::TempTextFile file(kText);
    // The value " 1" shows that the comparison is exact and does not trim blanks.
    for (const char* value : {"", "0", "true", " 1"}) {
        SCOPED_TRACE(value);
        const test::TempSupportDir support;
        const test::ScopedEnv debug("VELMOR_DEBUG_EDL", value);
        EXPECT_EQ(parse_capturing_stdout(file.path()), "");
        EXPECT_FALSE(QFile::exists(log_file_path()));
    }
    const test::TempSupportDir support;
    const test::ScopedEnv restore("VELMOR_DEBUG_EDL", "1");
    // Removes the variable after setting it, so this case tests an absent variable, whereas the
    // loop already covers an empty one.
    qunsetenv("VELMOR_DEBUG_EDL");
    EXPECT_EQ(parse_capturing_stdout(file.path()), "");
    EXPECT_FALSE(QFile::exists(log_file_path()));
}

}  // namespace
}  // namespace velmor
