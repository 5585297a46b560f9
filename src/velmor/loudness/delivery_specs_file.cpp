// Reading delivery_specs.json: the file's size first, then the JSON (with the keys given twice
// noted while parsing, as the parsed object keeps only one of them), then each standard in file order.
// The first problem ends the reading and becomes the refusal.
#include "velmor/loudness/delivery_specs_file.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "common/json.h"
#include "diagnostics_log/diagnostics_log.h"
#include "platform/regular_file.h"
#include "platform/support_dir.h"

namespace velmor {

namespace {

// Turns a JSON file into either a full list of standards or one refusal text. Control runs from
// load_custom_standards through read_delivery_specs, which checks the file, and
// parse_delivery_specs to read_specs, which parses the text and then checks the fields and names
// of each standard. The helpers report a problem by calling refuse, which throws;
// parse_delivery_specs is the one place that catches it, so they have to run beneath that
// function. Nothing is kept here between calls: load_custom_standards hands the outcome to
// set_custom_standards.
constexpr char kRefused[] = "delivery_specs.json refused: ";
constexpr std::size_t kMaxCodeLength = 5;
// Longer keys and texts are cut in messages: the message must fit a dialog.
constexpr qsizetype kShownLength = 60;

// The first problem found; it ends the reading.
struct Problem {
    // Holds the text without the kRefused prefix, which refused() puts in front once the problem
    // is caught.
    std::string message;
};

// Does not return, so code after a check can rely on what was checked without an else. Problem is
// not derived from std::exception, so a handler for that type would not stop it.
[[noreturn]] void refuse(std::string message) { throw Problem{std::move(message)}; }

// `text` as a JSON string literal, as the user wrote it in the file (cut when very long).
std::string in_quotes(std::string_view text) {
    // fromUtf8 replaces malformed bytes, which matters because dump() below throws on text that is
    // not valid UTF-8.
    QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (shown.size() > kShownLength) {
        qsizetype end = kShownLength;
        // The cut must not split a surrogate pair: when the 60th UTF-16 unit is the first half of
        // one, 59 units are kept.
        if (shown.at(end - 1).isHighSurrogate()) --end;
        shown = shown.left(end) + QStringLiteral("…");
    }
    // dump() adds the quotes and escapes control characters, so a line break inside a key shows as
    // \n and the message stays on one line.
    return Json(shown.toStdString()).dump();
}

// Integers and floats share one name, as the number checks accept both.
std::string a_kind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::boolean:
            return "true or false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        default:
            break;
    }
    return "something else";
}

// A value for a message: numbers and short texts as written, other things by their kind.
std::string shown(const Json& value) {
    // Tested before dump(), which writes a non-finite number as null and would make the message
    // name a different value.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return "a number too large to hold";
    if (value.is_number() || value.is_boolean() || value.is_null()) return value.dump();
    if (value.is_string()) return in_quotes(value.get_ref<const std::string&>());
    return a_kind(value);
}

std::string spec_at(const std::string& key) { return "standard " + in_quotes(key); }
std::string field_at(const std::string& key, const std::string& field) {
    return spec_at(key) + ", field " + in_quotes(field);
}

// What is wrong with a key or a short code as a name to choose a standard by; "" when nothing.
// --standards splits at commas and trims each entry, so a name with a comma or with spaces at
// its ends could never be chosen.
std::string name_problem(const QString& name) {
    // Must come first: front() and back() below need at least one character.
    if (name.isEmpty()) return "must not be empty";
    if (name.front().isSpace() || name.back().isSpace()) return "must not begin or end with a space";
    // Catches control characters inside the name; a tab or line break at either end has already
    // been refused as a space.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return "must not hold control characters (such as a line break)";
    if (name.contains(QLatin1Char(',')))
        return "must not hold a comma (velmor-measure --standards separates standards with commas)";
    return {};
}

// Counts code points, so a character that takes two UTF-16 units or several UTF-8 bytes counts
// once.
qsizetype characters(const QString& text) { return text.toUcs4().size(); }

std::optional<double> number_field(const Json& value, const std::string& where) {
    // Null gives an empty optional, the same as leaving the field out: no limit of this kind.
    if (value.is_null()) return std::nullopt;
    if (!value.is_number()) refuse(where + " must be a number or null, not " + a_kind(value));
    const double number = value.get<double>();
    if (!std::isfinite(number)) refuse(where + " is a number too large to hold");
    return number;
}

std::optional<LufsRange> lufs_field(const Json& value, const std::string& where) {
    if (value.is_null()) return std::nullopt;
    const std::string form = " must be [low, high], each a number of LUFS or null for no bound";
    if (!value.is_array()) refuse(where + form + ", not " + shown(value));
    // Exactly two entries are required, so value[0] and value[1] below exist.
    if (value.size() != 2)
        refuse(where + form + "; it has " + std::to_string(value.size()) +
               (value.size() == 1 ? " entry" : " entries"));
    LufsRange range;
    // Pointers to both ends let one loop fill them: entry 0 goes to low, entry 1 to high.
    std::optional<double>* ends[] = {&range.low, &range.high};
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& end = value[i];
        // A null end stays unset, so [null, -14] yields an upper bound of -14 and no lower one.
        if (end.is_null()) continue;
        if (!end.is_number())
            refuse(where + form + "; its " + (i == 0 ? "low" : "high") + " end is " + shown(end));
        *ends[i] = number_field(end, where + (i == 0 ? " low" : " high"));
    }
    // Equal ends are accepted: [-23, -23] is a range of one value. dump() shows the two numbers
    // from the file.
    if (range.low && range.high && *range.low > *range.high)
        refuse(where + ": low " + value[0].dump() + " is above high " + value[1].dump());
    if (!range.low && !range.high) return std::nullopt;  // [null, null] bounds nothing
    return range;
}

// A list of whole numbers from `low` to `high`; `what` says what they are.
std::vector<int> whole_numbers_field(const Json& value, const std::string& where, double low, double high,
                                     const std::string& what) {
    // Null gives the same empty list as [], and an empty list means no restriction to the
    // judgement.
    if (value.is_null()) return {};
    if (!value.is_array()) refuse(where + " must be a list of " + what + ", not " + a_kind(value));
    std::vector<int> numbers;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& entry = value[i];
        // An entry that is not a number becomes NaN, which fails both range comparisons below and
        // is refused there together with the numbers out of range.
        const double number = entry.is_number() ? entry.get<double>() : std::nan("");
        // A float without a fraction passes, so 48000.0 is taken as 48000 while 44100.5 is
        // refused. The range is checked before the conversion to int below, which is undefined for
        // a value that int cannot hold.
        if (!(number >= low && number <= high) || number != std::floor(number))
            refuse(where + " must be a list of " + what + "; entry " + std::to_string(i + 1) + " is " +
                   shown(entry));
        numbers.push_back(int(number));
    }
    return numbers;
}

// Takes JSON booleans and null alone; 1 or "true" is refused instead of being converted.
bool optional_bool(const Json& value, const std::string& where) {
    if (value.is_null()) return false;
    if (!value.is_boolean()) refuse(where + " must be true, false or null, not " + a_kind(value));
    return value.get<bool>();
}

// Null and "" stay distinct for the caller: a null code leads to the derived one, while an empty
// code is refused by name_problem.
std::optional<std::string> text_field(const Json& value, const std::string& where) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) refuse(where + " must be a text or null, not " + a_kind(value));
    return value.get<std::string>();
}

// Feeds the message about unknown fields only; the chain in read_fields decides what is accepted.
// A new field needs an entry in both, and a new limit also one in sets_a_limit.
const char* const kFields[] = {"lufs",          "dialog_gated", "tp_max",    "lra_max",
                               "leqm_max",      "label",        "code",      "max_short_term",
                               "max_momentary", "sample_rates", "bit_depths"};

std::string field_list() {
    std::string list;
    for (const char* f : kFields) list += (list.empty() ? "" : ", ") + std::string(f);
    return list;
}

// dialog_gated, label and code do not count, since none of them restricts a clip alone. A limit
// left out here would get a standard that sets nothing else refused.
bool sets_a_limit(const StandardSpec& s) {
    return s.lufs || s.tp_max || s.lra_max || s.leqm_max || s.max_short_term || s.max_momentary ||
           !s.sample_rates.empty() || !s.bit_depths.empty();
}

// One standard's fields, in the file's order. Label and code are those the file gives ("" if none).
DeliveryStandard read_fields(const std::string& key, const Json& fields) {
    DeliveryStandard standard;
    standard.key = key;
    standard.custom = true;
    StandardSpec& spec = standard.spec;
    // Fields are checked one by one, so the first bad one is reported. Rules that join two fields,
    // such as dialog_gated needing lufs, wait for read_specs because either field may come first.
    for (const auto& [field, value] : fields.items()) {
        const std::string where = field_at(key, field);
        if (field == "lufs") {
            spec.lufs = lufs_field(value, where);
        } else if (field == "dialog_gated") {
            spec.dialog_gated = optional_bool(value, where);
        } else if (field == "tp_max") {
            spec.tp_max = number_field(value, where);
        } else if (field == "lra_max") {
            spec.lra_max = number_field(value, where);
        } else if (field == "leqm_max") {
            spec.leqm_max = number_field(value, where);
        } else if (field == "max_short_term") {
            spec.max_short_term = number_field(value, where);
        } else if (field == "max_momentary") {
            spec.max_momentary = number_field(value, where);
        } else if (field == "sample_rates") {
            spec.sample_rates =
                whole_numbers_field(value, where, 1, INT_MAX, "sample rates in Hz (whole numbers above 0)");
        } else if (field == "bit_depths") {
            spec.bit_depths = whole_numbers_field(
                value, where, 0, 64, "bit depths (whole numbers from 1 to 64, or 0 for floating point)");
        } else if (field == "label") {
            const std::optional<std::string> label = text_field(value, where);
            if (label) {
                const QString text = QString::fromStdString(*label);
                // A label may hold commas and outer spaces, unlike a code, because
                // standard_key_for matches keys and codes but not labels.
                for (const QChar c : text)
                    if (c.category() == QChar::Other_Control)
                        refuse(where + " must not hold control characters (such as a line break)");
                standard.label = *label;
            }
        } else if (field == "code") {
            const std::optional<std::string> code = text_field(value, where);
            if (code) {
                const QString text = QString::fromStdString(*code);
                if (const std::string problem = name_problem(text); !problem.empty())
                    refuse(where + " " + problem);
                // Measured in characters: "LOUDX" with five passes, six are refused. The code is
                // stored as typed, without upper-casing.
                if (std::size_t(characters(text)) > kMaxCodeLength)
                    refuse(where + ": " + in_quotes(*code) + " is longer than " +
                           std::to_string(kMaxCodeLength) + " characters");
                standard.code = *code;
            }
        } else {
            // Refusing unknown names keeps a misspelt limit, such as "tp_mx", from being dropped
            // silently while the standard seems to work.
            refuse(spec_at(key) + ": unknown field " + in_quotes(field) + " (known: " + field_list() + ")");
        }
    }
    return standard;
}

// Keys and short codes already taken, case folded, with what owns them.
struct TakenName {
    // Both sides of a comparison are folded the same way, so plain equality then ignores letter
    // case.
    QString folded;
    int owner;         // -1 for the built-ins, else the custom standard's place in the file
    std::string what;  // `the built-in standard "EBU R128"`, `the short code "LOUD" of standard "Loud"`
};

std::vector<TakenName> built_in_names() {
    std::vector<TakenName> names;
    for (const auto& [key, spec] : DELIVERY_STANDARDS) {
        // Each built-in key has its own entry in the short code table, so the custom specs
        // currently in effect do not influence this list.
        const std::string code = _standard_short_code(key);
        names.push_back(
            {QString::fromStdString(key).toCaseFolded(), -1, "the built-in standard " + in_quotes(key)});
        names.push_back(
            {QString::fromStdString(code).toCaseFolded(), -1,
             "the short code " + in_quotes(code) + " of the built-in standard " + in_quotes(key)});
    }
    return names;
}

// Keys and codes share one pool, so a custom key "nflx" is refused because of the built-in code
// "NFLX". Entries of the same owner are passed over.
void check_clash(const std::vector<TakenName>& taken, int owner, const std::string& name,
                 const std::string& subject) {
    const QString folded = QString::fromStdString(name).toCaseFolded();
    for (const TakenName& t : taken)
        if (t.folded == folded && t.owner != owner)
            refuse(subject + " clashes with " + t.what +
                   " (keys and short codes must all differ, letter case ignored)");
}

// Keys given twice, which the parsed object no longer shows: the first standard key met twice, and per
// standard the first field met twice in it.
struct Repeats {
    std::optional<std::string> spec;
    // parse_json adds at most one entry per standard key, so the first match in field_of is the
    // one there is.
    std::vector<std::pair<std::string, std::string>> fields;  // standard key, field

    std::optional<std::string> field_of(const std::string& key) const {
        for (const auto& [k, f] : fields)
            if (k == key) return f;
        return std::nullopt;
    }
};

// "at line 3, column 12" of the byte at `offset` (columns count bytes, as the JSON parser's do).
std::string position_of(std::string_view text, std::size_t offset) {
    // The caller passes the result of find(), whose npos is clamped here to the end of the text.
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line_start = before.rfind('\n');
    const std::size_t line = 1 + std::size_t(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Fills repeats as a side effect of parsing. Repeats are noted, not refused, so a syntax error
// further down the file is still reported first.
Json parse_json(std::string_view text, Repeats& repeats) {
    std::set<std::string> spec_keys, field_keys;
    std::string current_spec;
    // The depth tells the keys apart: in {"Loud": {"tp_max": -1}} "Loud" arrives at depth 1 and
    // "tp_max" at depth 2. Returning true keeps the parsed element; false would drop it from the
    // result.
    Json::parser_callback_t note_repeats = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event != Json::parse_event_t::key) return true;
        const std::string& key = parsed.get_ref<const std::string&>();
        if (depth == 1) {
            current_spec = key;
            // Field names are compared within one standard, so "lufs" may appear in each of them.
            // The set is cleared as well when a standard key comes a second time.
            field_keys.clear();
            // insert() reports false for a key already in the set, and the test on repeats.spec
            // keeps the first such key.
            if (!spec_keys.insert(key).second && !repeats.spec) repeats.spec = key;
        } else if (depth == 2 && !field_keys.insert(key).second && !repeats.field_of(current_spec)) {
            repeats.fields.emplace_back(current_spec, key);
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), note_repeats);
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ...;
        // last read: '...'": the position and the reason. The text read may be long (an unclosed
        // string) and hold bytes that are not UTF-8.
        QString what = QString::fromUtf8(e.what());
        const qsizetype at = what.indexOf(QStringLiteral("parse error at "));
        // Drops everything before "at line", so the text continues the words "not valid JSON ".
        // When the marker is not found the whole message is kept.
        if (at >= 0) what = what.mid(at + qsizetype(std::strlen("parse error ")));
        const QString last_read = QStringLiteral("last read: '");
        if (const qsizetype start = what.indexOf(last_read); start >= 0) {
            const qsizetype from = start + last_read.size();
            // The text read may contain quotes itself, so the end is sought by the words that
            // follow the closing quote, or else taken as the last quote in the message.
            qsizetype end = what.indexOf(QStringLiteral("'; expected "), from);
            if (end < 0) end = what.lastIndexOf(QLatin1Char('\''));
            // With 200 characters between the quotes, 60 stay, then the ellipsis, then the rest
            // from the closing quote on. If the opening quote is the only one, the difference is
            // negative and nothing is cut.
            if (end - from > kShownLength) {
                qsizetype cut = from + kShownLength;
                if (what.at(cut - 1).isHighSurrogate()) --cut;
                what = what.left(cut) + QStringLiteral("…") + what.mid(end);
            }
        }
        refuse("not valid JSON " + what.toStdString());
    } catch (const Json::out_of_range& e) {
        // "[json.exception.out_of_range.406] number overflow parsing '1e999'": a number beyond any
        // double. The message has no position; the number's first appearance gives it.
        const std::string what = e.what();
        const std::size_t open = what.find('\''), close = what.rfind('\'');
        // Needs two different quotes; with none or a single one there is no number to take out, so
        // the message is passed on whole.
        if (open == std::string::npos || close <= open) refuse("not valid JSON: " + what);
        const std::string number = what.substr(open + 1, close - open - 1);
        // A JSON number is plain ASCII, so cutting by bytes cannot split a character.
        const std::string shown_number = number.size() > std::size_t(kShownLength)
                                             ? number.substr(0, std::size_t(kShownLength)) + "…"
                                             : number;
        refuse("not valid JSON " + position_of(text, text.find(number)) + ": the number " + shown_number +
               " is too large to hold");
    }
}

std::vector<DeliveryStandard> read_specs(std::string_view text) {
    // These four are the whitespace characters of JSON. Testing for them first gives a file of
    // blanks a helpful message instead of a syntax error.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        refuse(
            "the file is empty; it must hold one JSON object from a standard's key to its limits ({} for "
            "none)");
    Repeats repeats;
    const Json document = parse_json(text, repeats);
    if (!document.is_object())
        refuse("the file must hold one JSON object from a standard's key to its limits, not " +
               a_kind(document));
    // Counts distinct keys, as repeated ones have merged by now. Exactly MAX_CUSTOM_SPECS passes.
    if (document.size() > MAX_CUSTOM_SPECS)
        refuse("the file holds " + std::to_string(document.size()) + " specs; at most " +
               std::to_string(MAX_CUSTOM_SPECS) + " are read");

    // Starts with the built-in names and grows with each accepted standard, so of two clashing
    // custom standards the later one is reported.
    std::vector<TakenName> taken = built_in_names();
    std::vector<DeliveryStandard> standards;
    for (const auto& [key, fields] : document.items()) {
        const QString key_text = QString::fromStdString(key);
        if (const std::string problem = name_problem(key_text); !problem.empty())
            refuse(spec_at(key) + ": a key " + problem);
        // An empty optional equals no string, so this is false when nothing was repeated. The
        // match is exact; keys that differ in letter case are left to check_clash.
        if (repeats.spec == key) refuse(spec_at(key) + " is given twice");
        if (const std::optional<std::string> field = repeats.field_of(key))
            refuse(field_at(key, *field) + " is given twice");
        if (!fields.is_object()) refuse(spec_at(key) + " must be an object of limits, not " + a_kind(fields));

        DeliveryStandard standard = read_fields(key, fields);
        // Fields that are null, empty lists and [null, null] have left nothing in the spec, so a
        // standard made up of those alone is refused here.
        if (!sets_a_limit(standard.spec))
            refuse(spec_at(key) +
                   " sets no limit: give at least one of lufs, tp_max, lra_max, leqm_max, "
                   "max_short_term, max_momentary, sample_rates, bit_depths");
        // A lufs of [null, null] counts as missing here too, because lufs_field returns nothing
        // for it.
        if (standard.spec.dialog_gated && !standard.spec.lufs)
            refuse(field_at(key, "dialog_gated") + " needs a \"lufs\" range to apply to");
        // Covers an empty label as well as an absent or null one.
        if (standard.label.empty()) standard.label = key;

        // Names the code in clash messages; replaced below when the code was derived and the user
        // has no such field to look at.
        std::string code_subject = field_at(key, "code") + " " + in_quotes(standard.code);
        // Empty means absent or null, as read_fields refuses "". The key "The Voice" gives "THE "
        // and, trimmed, "THE". The result cannot be empty, since name_problem has made sure that
        // the key starts with something other than a space.
        if (standard.code.empty()) {
            // Its key's first four characters; trimmed, as --standards trims what it is given.
            standard.code = QString::fromStdString(default_short_code(key)).trimmed().toStdString();
            code_subject = spec_at(key) + ": its short code " + in_quotes(standard.code) +
                           " (its key's first four characters; set \"code\" to choose another)";
            // Upper-casing can lengthen a text: the key "ßßab" becomes "SSSSAB", six characters
            // from four.
            if (std::size_t(characters(QString::fromStdString(standard.code))) > kMaxCodeLength)
                refuse(code_subject + " is longer than " + std::to_string(kMaxCodeLength) + " characters");
        }
        const int owner = int(standards.size());
        // Both checks run before this standard's own names are added below, so a key "LOUD" with
        // the code "LOUD" does not clash with itself.
        check_clash(taken, owner, key, spec_at(key));
        check_clash(taken, owner, standard.code, code_subject);
        taken.push_back({key_text.toCaseFolded(), owner, spec_at(key)});
        taken.push_back({QString::fromStdString(standard.code).toCaseFolded(), owner,
                         "the short code " + in_quotes(standard.code) + " of " + spec_at(key)});
        // Comes last, because the move empties standard, whose code is still needed for the
        // entries above.
        standards.push_back(std::move(standard));
    }
    return standards;
}

// Pairs the text with an empty list, so a refusal never comes with standards.
DeliverySpecsRead refused(const std::string& problem) { return {{}, kRefused + problem}; }

}  // namespace

QString DELIVERY_SPECS_PATH() {
    return QDir(app_support_dir()).filePath(QStringLiteral("delivery_specs.json"));
}

// Standards read before the problem are discarded as the exception passes through read_specs, so
// the caller gets the whole list or none of it.
DeliverySpecsRead parse_delivery_specs(std::string_view text) {
    try {
        return {read_specs(text), {}};
    } catch (const Problem& problem) {
        return refused(problem.message);
    }
}

DeliverySpecsRead read_delivery_specs(const QString& path) {
    const OpenedFile opened = open_regular_file(path);
    if (!opened.ok()) {
        // An absent file is the normal state of a user without own specs; other failures to open
        // are refusals.
        if (opened.kind == FileKind::Missing) return {};  // no file: no custom specs, no message
        return refused("cannot read the file: " + opened.reason());
    }
    QFile file;
    // AutoCloseHandle gives the descriptor to QFile once open() succeeds. When it fails the
    // descriptor still belongs to this function, hence the close below.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return refused("cannot read the file: " + file.errorString().toStdString());
    }
    // The size first: a huge file is refused without being read.
    const std::string too_big =
        "; files over 1 MB (" + std::to_string(DELIVERY_SPECS_MAX_BYTES) + " bytes) are not read";
    if (const qint64 size = file.size(); size > DELIVERY_SPECS_MAX_BYTES)
        return refused("the file holds " + std::to_string(size) + " bytes" + too_big);
    // Asks for one byte beyond the limit: getting 1048577 bytes proves that the file is too large,
    // while exactly 1048576 are accepted.
    const QByteArray bytes = file.read(DELIVERY_SPECS_MAX_BYTES + 1);
    // Checked before the contents are used, since a failed read may return no bytes and would then
    // be reported as an empty file.
    if (file.error() != QFileDevice::NoError)
        return refused("cannot read the file: " + file.errorString().toStdString());
    // It may have grown since its size was taken.
    if (bytes.size() > DELIVERY_SPECS_MAX_BYTES)
        return refused("the file holds more than " + std::to_string(DELIVERY_SPECS_MAX_BYTES) + " bytes" +
                       too_big);
    // The view borrows from bytes, which lives until the call has returned.
    return parse_delivery_specs(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::string load_custom_standards() {
    const QString path = DELIVERY_SPECS_PATH();
    DeliverySpecsRead read = read_delivery_specs(path);
    if (!read.refusal.empty())
        log(QString::fromStdString(read.refusal) + QStringLiteral(" (") + QDir::toNativeSeparators(path) +
                QStringLiteral(")"),
            "warning");
    // After a refusal the list is empty, so custom specs in effect until now are withdrawn. The
    // refusal is passed as a copy because it is returned afterwards.
    set_custom_standards(std::move(read.standards), read.refusal);
    return read.refusal;
}

}  // namespace velmor
