// Looking for a line in the diagnostics log the way the program writes it:
// "[<date> <time>] [<LEVEL>] <text>".
#pragma once

#include <QString>

#include "diagnostics_log/diagnostics_log.h"

namespace velmor::test {

// True when some line of the log is `text` at `level` ("INFO", "WARNING", "ERROR").
inline bool log_has(const QString& level, const QString& text) {
    for (const QString& line : read_log_text().split('\n'))
        if (line.endsWith("] [" + level + "] " + text)) return true;
    return false;
}

}  // namespace velmor::test
