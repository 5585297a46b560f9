// Presets: named naming conventions (the chip arrangement and the custom fields and iterators)
// kept in presets.json in the application-support folder, and the one-preset exchange files
// ending ".velmorpreset". This file turns a convention into its JSON object and back, checks
// files that come from outside before anything of theirs is stored, and reads and writes the
// preset file so that a broken file is never silently overwritten. No widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace velmor {

inline constexpr char PRESET_FILE_NAME[] = "presets.json";
inline constexpr char PRESET_SUFFIX[] = ".velmorpreset";
// An import file larger than this is refused unread: presets are a few kilobytes.
inline constexpr qint64 MAX_PRESET_IMPORT_BYTES = 4 * 1024 * 1024;

struct PresetCustomField {
    std::string id;
    std::string name;
    std::string color;
    std::string value;
    bool operator==(const PresetCustomField&) const = default;
};

struct PresetIteratorField {
    std::string id;
    std::string name;
    std::string color;
    std::string prefix;
    std::string format = "1";
    std::string start = "1";
    bool per_track = true;
    bool operator==(const PresetIteratorField&) const = default;
};

// One naming convention: both chip bars in order and the user-added fields in creation order.
struct ConventionRecord {
    std::vector<std::string> active;
    std::vector<std::string> inactive;
    std::vector<PresetCustomField> custom;
    std::vector<PresetIteratorField> iterators;
    bool operator==(const ConventionRecord&) const = default;
};

// The preset object: "active", "inactive", "custom", "iterators", in that order.
Json preset_to_json(const ConventionRecord& record);

// What Load can use of a stored preset object, never throwing: entries with an id of the wrong
// form, a second entry of one id, or a field entry that is not an object are skipped; a missing
// or unusable label becomes the id, a colour that is not "#rrggbb" the fallback colour, a format
// that is not one of the five "1"; absent values take their defaults ("", "1", "1", true).
ConventionRecord preset_from_json(const Json& preset);

// The first thing wrong with one preset object, or nullopt when it is usable as it stands.
// Unknown keys are allowed and kept.
std::optional<std::string> preset_problem(const Json& preset);

// A whole document of presets (name -> preset object): the first problem, naming the preset, or
// nullopt. An empty object is a problem for an import ("holds no presets") but not for the store.
std::optional<std::string> preset_document_problem(const Json& document, bool allow_empty);

// Reads an import file: a regular file of at most MAX_PRESET_IMPORT_BYTES holding a valid
// document. Throws velmor::Error with a message naming what is wrong.
Json read_preset_import(const QString& path);
// The same checks on bytes already read.
Json parse_preset_import(const QByteArray& bytes);

// The text of a preset document as written to disk: indentation of 2 spaces, UTF-8.
QByteArray preset_document_bytes(const Json& document);

// presets.json in one folder.
class PresetStore {
public:
    explicit PresetStore(QString folder);

    QString path() const { return path_; }

    // Creates the folder when missing; a missing, unreadable, unparseable or wrongly shaped file
    // gives an empty object.
    Json load() const;
    // Writes the document atomically. A file that load() could not use is first kept beside it
    // as "presets.json.unreadable-<time>" (and logged). Throws velmor::Error with the file
    // system's reason; the old file is then intact.
    void save(const Json& document) const;

private:
    QString path_;
};

// Writes a one-preset exchange file atomically: {name: preset}. Throws velmor::Error.
void write_preset_export(const QString& path, const std::string& name, const Json& preset);

// What an import did with each name of its file, in file order: a name not stored yet is added;
// a stored one is replaced when the user agreed to overwrite it, else kept as it was.
struct ImportTally {
    std::vector<std::string> added;
    std::vector<std::string> replaced;
    std::vector<std::string> kept;
};

// The message after an import: "Imported from “<file>”:" and one line per kind that happened
// ("2 presets added: A, B", "1 preset replaced: C", "1 preset kept unchanged: D").
QString import_summary(const QString& file_name, const ImportTally& tally);

}  // namespace velmor
