// Writing the demo session into its folder: check the folder, render everything in memory,
// then replace the earlier demo file by file.
#include "make_demo_session/demo_session.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include "common/error.h"
#include "make_demo_session/bwf_writer.h"
#include "make_demo_session/demo_content.h"
#include "make_demo_session/demo_folder.h"

namespace velmor::demo {

namespace {

void write_session_file(const QString& path, const DemoSession& session) {
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(session_to_json(session).dump(2)) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Error(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()).toStdString());
}

}  // namespace

DemoSessionResult make_demo_session(const QString& out_dir) {
    const DemoFolder folder = inspect_demo_folder(out_dir);

    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Error(
            QStringLiteral("Could not make a temporary folder: %1").arg(scratch.errorString()).toStdString());
    const DemoSession session = build_demo_content(scratch.path());

    const QDir dir(folder.path);
    const QString session_name = session.session_name + QStringLiteral(".json");
    QStringList audio_paths;
    for (const DemoFile& file : session.files) {
        audio_paths << file.path;
        const QString parent = QFileInfo(dir.filePath(file.path)).path();
        if (!QDir().mkpath(parent))
            throw Error(QStringLiteral("Could not create the folder \"%1\".").arg(parent).toStdString());
    }

    remove_earlier_demo(folder);
    // The marker goes first: should writing stop half-way, the folder is still known as a demo
    // and the next run replaces it.
    write_demo_marker(folder.path, session_name, audio_paths);

    DemoSessionResult result;
    for (const DemoFile& file : session.files) {
        const QString path = dir.filePath(file.path);
        write_bwf(path, file.audio, {file.bits, file.time_reference, file.description});
        result.bytes += QFileInfo(path).size();
    }
    result.session_file = dir.filePath(session_name);
    write_session_file(result.session_file, session);
    result.bytes += QFileInfo(result.session_file).size();
    result.audio_files = static_cast<int>(session.files.size());
    return result;
}

}  // namespace velmor::demo
