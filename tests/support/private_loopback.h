// A loopback host of this test process's own, for tests that stop their stand-in and start
// another on the same port to play Pro Tools quitting and opening again. On 127.0.0.1 another
// test running in parallel may be handed that port by a port-0 bind in between; a port bound on
// one loopback address never conflicts with the same port on another, so on a host of our own
// the port stays ours.
#pragma once

#include <unistd.h>

#include <string>

namespace velmor::test {

// "127.0.0.N", N from 2 to 251, chosen by the process id.
inline std::string private_loopback_host() { return "127.0.0." + std::to_string(2 + ::getpid() % 250); }

}  // namespace velmor::test
