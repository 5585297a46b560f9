// The content of the demo session: a short dialogue scene with music, effects, a 5.1 bed and an
// M&E stem, laid out on six tracks, with every file's audio rendered in memory.
#pragma once

#include <QString>

#include "make_demo_session/session_model.h"

namespace velmor::demo {

// The session's fixed header values.
inline constexpr int kDemoSampleRate = 48000;
inline const char* const kDemoSessionName = "Velmor Demo";
inline const char* const kDemoStartTimecode = "01:00:00:00";
inline const char* const kDemoTimecodeFormat = "24 Frame";
// 01:00:00:00 in samples at 48 kHz: where the session's timeline begins after midnight.
inline constexpr std::int64_t kDemoStartSamples = std::int64_t{3600} * kDemoSampleRate;

// Renders the whole session. Speech is made with espeak-ng and sox, whose scratch files go into
// `scratch_dir`. Throws velmor::Error when a tool is missing or fails.
DemoSession build_demo_content(const QString& scratch_dir);

}  // namespace velmor::demo
