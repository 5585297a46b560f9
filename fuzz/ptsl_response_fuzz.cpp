// Fuzzes how a scripting-service response (body text + error document text) is interpreted:
// any input must give a result or a velmor::Error, never a crash or another exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ptsl_client/ptsl_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses where the body ends and the error document begins.
    const size_t split = data[0] % size;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string body = rest.substr(0, std::min(split, rest.size()));
    const std::string error = rest.substr(std::min(split, rest.size()));
    try {
        const velmor::Json result = velmor::interpret_ptsl_response(body, error);
        if (!result.is_object()) __builtin_trap();
    } catch (const velmor::Error&) {
    }
    return 0;
}
