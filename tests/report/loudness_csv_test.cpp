// The CSV of a loudness analysis: its header, the values of a measured and of an error record,
// RFC 4180 quoting, the formula guard, numbers whatever the locale, verdict and gain columns of a
// custom standard, the atomic write and the proposed file name. Files are read back as a spreadsheet
// reads them (csv_reader.h) as well as compared byte for byte.
#include "velmor/report/loudness_csv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>

#include "common/error.h"
#include "csv_reader.h"
#include "velmor/report/report_table.h"

using namespace velmor;

namespace {

const std::string HEADER =
    "name,track,file,duration_s,sample_rate,bit_depth,channels,lufs,dialog_lufs,lra,true_peak,max_momentary,"
    "max_short_term,leqm,dialnorm,digital_clips,error";

LoudnessResult measured(const std::string& name, const std::string& track) {
    LoudnessResult r;
    r.name = name;
    r.track = track;
    r.file = "/Volumes/Media/Audio Files/" + name + ".wav";
    r.duration = 125.5;
    r.sample_rate = 48000;
    r.bit_depth = 24;
    r.encoding = "PCM_24";
    r.channels = 2;
    r.lufs = -21.4;
    r.dialog_lufs = -26.456;
    r.lra = 7.0;
    r.true_peak = -0.7;
    r.max_momentary = -14.004;
    r.max_short_term = -17.996;
    r.leqm = 80.126;
    r.dialnorm = -21;
    r.clip_count = 3;
    return r;
}

std::vector<DeliveryStandard> standards(std::initializer_list<const char*> keys) {
    Json list = Json::array();
    for (const char* key : keys) list.push_back(key);
    return verdict_standards(AnalysisOptions::from_json(Json{{"enabled_standards", list}}));
}

std::vector<std::string> lines(const std::string& csv) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        out.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Custom specs in effect for one test, cleared again whatever happens.
struct CustomSpecs {
    explicit CustomSpecs(std::vector<DeliveryStandard> specs) { set_custom_standards(std::move(specs)); }
    ~CustomSpecs() { set_custom_standards({}); }
};

}  // namespace

TEST(LoudnessCsv, MeasuredAndErrorRecordsWithVerdicts) {
    LoudnessResult silent = measured("Room Tone", "FX");
    silent.lufs = -INFINITY;  // silence has no loudness
    silent.dialog_lufs = silent.lra = silent.max_momentary = silent.max_short_term = silent.leqm = kNaN;
    silent.dialnorm.reset();
    silent.true_peak = -0.004;  // shown to 0.01: no "-0.00"
    silent.clip_count = 0;
    LoudnessResult floating = measured("Float", "Mx");
    floating.bit_depth = 0;
    floating.encoding = "FLOAT";
    floating.sample_rate = 0;  // not known
    floating.channels = 0;
    const LoudnessResult failed = LoudnessResult::error_record(
        "Broken", "FX", "/x/Broken.wav", "Error opening '/x/Broken.wav': Format not recognised.");

    const std::string csv =
        loudness_csv({measured("Dx_01", "Dx"), silent, floating, failed}, standards({"EBU R128", "Netflix"}));
    const std::vector<std::string> expected = {
        HEADER + ",EBU,EBU_gain_db,NFLX,NFLX_gain_db",
        "Dx_01,Dx,/Volumes/Media/Audio "
        "Files/Dx_01.wav,125.50,48000,24,2,-21.40,-26.46,7.00,-0.70,-14.00,-18.00,"
        "80.13,-21,3,,fail,-1.60,fail,-0.54",
        // Silence is too quiet for any loudness range, though it has no loudness to write.
        "Room Tone,FX,/Volumes/Media/Audio Files/Room Tone.wav,125.50,48000,24,2,,,,0.00,,,,,0,,fail,,"
        "undetermined,",
        "Float,Mx,/Volumes/Media/Audio Files/Float.wav,125.50,,32-bit "
        "float,,-21.40,-26.46,7.00,-0.70,-14.00,-18.00,"
        "80.13,-21,3,,fail,-1.60,fail,-0.54",
        "Broken,FX,/x/Broken.wav,,,,,,,,,,,,,,Error opening '/x/Broken.wav': Format not recognised.,,,,",
    };
    EXPECT_EQ(lines(csv), expected);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    const auto records = test::read_csv(csv);
    ASSERT_TRUE(records);
    for (const test::CsvRecord& record : *records) EXPECT_EQ(record.size(), 17u + 4u);

    // No results: the header alone.
    EXPECT_EQ(loudness_csv({}, standards({"YouTube"})), HEADER + ",YT,YT_gain_db\r\n");
}

// What a spreadsheet shows for each awkward name and track, read back through RFC 4180 rules.
TEST(LoudnessCsv, QuotingAndFormulaGuard) {
    struct Case {
        const char* what;
        std::string text;
        std::string field;  // as written
        std::string shown;  // as a spreadsheet reads it back
    };
    const Case cases[] = {
        {"plain", "Dx_01", "Dx_01", "Dx_01"},
        {"comma", "Scene 4, take 2", "\"Scene 4, take 2\"", "Scene 4, take 2"},
        {"quotes", "The \"good\" take", "\"The \"\"good\"\" take\"", "The \"good\" take"},
        {"line feed", "Line 1\nLine 2", "\"Line 1\nLine 2\"", "Line 1\nLine 2"},
        {"CR LF", "a\r\nb", "\"a\r\nb\"", "a\r\nb"},
        {"non-ASCII", "Szene_Ü_é_日本_🎬", "Szene_Ü_é_日本_🎬", "Szene_Ü_é_日本_🎬"},
        {"invalid UTF-8 replaced", "bad\xff", "bad\xef\xbf\xbd", "bad\xef\xbf\xbd"},
        {"formula =", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\"",
         "'=HYPERLINK(\"http://x\")"},
        {"formula +", "+1 dB", "'+1 dB", "'+1 dB"},
        {"formula -", "-3dB_version", "'-3dB_version", "'-3dB_version"},
        {"formula @", "@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"formula tab", "\t=1", "'\t=1", "'\t=1"},
        {"formula carriage return", "\r=1", "\"'\r=1\"", "'\r=1"},
        {"guarded and quoted", "=1,2", "\"'=1,2\"", "'=1,2"},
        {"sign later in the text", "Mix=1 -2", "Mix=1 -2", "Mix=1 -2"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoudnessResult as_name = measured(c.text, "Dx");
        LoudnessResult as_track = measured("Dx_01", c.text);
        as_track.file = as_name.file = c.text;
        const std::string csv = loudness_csv({as_name, as_track}, {});
        EXPECT_EQ(csv.substr(HEADER.size() + 2, c.field.size() + 1), c.field + ",");
        const auto records = test::read_csv(csv);
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 3u);
        EXPECT_EQ((*records)[1][0], c.shown);
        EXPECT_EQ((*records)[2][1], c.shown);
        EXPECT_EQ((*records)[1][2], c.shown);   // the file column is guarded too
        EXPECT_EQ((*records)[1][7], "-21.40");  // numbers are never guarded
    }
    const LoudnessResult failed = LoudnessResult::error_record("=cmd", "@t", "-f", "+error, with a comma");
    const auto records = test::read_csv(loudness_csv({failed}, {}));
    ASSERT_TRUE(records);
    EXPECT_EQ((*records)[1][0], "'=cmd");
    EXPECT_EQ((*records)[1][1], "'@t");
    EXPECT_EQ((*records)[1][2], "'-f");
    EXPECT_EQ((*records)[1][16], "'+error, with a comma");
}

// Rounded to 0.01, halves of the written value as the double holds them, "." whatever the locale.
TEST(LoudnessCsv, NumbersWithTwoDecimalsInAnyLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string c_numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed; QLocale alone must not matter either
    struct Case {
        double value;
        const char* field;
    };
    const Case cases[] = {{-23.0, "-23.00"}, {-23.456, "-23.46"}, {-23.454, "-23.45"}, {0.001, "0.00"},
                          {-0.001, "0.00"},  {1234.5, "1234.50"}, {-70.0, "-70.00"},   {kNaN, ""},
                          {INFINITY, ""},    {-INFINITY, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        LoudnessResult r = measured("A", "B");
        r.lufs = c.value;
        const auto records = test::read_csv(loudness_csv({r}, {}));
        ASSERT_TRUE(records);
        EXPECT_EQ((*records)[1][7], c.field);
    }
    std::setlocale(LC_NUMERIC, c_numeric.c_str());
    QLocale::setDefault(before);
}

// A custom standard's code heads its two columns; its own limits (here max short-term and the sample
// rate) decide the verdict; its gain is to the middle of its range.
TEST(LoudnessCsv, CustomSpecColumns) {
    StandardSpec house;
    house.lufs = LufsRange{-20.0, -18.0};
    house.max_short_term = -15.0;
    house.sample_rates = {48000};
    const CustomSpecs custom({DeliveryStandard{"House Standard", "House standard, web", "HSE,1", house, true},
                              DeliveryStandard{"Formula", "", "=X", house, true}});

    LoudnessResult loud_st = measured("Promo", "Mx");
    loud_st.lufs = -19.0;
    loud_st.max_short_term = -14.2;
    LoudnessResult fine = loud_st;
    fine.name = "Promo_fixed";
    fine.max_short_term = -16.0;
    LoudnessResult wrong_rate = fine;
    wrong_rate.name = "Promo_44k";
    wrong_rate.sample_rate = 44100;
    LoudnessResult short_clip = fine;
    short_clip.name = "Sting";
    short_clip.max_short_term = kNaN;

    const std::vector<DeliveryStandard> in_effect = standards({"EBU R128", "House Standard", "Formula"});
    ASSERT_EQ(in_effect.size(), 3u);
    const auto records = test::read_csv(loudness_csv({loud_st, fine, wrong_rate, short_clip}, in_effect));
    ASSERT_TRUE(records);
    const test::CsvRecord& header = (*records)[0];
    EXPECT_EQ(
        std::vector<std::string>(header.begin() + 17, header.end()),
        (std::vector<std::string>{"EBU", "EBU_gain_db", "HSE,1", "HSE,1_gain_db", "'=X", "'=X_gain_db"}));
    struct Expect {
        const char* verdict;
        const char* gain;
    };
    const Expect want[] = {{"fail", "0.00"}, {"pass", "0.00"}, {"fail", "0.00"}, {"undetermined", "0.00"}};
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE((*records)[i + 1][0]);
        EXPECT_EQ((*records)[i + 1][19], want[i].verdict);
        EXPECT_EQ((*records)[i + 1][20], want[i].gain);
        EXPECT_EQ((*records)[i + 1][17], "fail");  // -19 LUFS is too loud for EBU R128
        EXPECT_EQ((*records)[i + 1][18], "-4.00");
    }
}

TEST(LoudnessCsv, WrittenAtomically) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Reel 1 Loudness Report 2026-12-18.csv");
    write_loudness_csv(path, {measured("A", "B")}, standards({"EBU R128"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), loudness_csv({measured("A", "B")}, standards({"EBU R128"})));
    file.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

    // A folder where the file should be cannot be replaced; a file where a folder should be
    // cannot hold it. Both fail with a reason and leave what was there.
    QDir(dir.path()).mkdir("taken.csv");
    EXPECT_THROW(write_loudness_csv(dir.filePath("taken.csv"), {}, {}), Error);
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.csv")).isDir());
    try {
        write_loudness_csv(path + "/inside.csv", {}, {});
        ADD_FAILURE() << "wrote below a file";
    } catch (const Error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), loudness_csv({measured("A", "B")}, standards({"EBU R128"})));
}

TEST(LoudnessCsv, ProposedFileName) {
    const QDate day(2026, 12, 18);
    EXPECT_EQ(proposed_csv_name("Reel 1", day), "Reel 1 Loudness Report 2026-12-18.csv");
    EXPECT_EQ(proposed_csv_name("", day), "Loudness Report 2026-12-18.csv");
    EXPECT_EQ(proposed_csv_name("  ", day), "Loudness Report 2026-12-18.csv");
    EXPECT_EQ(proposed_csv_name("Ep 1/2: Mix", day), "Ep 1-2- Mix Loudness Report 2026-12-18.csv");
    EXPECT_EQ(proposed_csv_name("Épisode 3", QDate(2027, 1, 5)), "Épisode 3 Loudness Report 2027-01-05.csv");
}
