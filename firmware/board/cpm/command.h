// The communication processor's command register, which all its drivers share.
#pragma once

#include <cstdint>

namespace zor {

// Waits until the register is free. It may be called more than once.
void cpm_command_init();

// Issues `command`, whose flag bit must be set, and waits until it is done. Returns 0.
int cpm_command(uint32_t command);

// The same without the mutex, for use before the kernel runs.
void cpm_command_unlocked(uint32_t command);

}  // namespace zor
