// Interrupts. A handler runs as a thread whose priority is its source's level (0 to 15), so it may
// use mutexes and semaphores. While any thread of priority p runs, only sources attached at levels
// below p can interrupt it; a source stays masked until its handler returns.
#pragma once

namespace zor {

inline constexpr int kInterruptSourceCount = 64;
inline constexpr int kInterruptLevelCount = 16;

// The first source of each numbered group of the interrupt controller.
inline constexpr int kSourceIrq0 = 16;
inline constexpr int kSourceFcc1 = 32;
inline constexpr int kSourceScc1 = 40;
inline constexpr int kSourceSmc1 = 51;

using InterruptHandler = void (*)(void* argument);

// Connects a handler, which must make the device withdraw its request. The source is left disabled.
// Returns the handle for the calls below.
int intr_attach(int source, int level, InterruptHandler handler, void* argument);
void intr_enable(int handle);
void intr_disable(int handle);
void intr_detach(int handle);

// For the kernel: starts with everything masked; follows the running thread's priority.
void intr_init();
void intr_set_level(int priority);

}  // namespace zor
