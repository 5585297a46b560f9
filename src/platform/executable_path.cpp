// Asks the operating system for the running executable: /proc/self/exe on Linux,
// _NSGetExecutablePath on macOS.
#include "platform/executable_path.h"

#include <QFileInfo>

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

namespace velmor {

namespace {

QString query_executable_path() {
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);  // reports the buffer size needed
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    const QString raw = QString::fromUtf8(buffer.data());
#elif defined(__linux__)
    const QString raw = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    const QString raw;
#endif
    if (raw.isEmpty()) return {};
    const QString canonical = QFileInfo(raw).canonicalFilePath();
    return canonical.isEmpty() ? raw : canonical;
}

}  // namespace

QString executable_path() {
    static const QString path = query_executable_path();
    return path;
}

}  // namespace velmor
