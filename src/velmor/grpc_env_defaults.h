// Quiet defaults for the environment variables the gRPC library reads when it starts.
#pragma once

namespace velmor {

// Sets GRPC_ENABLE_FORK_SUPPORT=1, GRPC_VERBOSITY=NONE and GRPC_TRACE="" (empty), each only
// when the environment does not already set it, so gRPC stays silent on the console unless the
// user asks otherwise. Must run before anything starts gRPC.
void apply_grpc_env_defaults();

}  // namespace velmor
