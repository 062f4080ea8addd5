// What the kernel needs of the board it runs on. The board supplies these at link time.
#pragma once

#include <cstdint>

namespace zor {

// A set of interrupt sources: source 0 is the most significant bit.
using InterruptSet = uint64_t;

// Lets exactly these sources interrupt the processor.
void setInterruptMask(InterruptSet enabled);
InterruptSet readInterruptPending();

// Serves the hardware watchdog, unless serving has been stopped.
void watchdogKick();

// The end of every panic.
[[noreturn]] void rtx_reset();

}  // namespace zor
