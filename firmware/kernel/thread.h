// Threads. Each has a fixed priority from 0 (highest) to 31; the highest ready one runs, and equals
// take turns at every tick. There is no priority inheritance.
#pragma once

#include <cstdint>
#include <string_view>

#include "arch/cpu.h"
#include "base/fixed_string.h"
#include "base/linked_list.h"
#include "kernel/dllist.h"

namespace zor {

inline constexpr int kPriorityCount = 32;
inline constexpr uint32_t kDefaultStackSize = 0x20000;
inline constexpr size_t kThreadNameLength = 16;

enum class ThreadState : uint8_t { kReady, kBlocked, kExited, kKilled, kNotStarted };

// Returning from the entry ends the thread, like kthread_exit.
using ThreadEntry = int (*)(void* argument);

// A thread's record. It belongs to the thread's creator and must live for good; only the kernel
// writes it. The bases are its place in a run queue, in the list of all threads, and its registers.
struct kthread_t : DLLIST_NODE, ListNode<kthread_t>, CpuContext {
  uint32_t id = 0;
  ThreadState state = ThreadState::kReady;
  int priority = 0;
  int exit_value = 0;
  FixedString<kThreadNameLength> name;
  uint64_t run_time = 0;  // In time-base ticks.
  uint64_t switched_in_at = 0;
  const kthread_t* joined = nullptr;
  const char* block_reason = nullptr;
  BusAddress stack;
  uint32_t stack_bytes = 0;
  uint64_t watchdog_deadline = 0;
  bool watchdog_armed = false;
};

using ThreadList = CLinkedList<kthread_t, kthread_t>;

// Creates and starts a thread; one of higher priority than the caller runs at once. The name is
// copied, cut to 16 characters. The stack is never freed. Returns 0.
int kthread_spawn(kthread_t& thread, std::string_view name, int priority, ThreadEntry entry,
                  void* argument, uint32_t stack_size);
int kthread_spawn_default(kthread_t& thread, std::string_view name, int priority, ThreadEntry entry,
                          void* argument);

// kthread_spawn for a member function: kthread_spawn<&Port::Run>(thread_, "name", 18, this).
template <auto Method, typename Object>
int kthread_spawn(kthread_t& thread, std::string_view name, int priority, Object* object,
                  uint32_t stack_size = kDefaultStackSize) {
  const ThreadEntry entry = [](void* self) {
    (static_cast<Object*>(self)->*Method)();
    return 0;
  };
  return kthread_spawn(thread, name, priority, entry, object, stack_size);
}

// kthread_spawn for a plain function: kthread_spawn<Run>(thread, "name", 18).
template <auto Function>
int kthread_spawn(kthread_t& thread, std::string_view name, int priority,
                  uint32_t stack_size = kDefaultStackSize) {
  const ThreadEntry entry = [](void*) {
    Function();
    return 0;
  };
  return kthread_spawn(thread, name, priority, entry, nullptr, stack_size);
}

// Like kthread_spawn_default, but only queues the thread: for use before rtx_run.
int kthread_create(kthread_t& thread, std::string_view name, int priority, ThreadEntry entry,
                   void* argument);

// The two halves of kthread_spawn. A thread that has exited may be started again.
int kthread_init(kthread_t& thread, std::string_view name, uint32_t stack_size = kDefaultStackSize);
int kthread_start(kthread_t& thread, int priority, ThreadEntry entry, void* argument);

[[noreturn]] void kthread_exit(int value);
// Waits until `thread` has exited, and returns its exit value.
int kthread_join(const kthread_t& thread);
// Lets the other ready threads of the caller's priority run.
void kthread_yield();

// Change the caller's priority, only in the direction named. Each returns the old priority.
int kthread_lower_priority(int priority);
int kthread_raise_priority(int priority);

// Panics when the caller has run off its stack.
void kthread_stack_check();

// The running thread, or null while idle and before the scheduler starts; its name, or "null".
inline kthread_t* kthread_self() { return static_cast<kthread_t*>(cpu_current()); }
const char* kthread_self_name();

// Every thread ever initialised, in order of creation. The list only grows.
const ThreadList& kthread_all();

// How the thread tables show a thread: R, B, X, D or A, and what a blocked one waits for.
char kthread_state_letter(const kthread_t& thread);
const char* kthread_reason_text(const kthread_t& thread);

// Prints the running thread's name and stack base, if there is one.
void kthread_print_current();
void kthread_dump_runq();

}  // namespace zor
