// The report settings record and its file, the standards in effect and the number format.
#include "velmor/report/render/report_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "temp_env.h"
#include "velmor/report/render/report_pdf.h"

namespace velmor {
namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    ASSERT_TRUE(save_report_settings(opts));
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
    ReportOptions want = opts;
    want.enabled_standards.reset();
    want.run_di = true;
    EXPECT_EQ(load_report_settings(), want);
}

TEST(ReportSettings, MissingBrokenAndMistypedFilesMeanDefaults) {
    test::TempSupportDir support;
    EXPECT_EQ(load_report_settings(), ReportOptions{});

    write_all(support.file("report_settings.json"),
              R"({"company": 7, "include_matrix": "no", "contact": "x@y"})");
    ReportOptions want;
    want.contact = "x@y";
    EXPECT_EQ(load_report_settings(), want);

    write_all(support.file("report_settings.json"), "{\"company\": \"half");
    EXPECT_EQ(load_report_settings(), ReportOptions{});
    // Saving over an unreadable file keeps it beside the new one.
    ASSERT_TRUE(save_report_settings(ReportOptions{}));
    const QStringList kept = QDir(support.path()).entryList({"report_settings.json.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read_all(support.file(kept[0])), QByteArray("{\"company\": \"half"));
}

TEST(ReportSettings, SaveFailureIsReported) {
    test::TempSupportDir support;
    // The support folder's place is taken by a file: nothing can be written there.
    const QString blocked = support.file("blocked");
    write_all(blocked, "x");
    test::ScopedEnv env("VELMOR_SUPPORT_DIR", blocked.toUtf8());
    EXPECT_FALSE(save_report_settings(ReportOptions{}));
}

TEST(ReportSettings, AnalysisKeysAreCopiedWhenPresent) {
    ReportOptions opts;
    take_analysis_keys(opts, Json::parse(R"({"max_workers": 2})"));
    EXPECT_EQ(opts, ReportOptions{});
    take_analysis_keys(opts, Json::parse(R"({"enabled_standards": ["EBU R128", "Cinema Trailer"],
                                             "known_standards": [], "run_di": false, "run_leqm": true})"));
    EXPECT_EQ(opts.enabled_standards, (std::vector<std::string>{"EBU R128", "Cinema Trailer"}));
    EXPECT_FALSE(opts.run_di);
    EXPECT_TRUE(opts.run_leqm);
}

TEST(ReportSettings, StandardsInEffect) {
    const std::vector<std::string> all = {"EBU R128", "Netflix",    "Amazon",        "Broadcast US",
                                          "YouTube",  "Theatrical", "Cinema Trailer"};
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> enabled;
        std::vector<std::string> want;
    };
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

TEST(ReportSettings, NumberFormat) {
    EXPECT_EQ(_fmt(kNaN), "—");
    EXPECT_EQ(_fmt(kNaN, " LUFS"), "—");
    EXPECT_EQ(_fmt(-23.04, " LUFS"), "-23.0 LUFS");
    EXPECT_EQ(_fmt(-0.96), "-1.0");
    EXPECT_EQ(_fmt(84.0, " dB", 0), "84 dB");
}

}  // namespace
}  // namespace velmor
