// What the PDF report tells a client, read back through pdftotext: page numbers that know the
// page count, the page 1 summary against counts taken from a table of clips with known verdicts,
// the legend's limits, the gain and true peak after it for each failed standard, the reason of
// each undetermined one, the project name, and custom specs treated like the built-ins.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <map>

#include "pdf_probe.h"
#include "report_fixtures.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/report/render/report_pdf.h"

namespace velmor {
namespace {

using test::measured_clip;

constexpr int kBuiltIns = 7;  // EBU NFLX AMZN USB YT THEA TRLR
// The values double as indexes into the counts of the summary test, in the column order Passed,
// Failed, Undetermined.
enum Outcome { P, F, U };

// Clips whose verdicts against the seven built-ins are known by hand.
struct Kind {
    const char* name;
    double lufs, dialog_lufs, true_peak, leqm;
    // Gives the reason the report prints when there is no dialog level.
    const char* dialog_info;
    std::array<Outcome, kBuiltIns> outcomes;  // EBU NFLX AMZN USB YT THEA TRLR; unused for an error
    // An error kind becomes a failed record, and its levels are ignored.
    bool error;
};
// Tests pick kinds by position, and the section test also expects names such as Hot_001, so a new
// kind belongs at the end. Adding one still changes the mix of the 200-clip report. A NaN level
// makes the standards that need it undetermined: NoSpeech lacks the dialog level for NFLX and
// AMZN, NoLeqm the Leq(m) for TRLR. Quiet passes YT at -35 LUFS because that standard has an upper
// limit of -14 and no lower one.
const Kind kKinds[] = {
    {"Compliant", -23.0, -27.0, -3.0, 80.0, "", {P, P, P, P, P, P, P}, false},
    // EBU: gain −1.6 dB → true peak −2.3 dBTP; YouTube: +7.4 dB needs a limiter.
    {"Hot", -21.4, -20.0, -0.7, 80.0, "", {F, F, F, F, F, F, P}, false},
    {"NoSpeech", -23.0, kNaN, -3.0, 80.0, "No speech detected in the clip", {P, U, U, P, P, P, P}, false},
    {"NoLeqm", -23.0, -27.0, -3.0, kNaN, "", {P, P, P, P, P, P, U}, false},
    {"Broken", 0, 0, 0, 0, "", {}, true},
    {"Quiet", -35.0, -36.0, -12.0, 80.0, "", {F, F, F, F, P, F, P}, false},
};

// The three-digit index keeps names distinct within a report and gives headings a pattern the
// section test can search for. Odd indexes get no short-term series, so a long report mixes clips
// with and without one.
LoudnessResult clip_of(const Kind& kind, int index) {
    const std::string name =
        std::string(kind.name) + "_" + QString::number(index).rightJustified(3, '0').toStdString();
    if (kind.error) return test::failed_clip(name, "ffmpeg could not read the file");
    LoudnessResult r = measured_clip(name, 20, index % 2 == 0);
    r.lufs = kind.lufs;
    r.dialog_lufs = kind.dialog_lufs;
    r.dialog_info = kind.dialog_info;
    r.true_peak = kind.true_peak;
    r.leqm = kind.leqm;
    // The maxima follow the integrated level, which makes the expected text easy to work out:
    // -23.0 LUFS gives a max momentary of -18.0 and a max short-term of -20.5.
    r.max_momentary = kind.lufs + 5.0;
    r.max_short_term = kind.lufs + 2.5;
    return r;
}

class ReportPdfSummary : public ::testing::Test {
protected:
    // Custom standards outlive the call that sets them, so they are cleared here; otherwise the
    // next test in the process would see more than the seven built-ins.
    void TearDown() override { set_custom_standards({}); }
    // The counter gives each report its own file, so one test can write several and still read the
    // first.
    QString write(const std::vector<LoudnessResult>& results, const ReportOptions& opts = {}) {
        const QString path = dir_.filePath(QStringLiteral("report%1.pdf").arg(++count_));
        generate_report_pdf(results, path, "Feature Reel 3", opts);
        return path;
    }
    QTemporaryDir dir_;
    int count_ = 0;
};

// 200 clips of the kinds above in turn.
std::vector<LoudnessResult> long_report() {
    std::vector<LoudnessResult> results;
    // 200 is 33 rounds of six kinds plus two, so Compliant and Hot occur 34 times and the other
    // kinds 33 times.
    for (int i = 0; i < 200; ++i) results.push_back(clip_of(kKinds[i % std::size(kKinds)], i));
    return results;
}

TEST_F(ReportPdfSummary, EveryPageSaysWhichOfHowMany) {
    const QString path = write(long_report());
    const int pages = test::pdf_structure(path).pages;
    ASSERT_GT(pages, 20);
    // pdftotext ends a page with a form feed, so texts[p - 1] is page p.
    const QStringList texts = test::pdf_text(path).split(QLatin1Char('\f'));
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString page = texts[p - 1].simplified();
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages)));
        // Exactly one match also rules out a second footer drawn over the first with another
        // count.
        EXPECT_EQ(page.count(QRegularExpression(QStringLiteral("Page \\d+ of \\d+"))), 1);
    }
    // A report of one page says so too.
    ReportOptions no_matrix;
    // Leaving out the matrix keeps this report to the one page that the assertion below requires.
    no_matrix.include_matrix = false;
    const QString single = write({clip_of(kKinds[0], 0)}, no_matrix);
    ASSERT_EQ(test::pdf_structure(single).pages, 1);
    EXPECT_TRUE(test::pdf_text(single).contains(QStringLiteral("Page 1 of 1")));
    const test::QpdfCheck check = test::qpdf_check(path);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
}

TEST_F(ReportPdfSummary, SummaryCountsEachStandardAndTheWhole) {
    const std::vector<LoudnessResult> results = long_report();
    // The counts by hand: each clip's kind gives its outcome against each standard.
    std::array<std::array<int, 3>, kBuiltIns> counts{};
    int failing = 0, open = 0, errors = 0, measured = 0;
    // Worked out: 33 clips are errors and 167 are measured. Hot and Quiet fail, 34 + 33 = 67;
    // NoSpeech and NoLeqm are open, 33 + 33 = 66. The EBU row is then 100 passed, 67 failed, 0
    // undetermined, and NFLX is 67, 67, 33.
    for (int i = 0; i < 200; ++i) {
        const Kind& kind = kKinds[i % std::size(kKinds)];
        if (kind.error) {
            ++errors;
            continue;
        }
        ++measured;
        bool fails = false, undetermined = false;
        for (int s = 0; s < kBuiltIns; ++s) {
            ++counts[s][kind.outcomes[s]];
            fails |= kind.outcomes[s] == F;
            undetermined |= kind.outcomes[s] == U;
        }
        failing += fails;
        // A clip that fails one standard and is undetermined for another counts as failing only,
        // so the two totals in the overall line do not overlap.
        open += !fails && undetermined;
    }
    // Same order as the outcomes in kKinds, since one index s serves both.
    const char* rows[kBuiltIns] = {"EBU R128 (EBU)",           "Netflix (NFLX)",
                                   "Amazon (preset) (AMZN)",   "US Broadcast / ATSC A/85 (USB)",
                                   "YouTube (reference) (YT)", "Theatrical (reference) (THEA)",
                                   "Cinema Trailer (TRLR)"};

    // simplified() turns line breaks and column gaps into single spaces, so a table row or a
    // wrapped sentence can be matched as one string.
    const QString page1 = test::pdf_text(write(results), 1).simplified();
    EXPECT_TRUE(page1.contains(QStringLiteral("SUMMARY Standard Passed Failed Undetermined")))
        << page1.toStdString();
    for (int s = 0; s < kBuiltIns; ++s) {
        SCOPED_TRACE(rows[s]);
        const QString row = QStringLiteral("%1 %2 %3 %4")
                                .arg(QString::fromUtf8(rows[s]))
                                .arg(counts[s][P])
                                .arg(counts[s][F])
                                .arg(counts[s][U]);
        EXPECT_TRUE(page1.contains(row)) << row.toStdString() << "\nin: " << page1.toStdString();
    }
    const QString overall = QStringLiteral(
                                "%1 of %2 measured clips fail at least one standard; %3 more are "
                                "undetermined for at least one.")
                                .arg(failing)
                                .arg(measured)
                                .arg(open);
    EXPECT_TRUE(page1.contains(overall)) << overall.toStdString();
    const QString error_line =
        QStringLiteral(
            "%1 clips were not measured (\"ERR\", the analysis failed) and are counted under no standard.")
            .arg(errors);
    EXPECT_TRUE(page1.contains(error_line)) << error_line.toStdString();

    // The overall line of small reports.
    struct Case {
        const char* what;
        // Positions in kKinds, one for each clip of the report.
        std::vector<int> kinds;
        const char* line;
    };
    // The cases cover singular and plural wording, and the word "measured", which appears when an
    // error stands beside the clip. For {0, 2, 3}, Compliant passes while NoSpeech and NoLeqm are
    // undetermined, hence "2 of 3".
    const Case cases[] = {
        {"all pass", {0, 0, 0}, "All 3 clips pass every standard."},
        {"one clip passes", {0}, "The clip passes every standard."},
        {"passes beside an error", {0, 4}, "The measured clip passes every standard."},
        {"one fails", {0, 1, 0}, "1 of 3 clips fails at least one standard."},
        {"the one clip fails", {1}, "The clip fails at least one standard."},
        {"the one measured clip is open",
         {4, 2},
         "The measured clip is undetermined for at least one standard."},
        {"open only", {0, 2, 3}, "No clip fails a standard; 2 of 3 clips are undetermined for at least one."},
        {"nothing measured", {4, 4}, "No clip could be measured."},
        {"no clips", {}, "No clips in this report."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LoudnessResult> few;
        // The index is the list's length before the new clip is added, so repeated kinds still get
        // different names.
        for (int k : c.kinds) few.push_back(clip_of(kKinds[k], int(few.size())));
        const QString text = test::pdf_text(write(few), 1).simplified();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line))) << text.toStdString();
    }
}

TEST_F(ReportPdfSummary, LegendGivesEachStandardsLimits) {
    // The text is not simplified here, because line breaks are needed to prove that an entry
    // stands alone on its line.
    const QString text = test::pdf_text(write({clip_of(kKinds[0], 0)}), 1);
    const char* lines[] = {
        "EBU = EBU R128: −24.0 to −22.0 LUFS, TP ≤ −1.0 dBTP, LRA ≤ 20.0 LU",
        "NFLX = Netflix: −29.0 to −25.0 LUFS dialog-gated, TP ≤ −2.0 dBTP",
        "AMZN = Amazon (preset): −29.0 to −25.0 LUFS dialog-gated, TP ≤ −2.0 dBTP",
        "USB = US Broadcast / ATSC A/85: −26.0 to −22.0 LUFS, TP ≤ −2.0 dBTP",
        "YT = YouTube (reference): ≤ −14.0 LUFS, TP ≤ −1.0 dBTP",
        "THEA = Theatrical (reference): −31.0 to −23.0 LUFS, TP ≤ −2.0 dBTP",
        "TRLR = Cinema Trailer: Leq(m) ≤ 85.0 dB",
    };
    // One line each, in display order.
    const QStringList text_lines = text.split(QLatin1Char('\n'));
    // A missing line is found at -1 and fails against the starting -1 or any later position, so
    // one comparison checks both presence and order.
    int at = -1;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const int found = int(text_lines.indexOf(QString::fromUtf8(line)));
        EXPECT_GT(found, at);
        at = found;
    }
}

TEST_F(ReportPdfSummary, SectionsShowMaxLevelsGainsAndReasons) {
    std::vector<LoudnessResult> results;
    // One clip per kind, with the position as index, gives the names Compliant_000 to Quiet_005
    // used below.
    for (int k = 0; k < int(std::size(kKinds)); ++k) results.push_back(clip_of(kKinds[k], k));
    const QString path = write(results);
    const QStringList pages = test::pdf_text(path).split(QLatin1Char('\f'));
    // The text of the section of the clip named `name`: from its heading to the next one.
    auto section = [&](const QString& name) {
        // Page 1 is left out, so a clip name in its matrix cannot be taken for a section heading.
        const QString all = pages.mid(1).join(QLatin1Char('\n'));
        const int start = int(all.indexOf(
            QRegularExpression(QStringLiteral("^%1$").arg(name), QRegularExpression::MultilineOption)));
        // The search starts one character on so that it does not find the clip's own heading
        // again. Without a later heading the section runs to the end of the text.
        const int end = int(all.indexOf(
            QRegularExpression(QStringLiteral("^[A-Za-z]+_\\d{3}$"), QRegularExpression::MultilineOption),
            start + 1));
        return start < 0 ? QString() : all.mid(start, end < 0 ? -1 : end - start).simplified();
    };
    struct Case {
        const char* clip;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // The gain brings the level to the middle of the range, or up to a lone upper limit. Hot
    // against EBU: -23.0 - (-21.4) = -1.6 dB, and the peak goes from -0.7 to -2.3. Against YT the
    // loudness passes; the peak of -0.7 above -1.0 is what fails, and the gain of +7.4 would raise
    // it to +6.7. Quiet against EBU needs +12.0, which takes -12.0 to 0.0. The maxima are printed
    // with a plain hyphen but gains and limits with the minus sign "−", and the strings must match
    // that.
    const Case cases[] = {
        {"Compliant_000",
         {"Max momentary: -18.0 LUFS · Max short-term: -20.5 LUFS"},
         {"gain", "undetermined"}},
        {"Hot_001",
         {"Max momentary: -16.4 LUFS · Max short-term: -18.9 LUFS",
          "EBU: gain −1.6 dB → true peak −2.3 dBTP · integrated −21.4 LUFS above −22.0",
          "NFLX: gain −7.0 dB → true peak −7.7 dBTP · dialog-gated −20.0 LUFS above −25.0",
          "YT: gain +7.4 dB → true peak +6.7 dBTP, above −1.0: needs a limiter · true peak −0.7 dBTP above "
          "−1.0"},
         {"TRLR:", "undetermined"}},
        {"NoSpeech_002",
         {"NFLX: undetermined, no speech detected", "AMZN: undetermined, no speech detected"},
         {"EBU:", "gain"}},
        {"NoLeqm_003", {"TRLR: undetermined, Leq(m) not measured"}, {"gain"}},
        {"Broken_004",
         {"Analysis failed: ffmpeg could not read the file"},
         {"Max momentary", "gain", "undetermined"}},
        {"Quiet_005", {"EBU: gain +12.0 dB → true peak 0.0 dBTP, above −1.0: needs a limiter"}, {"YT:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const QString text = section(QString::fromUtf8(c.clip));
        // Stops on an empty section, for which the checks for unwanted text would pass without
        // proving anything.
        ASSERT_FALSE(text.isEmpty());
        for (const char* want : c.present)
            EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\nin: " << text.toStdString();
        for (const char* unwanted : c.absent)
            EXPECT_FALSE(text.contains(QString::fromUtf8(unwanted))) << unwanted;
    }
}

TEST_F(ReportPdfSummary, ProjectNameInTheTitleBlock) {
    ReportOptions opts;
    opts.project_name = "Harbour Lights";
    const QString with = test::pdf_text(write({clip_of(kKinds[0], 0)}, opts), 1);
    // The line breaks in the expected text check that the project stands between the title and the
    // report's own name, on a line of its own.
    EXPECT_TRUE(with.contains(QStringLiteral("LOUDNESS REPORT\nProject: Harbour Lights\nFeature Reel 3\n")))
        << with.toStdString();
    const QString without = test::pdf_text(write({clip_of(kKinds[0], 0)}), 1);
    // Without a project name the whole line goes, label included, and leaves no gap.
    EXPECT_FALSE(without.contains(QStringLiteral("Project:")));
    EXPECT_TRUE(without.contains(QStringLiteral("LOUDNESS REPORT\nFeature Reel 3\n")));
}

TEST_F(ReportPdfSummary, CustomSpecsAppearLikeBuiltIns) {
    StandardSpec spec;
    spec.lufs = LufsRange{-17.0, -15.0};
    spec.tp_max = -1.0;
    spec.max_short_term = -12.0;
    // The three names appear in different places: the options select by the first, while the
    // legend, summary and verdicts print the second and the matrix heading the third.
    set_custom_standards({{"Podcast Net", "Podcast Network", "PODN", spec, true}});
    ReportOptions opts;
    // Limits the report to two standards, which is why the expected matrix heading has just the
    // EBU and PODN columns.
    opts.enabled_standards = std::vector<std::string>{"EBU R128", "Podcast Net"};
    // This clip's -16.0 LUFS lies inside the custom range, so its short-term maximum of -11.0
    // above -12.0 is its sole failure there and the gain is 0.0. The same level fails EBU, which
    // gives that row "1 1 0". The other clip, at -23.0, passes EBU but is below -17.0; +7.0 dB
    // brings it to -16.0 and its peak from -3.0 to +4.0.
    LoudnessResult loud = clip_of(kKinds[0], 0);
    loud.lufs = -16.0;
    loud.max_short_term = -11.0;
    loud.true_peak = -3.0;
    const QString text = test::pdf_text(write({clip_of(kKinds[0], 1), loud}, opts)).simplified();
    for (const char* want : {
             "PODN = Podcast Network: −17.0 to −15.0 LUFS, TP ≤ −1.0 dBTP, max S ≤ −12.0 LUFS",
             "Clip EBU PODN LUFS I",
             "Podcast Network (PODN) 0 2 0",
             "EBU R128 (EBU) 1 1 0",
             "EBU R128: PASS | Podcast Network: FAIL",
             "PODN: gain +7.0 dB → true peak +4.0 dBTP, above −1.0: needs a limiter · integrated −23.0 LUFS "
             "below −17.0",
             "PODN: gain 0.0 dB → true peak −3.0 dBTP · max short-term −11.0 LUFS above −12.0",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\nin: " << text.toStdString();
}

// The "DIALNORM" heading lies inside its column: clear of the "Leq(m)" heading beside it and of
// the table's right edge, by at least the cell's insets.
TEST_F(ReportPdfSummary, DialnormHeadingFitsItsColumn) {
    const QString path = write({clip_of(kKinds[0], 0)});
    std::map<QString, test::PdfWord> words;  // the first of each text: the matrix's header row
    // try_emplace keeps the entry already there, so later uses of the same word on the page do not
    // replace the heading.
    for (const test::PdfWord& w : test::pdf_words(path, 1)) words.try_emplace(w.text, w);
    // Both words must exist before at() is called, which throws for a missing key.
    ASSERT_TRUE(words.count("DIALNORM") && words.count("Leq(m)"));
    // The width of an A4 page in points less a 15 mm margin: 595.28 - 42.52 = 552.76.
    const double right_edge = 595.28 - 15 * 72 / 25.4;
    // 6 points is an inset of 3 from each of the two neighbouring cells; at the table's edge there
    // is one inset of 3.
    EXPECT_GE(words.at("DIALNORM").x_min - words.at("Leq(m)").x_max, 6.0);
    EXPECT_LE(words.at("DIALNORM").x_max, right_edge - 3.0);
}

}  // namespace
}  // namespace velmor
