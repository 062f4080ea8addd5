// The network stack without the rest of the firmware, for the bodies of a KernelRig that runs the
// kernel only.
#pragma once

#include <cstdint>

#include "net/ether/fcc_driver.h"

namespace zor::test {

inline constexpr MfeParameters kPlainDriver{.interrupt_level = 15};

// Unit n gets 10.20.n.201/24, and the last one that starts is the primary interface.
void StartBareStack(const MfeParameters& driver = kPlainDriver);

// A socket that listens on every address.
int ListenOn(uint16_t port);

// Sends back what arrives until the stream ends, and closes.
void EchoStream(int fd);

}  // namespace zor::test
