// Fuzzes the RIFF walk that finds a Broadcast Wave file's TimeReference: any bytes must give a
// value or none, never a crash or a read past the end.
#include <cstddef>
#include <cstdint>

#include "velmor/loudness/bext_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmor::bext_time_reference_of(data, size);
    return 0;
}
