// Print-then-log helper for the widget layer.
#include "velmor/actions/console_log.h"

#include <cstdio>

#include "diagnostics_log/diagnostics_log.h"

namespace velmor {

void _log(const QString& msg, std::string_view level) {
    const QByteArray line = msg.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
    log(msg, level);
}

}  // namespace velmor
