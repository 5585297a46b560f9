// Atomic settings-file writes through QSaveFile, silent reads, and the safety copy of a file
// that could not be parsed.
#include "settings/json_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/error.h"
#include "platform/regular_file.h"

namespace velmor {

namespace {

std::string text_of(const QString& s) { return s.toStdString(); }

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw Error(
        text_of(what + QStringLiteral(" ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason));
}

// The whole of a regular file; nullopt for anything else or on a read error. A FIFO in a
// settings file's place would block the open or the read for ever.
std::optional<QByteArray> read_regular_file(const QString& path) {
    QFile file(path);
    if (!open_regular_file(file, QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<Json> read_json_file(const QString& path) {
    const std::optional<QByteArray> bytes = read_regular_file(path);
    if (!bytes) return std::nullopt;
    Json parsed = Json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

void write_text_atomically(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(
            text_of(QStringLiteral("Could not create the folder ") + QDir::toNativeSeparators(folder)));

    // QSaveFile's rename would replace whatever has the name, a FIFO or a device included.
    if (file_kind(path) == FileKind::Other)
        fail(QStringLiteral("Could not write"), path,
             QStringLiteral("it is not a regular file (a named pipe, device or socket)"));

    // Unbuffered, so a short write (a full disk) shows in write()'s count: Qt 6.4's QSaveFile
    // commits a buffered file whose final flush wrote only part of it, leaving a cut-short file
    // in place of the good one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("Could not write"), path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the disk is full");
        file.cancelWriting();
        fail(QStringLiteral("Could not write"), path, reason);
    }
    // commit() flushes the temporary file and renames it over the old one.
    if (!file.commit()) fail(QStringLiteral("Could not write"), path, file.errorString());
}

QString keep_copy_aside(const QString& path) {
    const QString stem =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString copy = stem;
    for (int n = 2; QFileInfo::exists(copy); ++n) copy = stem + QLatin1Char('-') + QString::number(n);
    QFile source(path);
    if (!source.copy(copy))
        fail(QStringLiteral("Could not keep a copy of the unreadable file"), path, source.errorString());
    return copy;
}

QString keep_unreadable_copy(const QString& path) {
    // Only a regular file has contents to keep; anything else is refused by the write.
    if (file_kind(path) != FileKind::Regular || read_json_file(path)) return {};
    // A file that exists but cannot even be opened cannot be copied either; that is reported
    // by the copy, and the caller's write would fail the same way.
    return keep_copy_aside(path);
}

void write_settings_file(const QString& path, const QByteArray& bytes) {
    keep_unreadable_copy(path);
    write_text_atomically(path, bytes);
}

}  // namespace velmor
