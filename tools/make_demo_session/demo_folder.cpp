// Output-folder inspection, clean-up of an earlier demo, and the marker file.
#include "make_demo_session/demo_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/error.h"

namespace velmor::demo {

namespace {

using Json = nlohmann::ordered_json;

Error refusal(const QString& folder, const QString& reason) {
    return Error(QStringLiteral("Refusing to write into \"%1\": %2").arg(folder, reason).toStdString());
}

// A path named in a marker or session file, as a clean path relative to `folder`; nothing when
// it points outside the folder (such a file is never ours to delete).
std::optional<QString> inside(const QString& folder, const QString& path) {
    // Absolute paths are made relative to the folder first, then "." and ".." parts are folded.
    // With folder "/out", "/out/Audio Files/a.wav" gives "Audio Files/a.wav", and "Audio
    // Files/../a.wav" gives "a.wav". The result has the same form as the paths inspect_demo_folder
    // collects, so the two can be compared as plain strings.
    const QString rel =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? QDir(folder).relativeFilePath(path) : path);
    // After cleaning, any climb out of the folder stands at the front, so testing the start is
    // enough. A name such as "..a.wav" still passes. The last test catches a path that could not
    // be made relative, such as one on another Windows drive.
    if (rel.isEmpty() || rel == QLatin1String(".") || rel == QLatin1String("..") ||
        rel.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(rel))
        return std::nullopt;
    return rel;
}

// A file that cannot be opened, malformed JSON and a top level that is not an object all give
// nothing. Callers rely on the object check, because value() throws on other JSON types.
std::optional<Json> read_json(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The final false turns parse exceptions off; bad input comes back as a discarded value
    // instead.
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

void add_inside(QSet<QString>& owned, const QString& folder, const Json& value) {
    if (!value.is_string()) return;
    if (auto rel = inside(folder, QString::fromStdString(value.get<std::string>()))) owned.insert(*rel);
}

// Everything an earlier demo may have left: the marker, its session file, the files the marker
// lists and the files the session file refers to now.
QSet<QString> earlier_demo_paths(const QString& folder, const Json& marker) {
    // This is a set of permitted names, not of files present: a listed file may be missing, for
    // instance after a run that stopped half-way.
    QSet<QString> owned = {QString::fromLatin1(kDemoMarkerName)};
    const Json session_name = marker.value("session_file", Json());
    add_inside(owned, folder, session_name);
    if (const auto files = marker.find("files"); files != marker.end() && files->is_array())
        for (const Json& path : *files) add_inside(owned, folder, path);
    if (!session_name.is_string()) return owned;
    const auto session =
        read_json(QDir(folder).filePath(QString::fromStdString(session_name.get<std::string>())));
    // The session file is written last, so an interrupted run can leave a marker without one. The
    // marker's own list then has to do.
    if (!session) return owned;
    if (const auto files = session->find("files"); files != session->end() && files->is_array())
        for (const Json& file : *files)
            if (file.is_object()) add_inside(owned, folder, file.value("path", Json()));
    return owned;
}

}  // namespace

DemoFolder inspect_demo_folder(const QString& out_dir) {
    const QFileInfo info(out_dir);
    DemoFolder folder{info.absoluteFilePath(), {}};
    if (info.exists() && !info.isDir())
        throw Error(QStringLiteral("\"%1\" is a file, not a folder.").arg(folder.path).toStdString());
    if (!info.exists()) return folder;

    const QDir dir(folder.path);
    QStringList files;
    QStringList dirs;
    // Hidden and system entries are included because the marker's name starts with a dot, and so
    // that a user's hidden files also cause a refusal.
    QDirIterator it(folder.path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // The Finder drops its view settings into every folder a user opens; they are neither
        // ours to delete nor a reason to refuse.
        if (entry.fileName() == QLatin1String(".DS_Store")) continue;
        // A link is judged as an entry of its own and never followed.
        (entry.isDir() && !entry.isSymLink() ? dirs : files) << dir.relativeFilePath(entry.filePath());
    }
    if (files.isEmpty() && dirs.isEmpty()) return folder;

    const QString marker_name = QString::fromLatin1(kDemoMarkerName);
    // Only an entry in `files` counts, so a folder bearing the marker's name does not mark a demo.
    const auto marker = files.contains(marker_name) ? read_json(dir.filePath(marker_name)) : std::nullopt;
    if (!marker)
        throw refusal(folder.path,
                      QStringLiteral("the folder is not empty and holds no earlier demo session. "
                                     "Choose an empty or new folder."));

    const QSet<QString> owned = earlier_demo_paths(folder.path, *marker);
    const auto foreign = [&](const QString& rel) {
        return refusal(folder.path,
                       QStringLiteral("it holds \"%1\", which is not part of the earlier demo session. "
                                      "Move it away or choose an empty or new folder.")
                           .arg(rel));
    };
    // Sorting makes the entry named in a refusal the same from run to run.
    files.sort();
    dirs.sort();
    for (const QString& rel : files)
        if (!owned.contains(rel)) throw foreign(rel);
    for (const QString& rel : dirs) {
        // The slash keeps the match to whole folder names: "Audio" does not match "Audio
        // Files/a.wav". A folder passes if an owned path lies under it, even when that file is
        // gone.
        const QString prefix = rel + QLatin1Char('/');
        const bool holds_ours = std::any_of(owned.begin(), owned.end(),
                                            [&](const QString& path) { return path.startsWith(prefix); });
        if (!holds_ours) throw foreign(rel);
    }
    // The marker stays on disk during the clean-up, so a removal that fails part-way leaves a
    // folder the next run still recognises.
    files.removeAll(marker_name);
    folder.earlier_files = files;
    return folder;
}

void remove_earlier_demo(const DemoFolder& folder) {
    const QDir dir(folder.path);
    for (const QString& rel : folder.earlier_files) {
        const QString path = dir.filePath(rel);
        QFile file(path);
        // A file that has already gone is no error. The link test is needed because exists()
        // follows links and reports false for a dangling one.
        if (!file.remove() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            throw Error(QStringLiteral("Could not remove \"%1\" of the earlier demo session: %2")
                            .arg(path, file.errorString())
                            .toStdString());
    }
}

void write_demo_marker(const QString& out_dir, const QString& session_file, const QStringList& files) {
    // An explicit array makes an empty list come out as [] rather than null.
    Json list = Json::array();
    for (const QString& path : files) list.push_back(path.toStdString());
    const Json marker = {{"written_by", "make-demo-session"},
                         {"session_file", session_file.toStdString()},
                         {"files", std::move(list)}};
    const QString path = QDir(out_dir).filePath(QString::fromLatin1(kDemoMarkerName));
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(marker.dump(2)) + '\n';
    // The old marker stays in place until commit() succeeds; a failed open or a short write stops
    // before it.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Error(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()).toStdString());
}

}  // namespace velmor::demo
