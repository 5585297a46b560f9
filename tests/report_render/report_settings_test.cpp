// The report settings record and its file, the standards in effect and the number format.
#include "velmor/report/render/report_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "pdf_probe.h"
#include "report_fixtures.h"
#include "temp_env.h"
#include "velmor/report/render/report_pdf.h"

namespace velmor {
namespace {

// A file that can't be opened reads as empty, which the exact comparisons below report as a
// mismatch.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Repeats a whole string rather than one byte, as needed for characters such as "é" that take two
// bytes in UTF-8.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// ASSERT_TRUE leaves only this helper, and needs it to return void. After a failed open the
// calling test still continues.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ReportSettings, SavedAsTheTenKeysInOrderAndReadBack) {
    test::TempSupportDir support;
    ReportOptions opts;
    opts.author_name = "Jane Mix";
    opts.company = "Nörth Sound 音";
    opts.logo_path = "/logos/north.png";
    opts.include_st = false;
    opts.include_paths = false;
    opts.enabled_standards = std::vector<std::string>{"Netflix"};  // never goes to this file
    opts.run_di = false;
    opts.project_name = "Harbour Lights";  // nor this
    ASSERT_TRUE(save_report_settings(opts));
    // The comparison is byte for byte, so it fixes the key order, the two-space indent and the
    // lack of a final newline as well as the values.
    EXPECT_EQ(read_all(support.file("report_settings.json")),
              QByteArray("{\n"
                         "  \"author_name\": \"Jane Mix\",\n"
                         "  \"company\": \"Nörth Sound 音\",\n"
                         "  \"address\": \"\",\n"
                         "  \"contact\": \"\",\n"
                         "  \"logo_path\": \"/logos/north.png\",\n"
                         "  \"include_matrix\": true,\n"
                         "  \"include_graphs\": true,\n"
                         "  \"include_st\": false,\n"
                         "  \"include_ch_peaks\": true,\n"
                         "  \"include_paths\": false\n"
                         "}"));
    // Fields that are not stored come back as defaults: no list of standards, run_di true and an
    // empty project name.
    ReportOptions want = opts;
    want.enabled_standards.reset();
    want.run_di = true;
    want.project_name.clear();
    EXPECT_EQ(load_report_settings(), want);
}

TEST(ReportSettings, MissingBrokenAndMistypedFilesMeanDefaults) {
    test::TempSupportDir support;
    EXPECT_EQ(load_report_settings(), ReportOptions{});

    // A value of the wrong type costs only its own key. The number and the string "no" fall back
    // to defaults, while the valid contact beside them is kept.
    write_all(support.file("report_settings.json"),
              R"({"company": 7, "include_matrix": "no", "contact": "x@y"})");
    ReportOptions want;
    want.contact = "x@y";
    EXPECT_EQ(load_report_settings(), want);

    // The text breaks off inside a string, so it is not valid JSON and nothing is taken from it,
    // not even the start of the company name.
    write_all(support.file("report_settings.json"), "{\"company\": \"half");
    EXPECT_EQ(load_report_settings(), ReportOptions{});
    // Saving over an unreadable file keeps it beside the new one.
    ASSERT_TRUE(save_report_settings(ReportOptions{}));
    // The end of the kept file's name varies, hence the wildcard. Exactly one copy must exist, and
    // it must hold the old bytes unchanged.
    const QStringList kept = QDir(support.path()).entryList({"report_settings.json.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read_all(support.file(kept[0])), QByteArray("{\"company\": \"half"));
}

TEST(ReportSettings, TextsAreCappedWhenRead) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    struct Case {
        const char* what;
        std::string text;
        std::string want;
    };
    // The cap is 1000 UTF-16 units, not bytes: 1000 "é" pass although they take 2000 bytes. After
    // 999 letters the emoji would end at unit 1001, so it is left out whole rather than split.
    // After 998 it ends exactly at 1000 and stays, and the "b" behind it is dropped.
    const Case cases[] = {
        {"short text kept", "Jane Mix", "Jane Mix"},
        {"exactly at the cap", std::string(1000, 'a'), std::string(1000, 'a')},
        {"one past the cap", std::string(1001, 'a'), std::string(1000, 'a')},
        {"two-byte characters counted as characters", std::string(1001, 'x') + "é", std::string(1000, 'x')},
        {"accented text cut between characters", repeated("é", 1200), repeated("é", 1000)},
        {"a pair that would cross the cap is left out", std::string(999, 'a') + emoji, std::string(999, 'a')},
        {"a pair that fits is kept", std::string(998, 'a') + emoji + "b", std::string(998, 'a') + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(capped_report_text(c.text), c.want);
        // Reading the same text through the JSON loader must give the same result as calling the
        // cap directly.
        const ReportOptions opts = report_options_from_json(Json{{"company", c.text}});
        EXPECT_EQ(opts.company, c.want);
    }
}

TEST(ReportSettings, HugeFieldsInTheFileAreCappedAndTheReportStillRenders) {
    test::TempSupportDir support;
    // A 50 MB author name, written as it lies in the file.
    QFile file(support.file("report_settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"author_name": ")");
    // Writing one block of a million bytes fifty times saves the test from building the whole 50
    // MB string in memory.
    const QByteArray block(1'000'000, 'N');
    for (int i = 0; i < 50; ++i) file.write(block);
    const Json rest = {{"company", "Studio " + std::string(2000, 's')},
                       {"address", std::string(3000, 'A')},
                       {"contact", "jane@example.com"},
                       {"logo_path", "/" + std::string(5000, 'p') + ".png"}};
    // The leading quote ends the long author name. substr(1) drops the opening brace of the dumped
    // object, so its keys continue the object already begun and its closing brace ends it.
    file.write(QByteArray::fromStdString("\", " + rest.dump().substr(1)));
    // Closing flushes the buffered data; the loader opens the file separately and might otherwise
    // see it incomplete.
    file.close();

    const ReportOptions opts = load_report_settings();
    EXPECT_EQ(opts.author_name, std::string(1000, 'N'));
    // "Studio " takes 7 of the 1000 characters, which leaves room for 993 of the 2000 that follow.
    EXPECT_EQ(opts.company, "Studio " + std::string(993, 's'));
    EXPECT_EQ(opts.address, std::string(1000, 'A'));
    EXPECT_EQ(opts.contact, "jane@example.com");
    // Unlike the other texts, a path that is too long is emptied instead of cut, since a shortened
    // path would name a different file.
    EXPECT_EQ(opts.logo_path, "") << "no system opens a path that long";

    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    generate_report_pdf({test::measured_clip("Dialog_A", 30)}, pdf, "Feature Reel 3", opts);
    // The long name wraps over several lines, which come out as spaces. Removing every space joins
    // it up again, and is why the label is searched for as "Preparedby:".
    const QString text = test::pdf_text(pdf).simplified().remove(' ');
    EXPECT_TRUE(text.contains(QString("Preparedby:") + QString(1000, 'N'))) << "the whole capped name";
    EXPECT_FALSE(text.contains(QString(1001, 'N')));
    EXPECT_TRUE(text.contains("jane@example.com"));
}

TEST(ReportSettings, SaveFailureIsReported) {
    test::TempSupportDir support;
    // The support folder's place is taken by a file: nothing can be written there.
    const QString blocked = support.file("blocked");
    write_all(blocked, "x");
    // Overrides the support folder for the rest of this test. The failure has to come back as
    // false; an exception would fail the test too.
    test::ScopedEnv env("VELMOR_SUPPORT_DIR", blocked.toUtf8());
    EXPECT_FALSE(save_report_settings(ReportOptions{}));
}

TEST(ReportSettings, AnalysisKeysAreCopiedWhenPresent) {
    ReportOptions opts;
    // The only key given has no counterpart in the report options, so the record must still equal
    // the defaults.
    take_analysis_keys(opts, AnalysisOptions::from_json(Json::parse(R"({"max_workers": 2})")));
    EXPECT_EQ(opts, ReportOptions{});
    take_analysis_keys(opts, AnalysisOptions::from_json(Json::parse(
                                 R"({"enabled_standards": ["EBU R128", "Cinema Trailer"],
                                     "known_standards": [], "run_di": false, "run_leqm": true,
                                     "project_name": "Harbour Lights"})")));
    EXPECT_EQ(opts.enabled_standards, (std::vector<std::string>{"EBU R128", "Cinema Trailer"}));
    EXPECT_FALSE(opts.run_di);
    EXPECT_TRUE(opts.run_leqm);
    EXPECT_EQ(opts.project_name, "Harbour Lights");
    // A project name is capped like the letterhead texts.
    take_analysis_keys(opts, AnalysisOptions::from_json(Json{
                                 {REPORT_PROJECT_NAME_KEY, std::string(REPORT_TEXT_MAX_CHARS + 5, 'x')}}));
    // The input is five characters over the cap, and the earlier project name is replaced, not
    // added to.
    EXPECT_EQ(opts.project_name, std::string(REPORT_TEXT_MAX_CHARS, 'x'));
}

TEST(ReportSettings, StandardsInEffect) {
    // The order of this list matters: it is the table order in which the result is expected,
    // whatever order the user's list has.
    const std::vector<std::string> all = {"EBU R128", "Netflix",    "Amazon",        "Broadcast US",
                                          "YouTube",  "Theatrical", "Cinema Trailer"};
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> enabled;
        std::vector<std::string> want;
    };
    // No list and an empty list both mean every standard. Otherwise the list only selects: "Cinema
    // Trailer", "EBU R128" comes back with EBU R128 first, and "Nonsense" disappears.
    const Case cases[] = {
        {"absent", std::nullopt, all},
        {"empty", std::vector<std::string>{}, all},
        {"table order, not list order",
         std::vector<std::string>{"Cinema Trailer", "EBU R128"},
         {"EBU R128", "Cinema Trailer"}},
        {"unknown keys are ignored", std::vector<std::string>{"Nonsense", "YouTube"}, {"YouTube"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportOptions opts;
        opts.enabled_standards = c.enabled;
        EXPECT_EQ(standards_in_effect(opts), c.want);
    }
}

// A value that is not a number gives a dash without its unit. Others are rounded to one decimal
// unless the third argument says otherwise, so -23.04 becomes -23.0 and -0.96 becomes -1.0.
TEST(ReportSettings, NumberFormat) {
    EXPECT_EQ(_fmt(kNaN), "—");
    EXPECT_EQ(_fmt(kNaN, " LUFS"), "—");
    EXPECT_EQ(_fmt(-23.04, " LUFS"), "-23.0 LUFS");
    EXPECT_EQ(_fmt(-0.96), "-1.0");
    EXPECT_EQ(_fmt(84.0, " dB", 0), "84 dB");
}

}  // namespace
}  // namespace velmor
