// Guarding the output folder: make-demo-session writes only into a new or empty folder or over
// an earlier demo, never over a user's files. A marker file names what an earlier run wrote;
// together with the files its session file refers to (clips renamed since keep their files
// recognisable) that is everything a new run may replace.
#pragma once

#include <QString>
#include <QStringList>

namespace velmor::demo {

// Marks a folder as written by make-demo-session and lists the files of that demo.
inline constexpr char kDemoMarkerName[] = ".velmor-demo";

struct DemoFolder {
    QString path;               // absolute path of the output folder
    QStringList earlier_files;  // an earlier demo's files present now, relative, marker excluded
};

// Looks at `out_dir` without changing anything. A missing or empty folder gives no earlier
// files; Finder's ".DS_Store" files are ignored and left alone. Throws velmor::Error when `out_dir` is a
// file, or when it holds anything an earlier demo did not write (the message names one such entry).
DemoFolder inspect_demo_folder(const QString& out_dir);

// Deletes the earlier demo's files found by inspect_demo_folder, and nothing else.
void remove_earlier_demo(const DemoFolder& folder);

// Writes the marker (atomically): the session file's name and the audio files' relative paths.
void write_demo_marker(const QString& out_dir, const QString& session_file, const QStringList& files);

}  // namespace velmor::demo
