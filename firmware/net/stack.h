// Start-up of the stack, and the thread "net" that runs all input and all protocol timers.
#pragma once

#include <cstdint>

namespace zor {

// Creates the locks, the buffer pool (placed as by `m_init`) and the interface table. Returns
// holding the stack lock, under which the caller attaches its interfaces.
int net_init(int max_interfaces, int buffer_count, uint32_t low, uint32_t high);

// Starts the protocols and the thread. `level` is the result of `net_init`; that lock is released.
void net_start(int priority, int level);

// Tells the thread that a received frame waits.
void net_kick();

struct net_timer_callback {
  net_timer_callback* next;
  void (*function)(void* argument);
  void* argument;
};

// Has the thread call `callback` every 500 ms from now on, without the stack lock.
void net_add_timer_callback(net_timer_callback* callback);

}  // namespace zor
