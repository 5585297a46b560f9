// The report's core: the options record and its loading rules, the options file, the results
// table's texts and colour classes, the clip map built from the media maps, and the checks made
// before an analysis.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

#include "case_variant_session.h"
#include "temp_env.h"
#include "velmor/report/analysis_clips.h"
#include "velmor/report/analysis_options.h"
#include "velmor/report/report_checks.h"
#include "velmor/report/report_table.h"

using namespace velmor;

namespace {

// Several tests compare whole lists with this one, so both the spelling and the order must match
// the built-in table. A built-in added or moved there has to be added or moved here, and in the
// header and workers tables below that spell out the same sequence.
const std::vector<std::string> ALL = {"EBU R128", "Netflix",    "Amazon",        "Broadcast US",
                                      "YouTube",  "Theatrical", "Cinema Trailer"};

// Walks ALL instead of erasing from a copy, so the result keeps display order however the
// exclusions are listed. A misspelt exclusion removes nothing and raises no error.
std::vector<std::string> all_but(std::initializer_list<const char*> left_out) {
    std::vector<std::string> keys;
    for (const std::string& key : ALL)
        if (std::find(left_out.begin(), left_out.end(), key) == left_out.end()) keys.push_back(key);
    return keys;
}

// A file that cannot be opened reads as empty, which makes the callers' comparisons with non-empty
// text fail.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

// The two run flags are not inputs. They follow from the ticked keys: Netflix or Amazon turns on
// run_di, Cinema Trailer turns on run_leqm, and the other built-ins need neither.
TEST(AnalysisOptions, RecordDerivesMeasurementsFromTicks) {
    struct Case {
        const char* label;
        std::vector<std::string> enabled;
        bool run_di;
        bool run_leqm;
    };
    const Case cases[] = {
        {"all", ALL, true, true},
        {"none", {}, false, false},
        {"netflix only", {"Netflix"}, true, false},
        {"amazon only", {"Amazon"}, true, false},
        {"trailer only", {"Cinema Trailer"}, false, true},
        {"neither gated nor trailer", all_but({"Netflix", "Amazon", "Cinema Trailer"}), false, false},
        {"unknown key is dropped", {"Bogus", "EBU R128"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Json opts = make_analysis_opts(c.enabled, 3);
        // The expected list is rebuilt in table order, not copied from the input, because the
        // record drops unknown keys: {"Bogus", "EBU R128"} must come out as {"EBU R128"}.
        std::vector<std::string> want_enabled;
        for (const std::string& key : ALL)
            if (std::find(c.enabled.begin(), c.enabled.end(), key) != c.enabled.end())
                want_enabled.push_back(key);
        EXPECT_EQ(opts["enabled_standards"].get<std::vector<std::string>>(), want_enabled);
        // The full table is recorded even when nothing is ticked. Loading depends on this to tell
        // a standard the user unticked from one that did not exist when the choices were saved.
        EXPECT_EQ(opts["known_standards"].get<std::vector<std::string>>(), ALL);
        EXPECT_EQ(opts["run_di"].get<bool>(), c.run_di);
        EXPECT_EQ(opts["run_leqm"].get<bool>(), c.run_leqm);
        EXPECT_EQ(opts["max_workers"].get<int>(), 3);
    }
    // The keys in the file's order.
    std::vector<std::string> keys;
    // This holds only while Json keeps insertion order. A type that sorts its keys would put
    // max_workers before run_di and change the layout of the saved file.
    const Json record = make_analysis_opts(ALL, 2);
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enabled_standards", "known_standards", "run_di", "run_leqm",
                                              "max_workers"}));
}

TEST(AnalysisOptions, ParallelCountFollowsTheProcessors) {
    struct Case {
        int processors, limit, first;
    };
    // The limit follows the processor count up to 8 and the first-time default stops at 4, so 6
    // processors give 6 and 4, and 16 give 8 and 4.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{4, 4, 4}, Case{6, 6, 4}, Case{16, 8, 4}}) {
        SCOPED_TRACE(c.processors);
        EXPECT_EQ(max_workers_limit(c.processors), c.limit);
        EXPECT_EQ(default_max_workers(c.processors), c.first);
    }
    // The real count depends on the machine running the test, so only its lower bound can be
    // checked.
    EXPECT_GE(processor_count(), 1);
}

// A box is ticked if its key is in enabled_standards or missing from known_standards. That rule
// applies only when both are present as lists; otherwise every box is ticked. The worker count is
// settled separately, so a bad list does not discard a good count, nor the reverse.
TEST(AnalysisOptions, LoadingRules) {
    struct Case {
        const char* label;
        // An empty optional means there is no saved record at all, which is a different input from
        // a record of the wrong JSON type. Both must end in the defaults.
        std::optional<Json> saved;
        int processors;
        std::vector<std::string> ticked;
        int workers;
    };
    // Worker counts out of range are clamped, while mistyped ones are ignored: 6 on 4 processors
    // becomes 4, 0 becomes 1, but the string "6" on 8 processors gives the default 4. In the
    // "added since" case six keys are known and only EBU R128 is enabled, so five stay unticked
    // and the unknown Cinema Trailer is ticked.
    const Case cases[] = {
        {"nothing saved", std::nullopt, 2, ALL, 2},
        {"nothing saved, 16 processors", std::nullopt, 16, ALL, 4},
        {"not an object", Json::array({1, 2}), 4, ALL, 4},
        {"saved workers capped by processors", Json{{"max_workers", 6}}, 4, ALL, 4},
        {"saved workers kept", Json{{"max_workers", 3}}, 8, ALL, 3},
        {"saved workers zero", Json{{"max_workers", 0}}, 8, ALL, 1},
        {"saved workers mistyped", Json{{"max_workers", "6"}}, 8, ALL, 4},
        {"a standard added since is ticked",
         Json{{"enabled_standards", {"EBU R128"}}, {"known_standards", all_but({"Cinema Trailer"})}},
         4,
         {"EBU R128", "Cinema Trailer"},
         4},
        {"enabled without known ticks every box", Json{{"enabled_standards", {"Netflix"}}}, 4, ALL, 4},
        {"every box unticked stays so",
         Json{{"enabled_standards", Json::array()}, {"known_standards", ALL}, {"max_workers", 2}},
         4,
         {},
         2},
        {"known without enabled ticks all", Json{{"known_standards", ALL}}, 4, ALL, 4},
        {"enabled mistyped counts as absent",
         Json{{"enabled_standards", "EBU R128"}, {"known_standards", ALL}}, 4, ALL, 4},
        {"order is the table's",
         Json{{"enabled_standards", {"YouTube", "EBU R128"}}, {"known_standards", ALL}},
         4,
         {"EBU R128", "YouTube"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AnalysisChoices choices = load_analysis_choices(c.saved, c.processors);
        EXPECT_EQ(choices.ticked, c.ticked);
        EXPECT_EQ(choices.max_workers, c.workers);
    }
}

TEST(AnalysisOptions, FileIsWrittenWithTwoSpacesAndReadBack) {
    // The read and write functions take no path. This object decides which folder they use, so it
    // has to exist before the first call and stay in scope until the last.
    test::TempSupportDir support;
    const Json opts = make_analysis_opts({"EBU R128", "Netflix"}, 2);
    write_analysis_opts(opts);
    // The comparison is byte for byte, so even a newline added at the end of the file would fail
    // it.
    EXPECT_EQ(read_bytes(support.file("analysis_opts.json")).toStdString(), opts.dump(2));
    EXPECT_EQ(read_analysis_opts(), opts);
    // Checks the indent against literal text, since the comparison with dump(2) alone would not
    // show what the layout looks like.
    EXPECT_NE(read_bytes(support.file("analysis_opts.json")).indexOf("\n  \"enabled_standards\": ["), -1);
}

TEST(AnalysisOptions, UnreadableFileIsKeptBeforeItIsReplaced) {
    test::TempSupportDir support;
    const QString path = support.file("analysis_opts.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops inside a string, as a half-finished write would leave it, so it cannot be
    // parsed as JSON.
    file.write("{\"enabled_standards\": [\"EBU R1");
    // Closing flushes the buffered bytes; without it the read below could find an empty file.
    file.close();
    EXPECT_FALSE(read_analysis_opts());

    write_analysis_opts(make_analysis_opts(ALL, 4));
    // The end of the kept file's name varies, hence the wildcard. Exactly one match is required
    // before kept[0] is used, and its bytes must be the broken text unchanged.
    const QStringList kept = QDir(support.path()).entryList({"analysis_opts.json.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read_bytes(support.file(kept[0])), QByteArray("{\"enabled_standards\": [\"EBU R1"));
    EXPECT_TRUE(read_analysis_opts());
}

// The fixed columns follow the measurements run; one verdict column per standard judged follows
// them, headed by its short code, in display order whatever order the options list them in.
TEST(ReportTable, ActiveColumnsFollowTheMeasurementsAndTheStandards) {
    // Takes the same path as the table: options, then the standards judged, then the columns. A
    // verdict column stores its standard as an index into the vector given to active_columns, so
    // the lookup must use that same vector; at() throws if the index falls outside it.
    const auto headers = [](const Json& json) {
        const AnalysisOptions opts = AnalysisOptions::from_json(json);
        std::vector<std::string> names;
        const std::vector<DeliveryStandard> standards = verdict_standards(opts);
        for (const ColumnDef& def : active_columns(opts, standards)) {
            names.emplace_back(def.header);
            if (def.column == ReportColumn::Verdict) {
                EXPECT_EQ(def.header, standards.at(std::size_t(def.standard)).code);
                EXPECT_TRUE(def.centred);
            }
        }
        return names;
    };
    // The erase calls below work by position: "DG LUFS" is at index 5 and "Leq(m)" at index 10. A
    // column inserted before either of them means those numbers must change too.
    const std::vector<std::string> fixed = {"Clip",    "Track",    "Dur",  "SR / Bit / Ch", "LUFS I",
                                            "DG LUFS", "dBTP",     "LRA",  "Max M",         "Max S",
                                            "Leq(m)",  "Dialnorm", "Clips"};
    // Takes the names by value, so each expectation can extend a base list without altering it for
    // the next one.
    const auto with = [](std::vector<std::string> names, std::initializer_list<const char*> more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    const auto all = with(fixed, {"EBU", "NFLX", "AMZN", "USB", "YT", "THEA", "TRLR"});
    // An options record with no keys at all behaves as if everything were ticked and measured.
    EXPECT_EQ(headers(Json::object()), all);
    EXPECT_EQ(headers(make_analysis_opts(ALL, 1)), all);
    std::vector<std::string> no_dg = fixed;
    no_dg.erase(no_dg.begin() + 5);
    EXPECT_EQ(headers(make_analysis_opts(all_but({"Netflix", "Amazon"}), 1)),
              with(no_dg, {"EBU", "USB", "YT", "THEA", "TRLR"}));
    std::vector<std::string> no_leqm = fixed;
    no_leqm.erase(no_leqm.begin() + 10);
    EXPECT_EQ(headers(make_analysis_opts(all_but({"Cinema Trailer"}), 1)),
              with(no_leqm, {"EBU", "NFLX", "AMZN", "USB", "YT", "THEA"}));
    std::vector<std::string> neither = no_dg;
    // Leq(m) is at index 9 here, not 10, because DG LUFS has already been taken out of no_dg.
    neither.erase(neither.begin() + 9);
    EXPECT_EQ(headers(make_analysis_opts({"EBU R128"}, 1)), with(neither, {"EBU"}));
    // An options record written by hand, out of order and with a key no longer known.
    Json opts = Json::parse(R"({"enabled_standards": ["YouTube", "Gone Standard", "EBU R128"], "run_di": false,
                                "run_leqm": false})");
    EXPECT_EQ(headers(opts), with(neither, {"EBU", "YT"}));
    // Custom specs follow the built-ins; one without a code or label is headed like any key.
    StandardSpec spec;
    // A true peak limit alone needs neither dialog-gated loudness nor Leq(m), so the fixed columns
    // expected below stay the same.
    spec.tp_max = -3.0;
    set_custom_standards({DeliveryStandard{"Promo", "Promo (web)", "PRM", spec, true},
                          DeliveryStandard{"loud spot", "", "", spec, true}});
    // The two custom keys are listed in the reverse of their registered order, and before the
    // built-in, to show that the columns ignore the order of the options. With an empty code the
    // heading is made from the key, "loud spot" giving "LOUD", and an empty label falls back to
    // the whole key.
    opts["enabled_standards"] = {"loud spot", "Promo", "EBU R128"};
    EXPECT_EQ(headers(opts), with(neither, {"EBU", "PRM", "LOUD"}));
    EXPECT_EQ(verdict_standards(AnalysisOptions::from_json(opts)).back().label, "loud spot");
    // The custom standards are shared by the whole process, so leaving them set would add them to
    // the tables of later tests.
    set_custom_standards({});
}

TEST(ReportTable, CellTexts) {
    LoudnessResult m;
    m.name = "Dx_Line_01";
    m.track = "Dx";
    // Durations are cut down to whole seconds, not rounded: 125.99 s reads 2:05, not 2:06. Levels
    // are rounded, so -16.96 reads -17.0.
    m.duration = 125.99;
    m.sample_rate = 48000;
    m.bit_depth = 24;
    m.channels = 6;
    m.lufs = -23.04;
    m.dialog_lufs = kNaN;
    m.true_peak = -0.55;
    m.lra = 4.24;
    m.max_momentary = -12.36;
    m.max_short_term = -16.96;
    m.leqm = 82.0;
    m.dialnorm = -23;
    m.clip_count = 3;

    // Starts as a copy of the measured clip and then loses values one by one. NaN, minus infinity
    // and an unset dialnorm all read as a dash, while a sample rate or bit depth of 0 means not
    // known and reads as "?".
    LoudnessResult silent = m;
    silent.duration = 7.0;
    silent.lufs = -INFINITY;
    silent.dialnorm.reset();
    silent.sample_rate = 0;
    silent.bit_depth = 0;
    silent.max_momentary = kNaN;
    silent.max_short_term = -INFINITY;

    // A bit depth of 0 is not always unknown: with encoding FLOAT it reads "32-bit float" and with
    // DOUBLE "64-bit float". The encoding has to be looked at before falling back to "?".
    LoudnessResult floating = m;
    floating.bit_depth = 0;
    floating.encoding = "FLOAT";
    LoudnessResult doubles = floating;
    doubles.encoding = "DOUBLE";

    const LoudnessResult failed = LoudnessResult::error_record(
        "Broken", "FX", "/x/Broken.wav", "Error opening '/x/Broken.wav': Format not recognised. 😀 tail");
    // An error row shows the first 40 characters of its message in the duration column. Here the
    // emoji is the 40th character but takes two UTF-16 units, so a cut at 40 QString units would
    // split it in half. The expected text keeps it whole and drops "bc".
    const LoudnessResult emoji = LoudnessResult::error_record("E", "FX", "", std::string(39, 'a') + "😀bc");

    struct Case {
        const LoudnessResult* result;
        ReportColumn column;
        QString text;
    };
    const Case cases[] = {
        {&m, ReportColumn::Clip, "Dx_Line_01"},
        {&m, ReportColumn::Track, "Dx"},
        {&m, ReportColumn::Dur, "2:05"},
        {&m, ReportColumn::Format, "48000 / 24b / 6ch"},
        {&m, ReportColumn::Lufs, "-23.0"},
        {&m, ReportColumn::DialogLufs, "—"},
        {&m, ReportColumn::TruePeak, "-0.6"},
        {&m, ReportColumn::Lra, "4.2"},
        {&m, ReportColumn::MaxMomentary, "-12.4"},
        {&m, ReportColumn::MaxShortTerm, "-17.0"},
        {&silent, ReportColumn::MaxMomentary, "—"},
        {&silent, ReportColumn::MaxShortTerm, "—"},
        {&failed, ReportColumn::MaxMomentary, "—"},
        {&m, ReportColumn::Leqm, "82.0"},
        {&m, ReportColumn::Dialnorm, "-23"},
        {&m, ReportColumn::Clips, "3"},
        {&silent, ReportColumn::Dur, "0:07"},
        {&silent, ReportColumn::Format, "? / ?b / 6ch"},
        {&floating, ReportColumn::Format, "48000 / 32-bit float / 6ch"},
        {&doubles, ReportColumn::Format, "48000 / 64-bit float / 6ch"},
        {&silent, ReportColumn::Lufs, "—"},
        {&silent, ReportColumn::Dialnorm, "—"},
        {&failed, ReportColumn::Clip, "Broken"},
        {&failed, ReportColumn::Track, "FX"},
        {&failed, ReportColumn::Dur, "Error opening '/x/Broken.wav': Format no"},
        {&failed, ReportColumn::Format, "—"},
        {&failed, ReportColumn::Clips, "—"},
        {&emoji, ReportColumn::Dur, QString::fromStdString(std::string(39, 'a') + "😀")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result->name + " column " + std::to_string(int(c.column)));
        EXPECT_EQ(cell_text(*c.result, c.column), c.text);
    }
    // The first 40 characters of this message hold no emoji, so here the QString size equals the
    // character count.
    EXPECT_EQ(cell_text(failed, ReportColumn::Dur).size(), 40);
}

TEST(ReportTable, FixedLimitsColourTheValues) {
    struct Case {
        ReportColumn column;
        double value;
        Judgement want;
    };
    // Both ends of a range count as inside, so -24.0 and -22.0 LUFS pass. A value that was not
    // measured gets no colour instead of red, and columns without a fixed limit, such as Lra and
    // Dur, stay uncoloured at any value.
    const Case cases[] = {
        {ReportColumn::Lufs, -23.0, Judgement::Pass},
        {ReportColumn::Lufs, -24.0, Judgement::Pass},
        {ReportColumn::Lufs, -22.0, Judgement::Pass},
        {ReportColumn::Lufs, -21.95, Judgement::Fail},
        {ReportColumn::Lufs, -24.05, Judgement::Fail},
        {ReportColumn::Lufs, kNaN, Judgement::None},
        {ReportColumn::Lufs, -INFINITY, Judgement::None},
        {ReportColumn::DialogLufs, -27.0, Judgement::Pass},
        {ReportColumn::DialogLufs, -25.0, Judgement::Pass},
        {ReportColumn::DialogLufs, -24.9, Judgement::Fail},
        {ReportColumn::DialogLufs, -29.1, Judgement::Fail},
        {ReportColumn::DialogLufs, kNaN, Judgement::None},
        {ReportColumn::TruePeak, -1.0, Judgement::Pass},
        {ReportColumn::TruePeak, -0.5, Judgement::Fail},
        {ReportColumn::TruePeak, kNaN, Judgement::None},
        {ReportColumn::Leqm, 85.0, Judgement::Pass},
        {ReportColumn::Leqm, 85.1, Judgement::Fail},
        {ReportColumn::Leqm, kNaN, Judgement::None},
        {ReportColumn::Lra, 30.0, Judgement::None},
        {ReportColumn::Dur, 1.0, Judgement::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.column)) + " at " + std::to_string(c.value));
        LoudnessResult r;
        // Every measurement gets the same number, so the result can differ only through the limit
        // of the column asked for.
        r.lufs = r.dialog_lufs = r.true_peak = r.leqm = r.lra = r.duration = c.value;
        EXPECT_EQ(cell_judgement(r, c.column), c.want);
    }
    // A clip count of zero leaves the cell uncoloured, not green; the column only ever turns red.
    LoudnessResult r;
    EXPECT_EQ(cell_judgement(r, ReportColumn::Clips), Judgement::None);
    r.clip_count = 1;
    EXPECT_EQ(cell_judgement(r, ReportColumn::Clips), Judgement::Fail);
    // Error rows stay uncoloured whatever they hold.
    LoudnessResult failed = LoudnessResult::error_record("a", "b", "", "boom");
    // Both values would be red on a measured row, 5 clips being above 0 and 0.0 LUFS above -22.0,
    // so the missing colour can only come from the error.
    failed.clip_count = 5;
    failed.lufs = 0.0;
    EXPECT_EQ(cell_judgement(failed, ReportColumn::Clips), Judgement::None);
    EXPECT_EQ(cell_judgement(failed, ReportColumn::Lufs), Judgement::None);
}

TEST(ReportTable, DialogInfoTooltipAndCompletion) {
    LoudnessResult r;
    EXPECT_EQ(cell_tooltip(r, ReportColumn::DialogLufs), QString());
    r.dialog_info = "No speech detected";
    EXPECT_EQ(cell_tooltip(r, ReportColumn::DialogLufs), "No speech detected");  // NaN value, tip kept
    EXPECT_EQ(cell_tooltip(r, ReportColumn::Lufs), QString());
    // The clip count is printed as passed in, without subtracting the errors, and the wording
    // changes once there is at least one error.
    EXPECT_EQ(completion_text(3, 1), "Done — 3 clips analysed, 1 error(s).");
    EXPECT_EQ(completion_text(3, 0), "Done — 3 clip(s) analysed.");
}

// A verdict cell reads without its colour; its tooltip says why and what gain the clip needs.
TEST(ReportTable, VerdictCellsTextColourAndTooltip) {
    // The results are dereferenced unchecked, so these keys must name built-ins. The copies also
    // have to outlive the cases, which hold pointers to them.
    const StandardSpec ebu = *find_standard("EBU R128");
    const StandardSpec netflix = *find_standard("Netflix");
    const StandardSpec trailer = *find_standard("Cinema Trailer");
    const auto clip = [](double lufs, double true_peak) {
        LoudnessResult r;
        r.lufs = lufs;
        r.true_peak = true_peak;
        return r;
    };
    // Netflix is judged on dialog-gated loudness, which is left unmeasured here. The integrated
    // -27.0 LUFS does not stand in for it, so the verdict stays open and the tooltip gives the
    // reason without the block count.
    LoudnessResult no_speech = clip(-27.0, -3.0);
    no_speech.dialog_info = "No speech detected (0/40 blocks)";
    LoudnessResult trailer_clip = clip(-20.0, -4.0);
    trailer_clip.leqm = 82.0;
    struct Case {
        const char* what;
        LoudnessResult result;
        const StandardSpec* spec;
        QString text;
        Judgement colour;
        QString tooltip;
    };
    // Gain runs to the middle of the range, -23.0 for EBU R128: a clip at -21.4 needs -1.6 dB,
    // which takes its true peak from -0.7 to -2.3. With only an upper limit the gain runs up to
    // it, so Leq(m) 82.0 against 85.0 gives +3.0. The tooltips use the typographic minus sign,
    // unlike the hyphen in the cell texts, and a zero gain has no sign.
    const Case cases[] = {
        {"too loud", clip(-21.4, -0.7), &ebu, "FAIL", Judgement::Fail,
         "integrated −21.4 LUFS above −22.0; gain −1.6 dB, true peak after −2.3 dBTP"},
        {"a pass has the gain only", clip(-23.4, -3.0), &ebu, "PASS", Judgement::Pass,
         "gain +0.4 dB, true peak after −2.6 dBTP"},
        {"on target", clip(-23.0, -3.0), &ebu, "PASS", Judgement::Pass,
         "gain 0.0 dB, true peak after −3.0 dBTP"},
        {"no speech", no_speech, &netflix, "?", Judgement::Open, "no speech detected"},
        {"no true peak", clip(-23.0, kNaN), &ebu, "?", Judgement::Open,
         "true peak not measured; gain 0.0 dB"},
        {"Leq(m) only", trailer_clip, &trailer, "PASS", Judgement::Pass,
         "gain +3.0 dB, true peak after −1.0 dBTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdict v = judge_standard(c.result, *c.spec);
        EXPECT_EQ(verdict_text(v), c.text);
        EXPECT_EQ(verdict_judgement(v), c.colour);
        EXPECT_EQ(verdict_tooltip(v), c.tooltip);
    }
    // With no reason, gain or peak to report the tooltip is empty, so no stray separators may be
    // left behind.
    EXPECT_EQ(verdict_tooltip(Verdict{VerdictOutcome::Pass, "", std::nullopt, std::nullopt}), QString());

    const DeliveryStandard standard = verdict_standards(AnalysisOptions{}).front();
    EXPECT_EQ(verdict_header_tooltip(standard),
              "EBU R128: −24.0 to −22.0 LUFS, TP ≤ −1.0 dBTP, LRA ≤ 20.0 LU");
}

// The line under the table names exactly the limits cell_judgement colours by, for the columns shown.
TEST(ReportTable, ColourLimitsLineNamesTheFixedLimits) {
    const AnalysisOptions all = AnalysisOptions::from_json(make_analysis_opts(ALL, 1));
    EXPECT_EQ(
        colour_limits_text(active_columns(all, verdict_standards(all))),
        "Green and red show fixed limits, whatever the standards ticked: LUFS I −24.0 to −22.0 LUFS (EBU "
        "R128)"
        " · DG LUFS −29.0 to −25.0 LUFS (Netflix, Amazon) · dBTP ≤ −1.0 · Leq(m) ≤ 85.0 dB (Cinema Trailer)"
        " · Clips red above 0. Each standard's verdict is in its own column.");
    const AnalysisOptions ebu = AnalysisOptions::from_json(make_analysis_opts({"EBU R128"}, 1));
    // The standards list is empty on purpose: the sentence depends on the measurement columns
    // alone, and the DG LUFS and Leq(m) parts disappear with their columns.
    EXPECT_EQ(colour_limits_text(active_columns(ebu, {})),
              "Green and red show fixed limits, whatever the standards ticked: LUFS I −24.0 to −22.0 LUFS "
              "(EBU R128)"
              " · dBTP ≤ −1.0 · Clips red above 0.");
    // The named bounds are where the colours change.
    struct Edge {
        ReportColumn column;
        double inside, outside;
    };
    // Values are judged unrounded. At -21.99 LUFS the cell reads -22.0, the permitted limit, and
    // is still red.
    for (const Edge& e :
         {Edge{ReportColumn::Lufs, -24.0, -24.01}, Edge{ReportColumn::Lufs, -22.0, -21.99},
          Edge{ReportColumn::DialogLufs, -29.0, -29.01}, Edge{ReportColumn::DialogLufs, -25.0, -24.99},
          Edge{ReportColumn::TruePeak, -1.0, -0.99}, Edge{ReportColumn::Leqm, 85.0, 85.01}}) {
        SCOPED_TRACE(int(e.column));
        LoudnessResult r;
        r.lufs = r.dialog_lufs = r.true_peak = r.leqm = e.inside;
        EXPECT_EQ(cell_judgement(r, e.column), Judgement::Pass);
        r.lufs = r.dialog_lufs = r.true_peak = r.leqm = e.outside;
        EXPECT_EQ(cell_judgement(r, e.column), Judgement::Fail);
    }
}

TEST(AnalysisClips, MapTakesTheFirstClipOfANameAndSkipsMissingMedia) {
    Json locations = {{"file_locations", Json::array()}};
    Json clips = {{"clips", Json::array()}};
    int id = 0;
    // The shared file_id is what ties a path in one media map to a clip name in the other, so both
    // entries must be added together.
    const auto add_file = [&](const std::string& path, const std::string& clip) {
        const std::string file_id = std::to_string(++id);
        locations["file_locations"].push_back({{"file_id", file_id}, {"path", path}});
        clips["clips"].push_back({{"clip_full_name", clip}, {"file_id", file_id}});
    };
    // A 5.1 clip as six channel files, listed in Pro Tools' channel order.
    for (const char* ch : {"L", "C", "R", "Ls", "Rs", "LFE"})
        add_file(std::string("/s/Audio Files/Rain.") + ch + ".wav", std::string("Rain.") + ch);
    add_file("/s/Audio Files/Line_01.wav", "Line_01");
    add_file("/s/Audio Files/Knock.wav", "Knock");
    const SessionMedia media = _build_session_media(locations, clips);

    // The third field is the start that ends up in the map. "Ghost" has no media, "Line_01"
    // appears three times on two tracks, and "Rain" carries no channel suffix although its files
    // do.
    const ClipData clip_data = {
        {"Dx",
         {{"Line_01", "Line_01", 4800, 9600},
          {"Ghost", "Ghost", 0, 10},
          {"Line_01", "Line_01", 20000, 30000}}},
        {"Amb", {{"Rain", "Rain", 0, 480000}}},
        {"FX", {{"Knock", "Knock", 100, 200}, {"Line_01", "Line_01", 7, 9}}},
    };
    // Entries keep the order of first appearance, track by track. Line_01 therefore keeps track Dx
    // and start 4800; its later places at 20000 and on FX add nothing.
    const ClipFileMap map = build_clip_file_map(clip_data, media);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].name, "Line_01");
    EXPECT_EQ(map[0].track, "Dx");
    EXPECT_EQ(map[0].start, 4800);
    EXPECT_EQ(map[0].files, (std::vector<std::string>{"/s/Audio Files/Line_01.wav"}));
    EXPECT_EQ(map[1].name, "Rain");
    EXPECT_EQ(map[1].track, "Amb");
    // The channel files come back sorted by path, not in the order they were listed, which puts
    // LFE between L and Ls.
    EXPECT_EQ(map[1].files,
              (std::vector<std::string>{"/s/Audio Files/Rain.C.wav", "/s/Audio Files/Rain.L.wav",
                                        "/s/Audio Files/Rain.LFE.wav", "/s/Audio Files/Rain.Ls.wav",
                                        "/s/Audio Files/Rain.R.wav", "/s/Audio Files/Rain.Rs.wav"}));
    EXPECT_EQ(map[2].name, "Knock");
    EXPECT_EQ(map[2].start, 100);
    // Without media the map is empty; clips are not listed with an empty set of files.
    EXPECT_TRUE(build_clip_file_map(clip_data, SessionMedia{}).empty());
}

// Clips whose names differ only in letter case are measured each from its own files, through the
// whole resolution: the stand-in's export and media answers, then the clip map.
TEST(AnalysisClips, NamesThatDifferOnlyInCaseKeepTheirOwnFiles) {
    test::CaseVariantService service;
    const AnalysisClips found = resolve_clips_for_analysis(service.link());
    // The loop compares the two lists position by position, so their sizes must agree before
    // either is indexed, and the order of the clips is checked along with their contents.
    ASSERT_EQ(found.clip_file_map.size(), test::case_variant_clips().size());
    for (size_t i = 0; i < found.clip_file_map.size(); ++i) {
        const test::CaseVariantClip& want = test::case_variant_clips()[i];
        SCOPED_TRACE(want.clip);
        EXPECT_EQ(found.clip_file_map[i].name, want.clip);
        EXPECT_EQ(found.clip_file_map[i].track, want.track);
        EXPECT_EQ(found.clip_file_map[i].files, service.files_of(want));
    }
}

TEST(ReportChecks, FfmpegMustBeARegularFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ffmpeg");
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement. It is empty and not executable, yet must count as present: the check looks at the
    // kind of file, not at whether it runs.
    QFile(file).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkpath("folder");
    QFile::link(file, dir.filePath("link"));
    // The target "gone" is never created, so this link leads nowhere. Links are judged by what
    // they point to, which is why the other link counts as present and this one does not.
    QFile::link(dir.filePath("gone"), dir.filePath("dangling"));
    struct Case {
        QString path;
        bool present;
    };
    for (const Case& c : {Case{file, true}, Case{dir.filePath("link"), true},
                          Case{dir.filePath("dangling"), false}, Case{dir.filePath("folder"), false},
                          Case{dir.filePath("missing"), false}, Case{QString(), false}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ffmpeg_present(c.path), c.present);
    }
}

TEST(ReportChecks, BoxTexts) {
    EXPECT_EQ(
        ffmpeg_not_found_text("/Apps/Velmor/ffmpeg_bin/ffmpeg"),
        QString("ffmpeg binary not found at:\n/Apps/Velmor/ffmpeg_bin/ffmpeg\n\nDownload a static macOS "
                "build from ") +
            FFMPEG_DOWNLOAD_URL + "\nand place it at  ffmpeg_bin/ffmpeg  next to the app.");
    const QString missing =
        missing_dependencies_text({"libdi.dylib", "libdi.dylib not found at /r/libdi.dylib"});
    EXPECT_TRUE(missing.startsWith("The loudness report requires additional packages."));
    // Matching the end of the text shows that the short name comes last, with no path after it.
    EXPECT_TRUE(missing.endsWith("\n\nMissing: libdi.dylib"));
}
