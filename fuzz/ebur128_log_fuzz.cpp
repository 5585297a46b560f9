// Fuzzes the parser of ffmpeg's loudness log: any text must give a measurement or a
// velmor::Error, never a crash or another exception.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "velmor/loudness/ebur128_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString log = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        (void)velmor::parse_ebur128_log(log);
    } catch (const velmor::Error&) {
    }
    return 0;
}
