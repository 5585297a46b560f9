// delivery_specs.json: every way a file is refused (one message naming the problem and where,
// no standard used at all), a good file read back field by field in file order, the 1 MB limit taken
// from the size before reading, files that are not files, and the file never written.
#include "velmor/loudness/delivery_specs_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>

#include "blocking_fifo.h"
#include "file_bytes.h"
#include "log_lines.h"
#include "temp_env.h"

namespace velmor {
namespace {

// The custom specs in effect are process-wide: each test leaves none behind.
class DeliverySpecsFile : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so a failure does not carry its specs into the
    // next test.
    void TearDown() override { set_custom_standards({}); }
};

// Each text breaks one rule, and the message must say which standard, field or position is at
// fault. Positions count from 1: in the unclosed text the opening quote is at column 17, 5000
// characters follow, and the input ends at column 5018.
TEST_F(DeliverySpecsFile, RefusalsNameTheProblemAndWhere) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // after "delivery_specs.json refused: "
    };
    // 33 specs, one over the limit. Their keys S0 to S32 are short and all different, so the
    // derived codes do not clash and the count is the only thing wrong.
    std::string many = "{";
    for (int i = 0; i < 33; ++i)
        many += (i ? ", " : "") + ("\"S" + std::to_string(i) + "\": {\"tp_max\": -1}");
    many += "}";
    // Quoted input is cut after 60 characters and marked with "…": 60 of these 100 letters remain.
    // In the unclosed text the opening quote counts as one of the 60, which leaves 59 letters x.
    const std::string long_key(100, 'K');
    // Some rows rest on their exact characters. Byte 0xE8 opens a multi-byte UTF-8 sequence that
    // the "n" at column 6 cannot continue, so the error is placed there. Upper-casing turns each ß
    // into SS, so a four-character key gives a code of eight. 4294967296 is 2^32, which a 32-bit
    // int cannot hold and would wrap to 0. The numbers too large to hold are reported at the
    // column of their first digit: 13 for 1e400, 18 for the long one.
    const Case cases[] = {
        // The file as a whole.
        {"empty", " \n",
         "the file is empty; it must hold one JSON object from a standard's key to its limits ({} for none)"},
        {"a list", "[{\"tp_max\": -1}]",
         "the file must hold one JSON object from a standard's key to its limits, not a list"},
        {"a text", "\"EBU\"", "the file must hold one JSON object from a standard's key to its limits, not a text"},
        {"trailing comma", "{\n  \"A\": {\"tp_max\": -1},\n}",
         "not valid JSON at line 3, column 1: syntax error while parsing object key - unexpected '}'; "
         "expected string literal"},
        {"not UTF-8", "{\"Sc\xe8ne\": {\"tp_max\": -1}}",
         "not valid JSON at line 1, column 6: syntax error while parsing object key - invalid string: "
         "ill-formed UTF-8 byte"},
        {"unclosed text", "{\"A\": {\"label\": \"" + std::string(5000, 'x'),
         "not valid JSON at line 1, column 5018: syntax error while parsing value - invalid string: missing "
         "closing "
         "quote; last read: '\"" +
             std::string(59, 'x') + "…'"},
        {"too many specs", many, "the file holds 33 specs; at most 32 are read"},
        // Keys and codes that would name two standards.
        {"built-in key", R"({"Netflix": {"tp_max": -1}})",
         "standard \"Netflix\" clashes with the built-in standard \"Netflix\" (keys and short codes must all "
         "differ, "
         "letter case ignored)"},
        {"built-in key, other case", R"({"cinema TRAILER": {"tp_max": -1}})",
         "standard \"cinema TRAILER\" clashes with the built-in standard \"Cinema Trailer\""},
        {"key is a built-in code", R"({"ebu": {"tp_max": -1}})",
         "standard \"ebu\" clashes with the short code \"EBU\" of the built-in standard \"EBU R128\""},
        {"code is a built-in code", R"({"Loud": {"tp_max": -1, "code": "nflx"}})",
         "standard \"Loud\", field \"code\" \"nflx\" clashes with the short code \"NFLX\" of the built-in "
         "standard "
         "\"Netflix\""},
        {"code from the key is a built-in code", R"({"Theatre Mix": {"tp_max": -1}})",
         "standard \"Theatre Mix\": its short code \"THEA\" (its key's first four characters; set \"code\" to "
         "choose "
         "another) clashes with the short code \"THEA\" of the built-in standard \"Theatrical\""},
        {"two custom codes",
         R"({"Loud A": {"tp_max": -1, "code": "LA"}, "Loud B": {"tp_max": -2, "code": "la"}})",
         "standard \"Loud B\", field \"code\" \"la\" clashes with the short code \"LA\" of standard \"Loud A\""},
        {"custom key is another's code", R"({"Loud": {"tp_max": -1, "code": "X"}, "x": {"tp_max": -2}})",
         "standard \"x\" clashes with the short code \"X\" of standard \"Loud\""},
        {"two keys, one code", R"({"Loud One": {"tp_max": -1}, "Loud Two": {"tp_max": -2}})",
         "standard \"Loud Two\": its short code \"LOUD\" (its key's first four characters; set \"code\" to "
         "choose "
         "another) clashes with the short code \"LOUD\" of standard \"Loud One\""},
        {"keys differing in case",
         R"({"Loud": {"tp_max": -1, "code": "L1"}, "LOUD": {"tp_max": -2, "code": "L2"}})",
         "standard \"LOUD\" clashes with standard \"Loud\""},
        {"key given twice", R"({"A": {"tp_max": -1}, "B": {"tp_max": -1}, "A": {"tp_max": -2}})",
         "standard \"A\" is given twice"},
        {"field given twice", R"({"A": {"tp_max": -1, "lra_max": 20, "tp_max": -2}})",
         "standard \"A\", field \"tp_max\" is given twice"},
        {"empty key", R"({"": {"tp_max": -1}})", "standard \"\": a key must not be empty"},
        {"key with a comma", R"({"Loud, quiet": {"tp_max": -1, "code": "LQ"}})",
         "standard \"Loud, quiet\": a key must not hold a comma (velmor-measure --standards separates standards "
         "with "
         "commas)"},
        {"key with a space at its end", R"({"Loud ": {"tp_max": -1}})",
         "standard \"Loud \": a key must not begin or end with a space"},
        {"key with a line break", R"({"Loud\nTV": {"tp_max": -1}})",
         "standard \"Loud\\nTV\": a key must not hold control characters (such as a line break)"},
        // Fields.
        {"standard not an object", R"({"A": -23})", "standard \"A\" must be an object of limits, not a number"},
        {"unknown field", R"({"A": {"tp_max": -1, "lufs_max": -20}})",
         "standard \"A\": unknown field \"lufs_max\" (known: lufs, dialog_gated, tp_max, lra_max, leqm_max, "
         "label, code, "
         "max_short_term, max_momentary, sample_rates, bit_depths)"},
        {"number as text", R"({"A": {"tp_max": "-1"}})",
         "standard \"A\", field \"tp_max\" must be a number or null, not a text"},
        {"limit as list", R"({"A": {"max_momentary": [-10]}})",
         "standard \"A\", field \"max_momentary\" must be a number or null, not a list"},
        {"flag as text", R"({"A": {"lufs": [-24, -22], "dialog_gated": "yes"}})",
         "standard \"A\", field \"dialog_gated\" must be true, false or null, not a text"},
        {"label as number", R"({"A": {"tp_max": -1, "label": 5}})",
         "standard \"A\", field \"label\" must be a text or null, not a number"},
        {"label with a tab", R"({"A": {"tp_max": -1, "label": "Loud\tTV"}})",
         "standard \"A\", field \"label\" must not hold control characters (such as a line break)"},
        {"code too long", R"({"A": {"tp_max": -1, "code": "LOUDER"}})",
         "standard \"A\", field \"code\": \"LOUDER\" is longer than 5 characters"},
        {"code empty", R"({"A": {"tp_max": -1, "code": ""}})",
         "standard \"A\", field \"code\" must not be empty"},
        {"code as number", R"({"A": {"tp_max": -1, "code": 7}})",
         "standard \"A\", field \"code\" must be a text or null, not a number"},
        {"code from the key grows when upper-cased", R"({"ßßßß": {"tp_max": -1}})",
         "standard \"ßßßß\": its short code \"SSSSSSSS\" (its key's first four characters; set \"code\" to "
         "choose "
         "another) is longer than 5 characters"},
        {"lufs one number", R"({"A": {"lufs": -23}})",
         "standard \"A\", field \"lufs\" must be [low, high], each a number of LUFS or null for no bound, not "
         "-23"},
        {"lufs one end", R"({"A": {"lufs": [-23]}})",
         "standard \"A\", field \"lufs\" must be [low, high], each a number of LUFS or null for no bound; it has "
         "1 entry"},
        {"lufs three ends", R"({"A": {"lufs": [-24, -23, -22]}})", "; it has 3 entries"},
        {"lufs end as text", R"({"A": {"lufs": ["-24", -22]}})",
         "standard \"A\", field \"lufs\" must be [low, high], each a number of LUFS or null for no bound; its "
         "low end "
         "is \"-24\""},
        {"lufs low above high", R"({"A": {"lufs": [-20, -24.5]}})",
         "standard \"A\", field \"lufs\": low -20 is above high -24.5"},
        {"number out of range", "{\"A\": {\n  \"lufs\": [-24, -22],\n  \"tp_max\": 1e400}}",
         "not valid JSON at line 3, column 13: the number 1e400 is too large to hold"},
        {"a long number out of range", "{\"A\": {\"tp_max\": 1" + std::string(400, '0') + "}}",
         "not valid JSON at line 1, column 18: the number 1" + std::string(59, '0') +
             "… is too large to hold"},
        {"sample rates as number", R"({"A": {"sample_rates": 48000}})",
         "standard \"A\", field \"sample_rates\" must be a list of sample rates in Hz (whole numbers above 0), "
         "not a "
         "number"},
        {"sample rate with a fraction", R"({"A": {"sample_rates": [48000, 44100.5]}})",
         "standard \"A\", field \"sample_rates\" must be a list of sample rates in Hz (whole numbers above 0); "
         "entry 2 "
         "is 44100.5"},
        {"sample rate zero", R"({"A": {"sample_rates": [0]}})", "; entry 1 is 0"},
        {"sample rate as text", R"({"A": {"sample_rates": ["48k"]}})", "; entry 1 is \"48k\""},
        {"sample rate beyond any int", R"({"A": {"sample_rates": [4294967296]}})", "; entry 1 is 4294967296"},
        {"bit depth too wide", R"({"A": {"bit_depths": [24, 128]}})",
         "standard \"A\", field \"bit_depths\" must be a list of bit depths (whole numbers from 1 to 64, or 0 "
         "for "
         "floating point); entry 2 is 128"},
        {"bit depth negative", R"({"A": {"bit_depths": [-1]}})", "; entry 1 is -1"},
        {"no limit at all", R"({"A": {"label": "Loud", "code": "LD"}})",
         "standard \"A\" sets no limit: give at least one of lufs, tp_max, lra_max, leqm_max, max_short_term, "
         "max_momentary, sample_rates, bit_depths"},
        {"open range both ends", R"({"A": {"lufs": [null, null], "sample_rates": []}})",
         "standard \"A\" sets no limit"},
        {"dialog gating without a range", R"({"A": {"dialog_gated": true, "tp_max": -2}})",
         "standard \"A\", field \"dialog_gated\" needs a \"lufs\" range to apply to"},
        {"a bad standard after good ones", R"({"Good": {"tp_max": -1}, "Bad": {"tp_max": true}})",
         "standard \"Bad\", field \"tp_max\" must be a number or null, not true or false"},
        {"a very long key is cut in the message", "{\"" + long_key + "\": 5}",
         "standard \"" + std::string(60, 'K') + "…\" must be an object of limits, not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeliverySpecsRead read = parse_delivery_specs(c.text);
        // One fault drops the whole file: in the row with a good standard before a bad one, the
        // good one must not be returned either.
        EXPECT_TRUE(read.standards.empty());
        // The prefix must stand at the very start, since the same text is shown and logged without
        // anything added in front.
        EXPECT_EQ(read.refusal.rfind("delivery_specs.json refused: ", 0), 0u) << read.refusal;
        // Looked for anywhere in the refusal, so a row can give just the part that sets it apart,
        // such as "; it has 3 entries".
        EXPECT_NE(read.refusal.find(c.message), std::string::npos) << read.refusal;
    }
}

TEST_F(DeliverySpecsFile, EveryFieldIsReadInFileOrder) {
    // The specs cover the less obvious values that are accepted: 96000.0 is a whole number
    // although written with a point, a bit depth of 0 stands for floating point, and null means
    // the same as leaving the field out, for a limit as well as for a label or code.
    const DeliverySpecsRead read = parse_delivery_specs(R"({
      "Loud TV": {"label": "Loud TV network", "code": "LTV", "lufs": [-24, -22], "dialog_gated": true,
                  "tp_max": -2, "lra_max": 15.5, "leqm_max": 82, "max_short_term": -18, "max_momentary": -10,
                  "sample_rates": [48000, 96000.0], "bit_depths": [24, 0]},
      "podcast": {"lufs": [null, -16], "tp_max": -1, "code": null, "label": null},
      "Österreich": {"lufs": [-24, null], "code": "ÖRF"},
      "Deliverable": {"sample_rates": [48000], "lra_max": null},
      "Hot":    {"tp_max": 0, "code": "H"}
    })");
    // An assertion, because the lines below index into `standards`, which is empty after a
    // refusal.
    ASSERT_EQ(read.refusal, "");
    // Collected in the order read. The keys are not in alphabetical order, so a parser that sorted
    // them, as a plain map would, fails the comparison below.
    std::vector<std::string> keys, labels, codes;
    for (const DeliveryStandard& s : read.standards) {
        keys.push_back(s.key);
        labels.push_back(s.label);
        codes.push_back(s.code);
        // Marks the standards as coming from the file rather than being built in.
        EXPECT_TRUE(s.custom);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Loud TV", "podcast", "Österreich", "Deliverable", "Hot"}));
    // A label left out or null falls back to the key, as for "podcast" and "Deliverable".
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Loud TV network", "podcast", "Österreich", "Deliverable", "Hot"}));
    // A missing code is the key's first four characters upper-cased, spaces at the end left out.
    EXPECT_EQ(codes, (std::vector<std::string>{"LTV", "PODC", "ÖRF", "DELI", "H"}));

    const StandardSpec& tv = read.standards[0].spec;
    // The range is optional, so it must be known to exist before its ends are read.
    ASSERT_TRUE(tv.lufs);
    EXPECT_EQ(tv.lufs->low, -24.0);
    EXPECT_EQ(tv.lufs->high, -22.0);
    EXPECT_TRUE(tv.dialog_gated);
    EXPECT_EQ(tv.tp_max, -2.0);
    EXPECT_EQ(tv.lra_max, 15.5);
    EXPECT_EQ(tv.leqm_max, 82.0);
    EXPECT_EQ(tv.max_short_term, -18.0);
    EXPECT_EQ(tv.max_momentary, -10.0);
    // Both rates arrive as ints, in the order of the file, the one written as 96000.0 included.
    EXPECT_EQ(tv.sample_rates, (std::vector<int>{48000, 96000}));
    EXPECT_EQ(tv.bit_depths, (std::vector<int>{24, 0}));

    const StandardSpec& podcast = read.standards[1].spec;
    ASSERT_TRUE(podcast.lufs);
    // A null end leaves that side open: this range passes anything up to -16 LUFS. "Österreich"
    // below has the opposite, a lower bound alone.
    EXPECT_EQ(podcast.lufs->low, std::nullopt);
    EXPECT_EQ(podcast.lufs->high, -16.0);
    // Dialog gating is off unless the file asks for it.
    EXPECT_FALSE(podcast.dialog_gated);
    EXPECT_EQ(podcast.lra_max, std::nullopt);
    // A list left out stays empty, which sets no limit on the sample rate.
    EXPECT_TRUE(podcast.sample_rates.empty());
    EXPECT_EQ(read.standards[2].spec.lufs->low, -24.0);
    EXPECT_EQ(read.standards[2].spec.lufs->high, std::nullopt);
    EXPECT_EQ(read.standards[3].spec.lra_max, std::nullopt);  // null: no limit

    // Put in effect, they follow the built-ins and are found by key or code, case ignored.
    set_custom_standards(read.standards);
    // Built-in keys come first and the custom ones follow in file order, so the last five are
    // compared with the list collected above.
    const std::vector<std::string> all = delivery_standard_keys();
    ASSERT_EQ(all.size(), DELIVERY_STANDARDS.size() + 5);
    EXPECT_EQ(std::vector<std::string>(all.end() - 5, all.end()), keys);
    EXPECT_EQ(standard_key_for("ltv"), "Loud TV");
    // Case is ignored beyond ASCII too: the lower-case ö has to match the Ö of the code "ÖRF".
    EXPECT_EQ(standard_key_for("öRF"), "Österreich");
    EXPECT_EQ(standard_key_for("PODCAST"), "podcast");
    EXPECT_EQ(_standard_display_label("Loud TV"), "Loud TV network");
    EXPECT_EQ(_standard_short_code("podcast"), "PODC");
    ASSERT_TRUE(find_standard("Hot"));
    // A limit of 0 is a real limit and not the same as none. Code that tested the value for being
    // non-zero would lose it.
    EXPECT_EQ(find_standard("Hot")->tp_max, 0.0);

    // An empty object is the accepted way to have no custom standards; an empty file, by contrast,
    // is refused in the table above.
    EXPECT_EQ(parse_delivery_specs("{}").refusal, "");
    EXPECT_TRUE(parse_delivery_specs("{}").standards.empty());
}

// The support folder's file: absent is no message; refused is logged with its path, leaves no
// custom standard in effect (the built-ins stay) and the file exactly as it was.
TEST_F(DeliverySpecsFile, LoadingPutsSpecsInEffectOrRefusesWithoutTouchingTheFile) {
    // Gives the test a support folder of its own, which the path below and the log file are then
    // found in.
    test::TempSupportDir support;
    const QString path = support.file("delivery_specs.json");
    EXPECT_EQ(DELIVERY_SPECS_PATH(), path);

    // A leftover standard is put in effect first, so that the empty list after loading shows that
    // a missing file clears the specs and does not merely leave them alone.
    set_custom_standards({{"Old", "Old", "OLD", {}, true}});
    EXPECT_EQ(load_custom_standards(), "");
    EXPECT_TRUE(custom_standards().empty());
    // Looking for the file must neither create it nor write a log line: having no specs file is
    // the normal case.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(support.file("diagnostics.log")));

    test::write_bytes(path, R"({"Podcast": {"lufs": [-17, -15], "tp_max": -1}})");
    EXPECT_EQ(load_custom_standards(), "");
    // Guards the count before the key is looked at; the standard must also come last, behind the
    // built-in ones.
    ASSERT_EQ(custom_standards().size(), 1u);
    EXPECT_EQ(delivery_standard_keys().back(), "Podcast");

    // Hand-edited into a broken state: the refusal replaces the specs read before.
    const QByteArray broken = "{\"Podcast\": {\"lufs\": [-17, -15], \"tp_max\": \"-1\"}}\r\n";
    // The text ends in CR LF, so a rewrite that changed nothing but the line ending would show up
    // in the byte comparison below.
    test::write_bytes(path, broken);
    const std::string refusal = load_custom_standards();
    EXPECT_EQ(refusal,
              "delivery_specs.json refused: standard \"Podcast\", field \"tp_max\" must be a number or null, not "
              "a text");
    // The refusal is kept as well as returned, so later callers can ask for it without reading the
    // file again.
    EXPECT_EQ(custom_standards_refusal(), refusal);
    // The Podcast standard read a moment ago is gone too: the new file is refused as a whole and
    // the old specs do not stay in effect in its place.
    EXPECT_TRUE(custom_standards().empty());
    EXPECT_EQ(delivery_standard_keys().size(), DELIVERY_STANDARDS.size());
    // A built-in standard is still found by its short code after the refusal.
    EXPECT_EQ(standard_key_for("EBU"), "EBU R128");
    // The log line adds the full path to the message, which itself names only the file.
    EXPECT_TRUE(test::log_has("WARNING", QString::fromStdString(refusal) + " (" + path + ")"));
    EXPECT_EQ(test::read_bytes(path), broken);
    // The exact list shows that nothing else was left in the folder, such as a backup or temporary
    // copy; the log is the only addition.
    EXPECT_EQ(QDir(support.path()).entryList(QDir::Files),
              (QStringList{"delivery_specs.json", "diagnostics.log"}));
}

TEST_F(DeliverySpecsFile, OneMegabyteIsReadAndNoMoreIsReadAtAll) {
    test::TempSupportDir support;
    const QString path = support.file("delivery_specs.json");
    QByteArray text = R"({"Podcast": {"tp_max": -1}})";
    // Spaces after the closing brace are valid JSON, so the file can be filled to the exact limit:
    // 27 bytes of text and 1048549 spaces make 1048576.
    text += QByteArray(DELIVERY_SPECS_MAX_BYTES - text.size(), ' ');
    test::write_bytes(path, text);
    DeliverySpecsRead read = read_delivery_specs(path);
    EXPECT_EQ(read.refusal, "");
    EXPECT_EQ(read.standards.size(), 1u);

    // One more space changes nothing in the JSON but takes the size to 1048577, so the size alone
    // decides.
    test::write_bytes(path, text + " ");
    read = read_delivery_specs(path);
    EXPECT_EQ(
        read.refusal,
        "delivery_specs.json refused: the file holds 1048577 bytes; files over 1 MB (1048576 bytes) are not "
        "read");
    // The single standard from the read before must not survive in the result.
    EXPECT_TRUE(read.standards.empty());

    // 64 GB without a byte on disk: refused from its size, unread (reading would exhaust memory).
    QFile sparse(path);
    // Resizing sets the length without writing any data. The cast to qint64 comes before the shift
    // because 64 << 30 does not fit in a 32-bit int; the result is 68719476736.
    ASSERT_TRUE(sparse.resize(qint64(64) << 30));
    read = read_delivery_specs(path);
    EXPECT_EQ(read.refusal,
              "delivery_specs.json refused: the file holds 68719476736 bytes; files over 1 MB "
              "(1048576 bytes) are not read");
}

TEST_F(DeliverySpecsFile, WhatIsNoFileIsRefusedWithoutWaiting) {
    test::TempSupportDir support;
    const QString path = support.file("delivery_specs.json");
    ASSERT_TRUE(QDir().mkdir(path));
    // A folder at the path counts as a refusal with its own reason, not as a missing file.
    EXPECT_EQ(read_delivery_specs(path).refusal,
              "delivery_specs.json refused: cannot read the file: is a folder, not a file");
    // The same path is needed again for the pipe, which cannot be created while the folder exists.
    ASSERT_TRUE(QDir().rmdir(path));

    // Opening a named pipe for reading normally blocks until something opens it for writing, and
    // nothing here does. The reader therefore has to find out what kind of file it is before it
    // opens it in that way.
    test::make_fifo(path);
    // Declared outside the lambda so that the result can be checked once the call has finished.
    DeliverySpecsRead read;
    // The time limit turns a blocked read into a failure instead of a hanging test run, and the
    // assertion ends the test before an unfilled result is looked at.
    ASSERT_TRUE(
        test::finishes_within(path, std::chrono::seconds(10), [&] { read = read_delivery_specs(path); }));
    EXPECT_EQ(
        read.refusal,
        "delivery_specs.json refused: cannot read the file: is not a regular file (a named pipe, device or "
        "socket)");

    // A support folder that is itself a file holds no specs file.
    test::ScopedEnv blocked("VELMOR_SUPPORT_DIR", QFile::encodeName(support.file("diagnostics.log")));
    // The support folder's path now names this plain file, so no specs file can exist below it.
    test::write_bytes(support.file("diagnostics.log"), "");
    // That counts as having no specs file, just like an empty folder: no refusal, because there is
    // nothing for the user to correct in the specs.
    EXPECT_EQ(load_custom_standards(), "");
}

}  // namespace
}  // namespace velmor
