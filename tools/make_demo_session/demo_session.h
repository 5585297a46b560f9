// make_demo_session: writes the demo Pro Tools session (a stand-in session file plus its Broadcast
// Wave media) into a folder. The make-demo-session tool and the tests call it.
#pragma once

#include <QString>
#include <cstdint>

namespace velmor::demo {

struct DemoSessionResult {
    QString session_file;  // absolute path of "<session name>.json"
    int audio_files = 0;
    std::int64_t bytes = 0;  // total size of the audio files and the session file
};

// Writes OUT_DIR/Velmor Demo.json and OUT_DIR/Audio Files/*.wav, creating `out_dir` when needed.
// Refuses (velmor::Error, nothing changed) a folder that holds anything but an earlier demo;
// an earlier demo is replaced. Media are made before anything in the folder is touched, so a
// missing espeak-ng or sox leaves an earlier demo as it was. Every run writes the same bytes.
DemoSessionResult make_demo_session(const QString& out_dir);

}  // namespace velmor::demo
