// gRPC environment defaults; a value the user set (even an empty one) is left alone.
#include "velmor/grpc_env_defaults.h"

#include <QByteArray>
#include <QtGlobal>

namespace velmor {

void apply_grpc_env_defaults() {
    struct Default {
        const char* name;
        const char* value;
    };
    static constexpr Default kDefaults[] = {
        {"GRPC_ENABLE_FORK_SUPPORT", "1"},
        {"GRPC_VERBOSITY", "NONE"},
        {"GRPC_TRACE", ""},
    };
    for (const Default& d : kDefaults) {
        if (!qEnvironmentVariableIsSet(d.name)) qputenv(d.name, QByteArray(d.value));
    }
}

}  // namespace velmor
