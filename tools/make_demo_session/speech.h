// Real speech for the dialogue clips: espeak-ng speaks a line, sox converts it to the session's
// rate. Both run as child processes with argument vectors; sox runs with -R so no random dither
// enters and the same line gives the same samples every run.
#pragma once

#include <QString>

#include "make_demo_session/audio.h"

namespace velmor::demo {

struct SpeechLine {
    QString text;
    QString voice;  // espeak-ng voice with variant, e.g. "en-us+m3"
    int words_per_minute = 150;
};

// Speaks `line` and returns it at `sample_rate` Hz. Intermediate files go into `scratch_dir`.
// Throws velmor::Error when espeak-ng or sox is missing, fails or runs for more than 30 s.
MonoAudio speak(const SpeechLine& line, int sample_rate, const QString& scratch_dir);

}  // namespace velmor::demo
