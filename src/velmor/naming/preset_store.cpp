// Preset objects to and from conventions, the checks on outside preset files, and presets.json.
#include "velmor/naming/preset_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <set>

#include "common/error.h"
#include "diagnostics_log/diagnostics_log.h"
#include "platform/regular_file.h"
#include "settings/json_file.h"
#include "velmor/naming/custom_fields.h"
#include "velmor/naming/element_defs.h"

namespace velmor {

namespace {

// Converts conventions to and from JSON and reads that JSON in two ways. The strict way, used for
// import files, stops at the first fault and returns it as text; the lenient way,
// preset_from_json(), drops or replaces what it cannot use. An import passes the file and size
// checks, then the parser with its watch for repeated keys, then the shape checks from document
// down to field. The store answers an unusable presets.json with an empty object on load, and on
// save copies such a file aside before replacing it.
std::string text_or(const Json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

// A missing key or a value that is not an array gives an empty list, and entries that are not text
// are dropped: ["a", 3, "b"] becomes a, b. Order and repeats are kept, and no id is checked
// against the fields of the preset.
std::vector<std::string> id_list(const Json& preset, const char* key) {
    std::vector<std::string> ids;
    const auto it = preset.find(key);
    if (it == preset.end() || !it->is_array()) return ids;
    for (const Json& id : *it)
        if (id.is_string()) ids.push_back(id.get<std::string>());
    return ids;
}

bool is_builtin(std::string_view id) {
    return std::find(BUILTIN_ELEMENT_IDS.begin(), BUILTIN_ELEMENT_IDS.end(), id) != BUILTIN_ELEMENT_IDS.end();
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The strict counterpart of id_list(): an absent key passes because id_list() reads it as an empty
// list, but one entry that is not text refuses the whole preset.
std::optional<std::string> ids_problem(const Json& preset, const char* key) {
    const auto it = preset.find(key);
    if (it == preset.end()) return std::nullopt;
    if (!it->is_array()) return in_quotes(key) + " is not a list of element ids";
    for (const Json& id : *it)
        if (!id.is_string()) return in_quotes(key) + " holds an entry that is not an element id";
    return std::nullopt;
}

// Checks the "custom" or the "iterators" object, as `iterators` says, and returns at the first
// fault. The caller owns `seen` and passes the same set for both objects, so an id is unique
// across the two. An absent object passes.
std::optional<std::string> fields_problem(const Json& preset, const char* key, bool iterators,
                                          std::set<std::string>& seen) {
    const auto it = preset.find(key);
    if (it == preset.end()) return std::nullopt;
    if (!it->is_object()) return in_quotes(key) + " is not an object of fields";
    for (const auto& [id, entry] : it->items()) {
        if (is_builtin(id)) return "field " + in_quotes(id) + " uses the id of a built-in element";
        if (iterators ? !is_iterator_id(id) : !is_custom_id(id))
            return "field " + in_quotes(id) + " has an id that is not of the form " +
                   (iterators ? "\"iter_<number>\"" : "\"custom_<number>\"");
        if (!seen.insert(id).second) return "field id " + in_quotes(id) + " is used twice";
        if (!entry.is_object()) return "field " + in_quotes(id) + " is not an object";
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string())
            return "field " + in_quotes(id) + " has no text \"name\"";
        const auto color = entry.find("color");
        if (color == entry.end() || !color->is_string() ||
            !is_hex_color(color->get_ref<const std::string&>()))
            return "field " + in_quotes(id) + " has no colour of the form \"#rrggbb\"";
        // These keys are optional, since preset_from_json() has a default for each; only a value
        // of another type is refused. For an iterator, "start": "5" passes and "start": 5 does
        // not.
        static const std::vector<const char*> ITERATOR_TEXTS{"prefix", "start"};
        static const std::vector<const char*> CUSTOM_TEXTS{"value"};
        for (const char* text_key : iterators ? ITERATOR_TEXTS : CUSTOM_TEXTS) {
            const auto value = entry.find(text_key);
            if (value != entry.end() && !value->is_string())
                return "field " + in_quotes(id) + ": " + in_quotes(text_key) + " is not text";
        }
        if (iterators) {
            const auto per_track = entry.find("per_track");
            if (per_track != entry.end() && !per_track->is_boolean())
                return "field " + in_quotes(id) + ": \"per_track\" is not true or false";
        }
    }
    return std::nullopt;
}

// Usable as presets.json: an object whose every value is an object.
bool is_store_shape(const Json& document) {
    // An empty object passes and {"A": 3} does not. Nothing inside a preset is checked here, so
    // one bad field does not make the whole file unusable; preset_from_json() deals with it later.
    if (!document.is_object()) return false;
    for (const auto& [name, preset] : document.items())
        if (!preset.is_object()) return false;
    return true;
}

// Copies an unusable presets.json aside before it is replaced, so hand-edited or damaged
// presets can still be recovered by hand.
void keep_unusable_copy(const QString& path) {
    // A missing file, as at the first save, ends here, and so does anything else that is not a
    // regular file, before any attempt to read it.
    if (file_kind(path) != FileKind::Regular) return;
    const std::optional<Json> parsed = read_json_file(path);
    // Uses the same two conditions as PresetStore::load(), so a copy is made just when load()
    // would have answered with an empty object. Keep the two in step, or presets that load() could
    // not show would be overwritten without a copy.
    if (parsed && is_store_shape(*parsed)) return;
    const QString copy = keep_copy_aside(path);
    log(QStringLiteral("Presets file could not be read; kept a copy as ") + QDir::toNativeSeparators(copy),
        "warning");
}

}  // namespace

Json preset_to_json(const ConventionRecord& record) {
    Json preset = Json::object();
    preset["active"] = record.active;
    preset["inactive"] = record.inactive;
    Json custom = Json::object();
    // Each id becomes a key and is not repeated inside the entry. Ids have to be unique within the
    // record: of two fields with one id, the later would replace the earlier.
    for (const PresetCustomField& f : record.custom)
        custom[f.id] = Json{{"name", f.name}, {"color", f.color}, {"value", f.value}};
    preset["custom"] = std::move(custom);
    Json iterators = Json::object();
    for (const PresetIteratorField& f : record.iterators)
        iterators[f.id] = Json{{"name", f.name},     {"color", f.color}, {"prefix", f.prefix},
                               {"format", f.format}, {"start", f.start}, {"per_track", f.per_track}};
    preset["iterators"] = std::move(iterators);
    return preset;
}

ConventionRecord preset_from_json(const Json& preset) {
    ConventionRecord record;
    if (!preset.is_object()) return record;
    record.active = id_list(preset, "active");
    record.inactive = id_list(preset, "inactive");
    std::set<std::string> seen;
    // Walks one field object and passes on the entries that are objects, do not use a built-in id
    // and have an id not met before. `seen` lives outside the lambda so that it spans the custom
    // fields and the iterators.
    auto fields = [&](const char* key, auto&& take) {
        const auto it = preset.find(key);
        if (it == preset.end() || !it->is_object()) return;
        for (const auto& [id, entry] : it->items())
            if (entry.is_object() && !is_builtin(id) && seen.insert(id).second) take(id, entry);
    };
    auto color_of = [](const Json& entry) {
        const std::string color = text_or(entry, "color", "");
        return is_hex_color(color) ? color : std::string(FALLBACK_ELEMENT_COLOR);
    };
    fields("custom", [&](const std::string& id, const Json& entry) {
        if (!is_custom_id(id)) return;
        record.custom.push_back(
            {id, text_or(entry, "name", id), color_of(entry), text_or(entry, "value", "")});
    });
    fields("iterators", [&](const std::string& id, const Json& entry) {
        if (!is_iterator_id(id)) return;
        PresetIteratorField f;
        f.id = id;
        f.name = text_or(entry, "name", id);
        f.color = color_of(entry);
        f.prefix = text_or(entry, "prefix", "");
        f.format = text_or(entry, "format", "1");
        if (!is_iterator_format(f.format)) f.format = "1";
        f.start = text_or(entry, "start", "1");
        const auto per_track = entry.find("per_track");
        // Only a JSON false turns this off: a missing key or a value such as "no" gives true. The
        // test for end() has to come first, because the later ones dereference the iterator.
        f.per_track = per_track == entry.end() || !per_track->is_boolean() || per_track->get<bool>();
        record.iterators.push_back(std::move(f));
    });
    return record;
}

// Checks the id lists, then the custom fields, then the iterators, and reports only the first
// fault. The text has no final full stop, as preset_document_problem() puts it into a sentence.
std::optional<std::string> preset_problem(const Json& preset) {
    if (!preset.is_object()) return "it is not an object";
    for (const char* key : {"active", "inactive"})
        if (auto problem = ids_problem(preset, key)) return problem;
    std::set<std::string> seen;
    if (auto problem = fields_problem(preset, "custom", false, seen)) return problem;
    return fields_problem(preset, "iterators", true, seen);
}

std::optional<std::string> preset_document_problem(const Json& document, bool allow_empty) {
    if (!document.is_object()) return std::string("The file does not hold an object of presets.");
    if (document.empty() && !allow_empty) return std::string("The file holds no presets.");
    for (const auto& [name, preset] : document.items()) {
        // The name is trimmed for this test only, so a name of nothing but spaces counts as empty
        // while " A " passes and keeps its spaces.
        if (QString::fromStdString(name).trimmed().isEmpty())
            return std::string("A preset has an empty name.");
        // The parts join into one sentence, for example: Preset "A": "active" is not a list of
        // element ids.
        if (auto problem = preset_problem(preset)) return "Preset " + in_quotes(name) + ": " + *problem + ".";
    }
    return std::nullopt;
}

[[noreturn]] static void throw_too_large() {
    // The limit is divided back into whole megabytes, 4 * 1024 * 1024 giving "4 MB", so the text
    // follows the constant. A limit that is not a whole number of megabytes would be rounded down
    // here.
    throw Error("The file is too large to be a preset file (more than " +
                std::to_string(MAX_PRESET_IMPORT_BYTES / (1024 * 1024)) + " MB).");
}

Json parse_preset_import(const QByteArray& bytes) {
    // Checked here as well as in read_preset_import(), because this function can be called with
    // bytes from elsewhere and because that file may have grown while it was read.
    if (bytes.size() > MAX_PRESET_IMPORT_BYTES) throw_too_large();
    Json document;
    // nlohmann keeps the last of two equal keys in one object; a file naming one preset or one
    // field twice is refused instead of silently losing one of them.
    std::vector<std::set<std::string>> keys_per_object;
    std::string repeated_key;
    // Keeps one set of keys for each object still open, so the same key in two different objects
    // is fine. In {"A": {}, "A": {}} the outer set takes "A", the inner set comes and goes, and
    // the second "A" is refused by the outer set. Returning true keeps every parsed value in the
    // document.
    const Json::parser_callback_t note_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) keys_per_object.emplace_back();
        if (event == Json::parse_event_t::object_end && !keys_per_object.empty()) keys_per_object.pop_back();
        if (event == Json::parse_event_t::key && !keys_per_object.empty() &&
            !keys_per_object.back().insert(parsed.get<std::string>()).second && repeated_key.empty())
            repeated_key = parsed.get<std::string>();
        return true;
    };
    try {
        document = Json::parse(bytes.constBegin(), bytes.constEnd(), note_keys);
    } catch (const Json::exception& e) {  // a syntax error, or a number out of range ("1E999")
        // nlohmann's text starts with its own "[json.exception.parse_error.101] " tag.
        std::string reason = e.what();
        // Cuts up to and including the "] " that ends the tag, hence the 2. Text without such a
        // tag is left as it is.
        if (const auto end_of_tag = reason.find("] ");
            reason.starts_with("[") && end_of_tag != std::string::npos)
            reason.erase(0, end_of_tag + 2);
        throw Error("The file is not valid JSON: " + reason);
    }
    if (!repeated_key.empty())
        throw Error("The key " + in_quotes(repeated_key) + " is used twice in one object.");
    if (auto problem = preset_document_problem(document, /*allow_empty=*/false)) throw Error(*problem);
    return document;
}

Json read_preset_import(const QString& path) {
    QFile file(path);
    // Only a regular file: a FIFO or device in the file's place would block the read for ever.
    std::string reason;
    if (!open_regular_file(file, QIODevice::ReadOnly, &reason)) throw Error(reason);
    if (file.size() > MAX_PRESET_IMPORT_BYTES) throw_too_large();
    // Asks for one byte more than allowed: if the file grew after the size check, the extra byte
    // makes parse_preset_import() refuse it as too large instead of parsing a cut-off text.
    const QByteArray bytes = file.read(MAX_PRESET_IMPORT_BYTES + 1);
    // Tested before parsing, so that a read that failed halfway is reported with its own reason
    // and not as invalid JSON.
    if (file.error() != QFileDevice::NoError) throw Error(file.errorString().toStdString());
    return parse_preset_import(bytes);
}

QByteArray preset_document_bytes(const Json& document) {
    return QByteArray::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace));
}

PresetStore::PresetStore(QString folder) : path_(QDir(folder).filePath(PRESET_FILE_NAME)) {}

Json PresetStore::load() const {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    std::optional<Json> document = read_json_file(path_);
    // The caller cannot tell a missing file from an unusable one, as both give an empty object.
    // The damaged file stays in place until save() copies it aside.
    if (!document || !is_store_shape(*document)) return Json::object();
    return std::move(*document);
}

void PresetStore::save(const Json& document) const {
    // Has to run before the write, which replaces the file the copy is made from.
    keep_unusable_copy(path_);
    write_text_atomically(path_, preset_document_bytes(document));
}

void write_preset_export(const QString& path, const std::string& name, const Json& preset) {
    Json document = Json::object();
    document[name] = preset;
    write_text_atomically(path, preset_document_bytes(document));
}

QString import_summary(const QString& file_name, const ImportTally& tally) {
    QString text = QStringLiteral("Imported from “%1”:").arg(file_name);
    const auto line = [&text](const std::vector<std::string>& names, const QString& what) {
        if (names.empty()) return;
        QStringList shown;
        for (const std::string& name : names) shown << QString::fromStdString(name);
        // The three texts go in through a single arg() call, which fills their places at once.
        // With chained calls, a preset name containing "%4" would itself be taken for a
        // placeholder.
        text += QStringLiteral("\n%1 %2 %3: %4")
                    .arg(names.size())
                    .arg(names.size() == 1 ? QStringLiteral("preset") : QStringLiteral("presets"), what,
                         shown.join(QStringLiteral(", ")));
    };
    line(tally.added, QStringLiteral("added"));
    line(tally.replaced, QStringLiteral("replaced"));
    line(tally.kept, QStringLiteral("kept unchanged"));
    return text;
}

}  // namespace velmor
