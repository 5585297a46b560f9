// QSaveFile does the temporary-file-and-rename dance on every platform we build for.
#include "atomic_write.h"

#include <QSaveFile>
#include <QString>

#include "common/error.h"

namespace velmor::standin {

// Writes the bytes through a QSaveFile and turns the first step that fails, be it open, write or
// commit, into a thrown Error.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const QString name = QString::fromStdString(path.string());
    QSaveFile file(name);
    const auto fail = [&](const QString& reason) {
        throw Error("Cannot write " + path.string() + ": " + reason.toStdString());
    };
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        fail(file.errorString());
    // The target is replaced only here; a throw before this point discards the temporary file.
    if (!file.commit()) fail(file.errorString());
}

}  // namespace velmor::standin
