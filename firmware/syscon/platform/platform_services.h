// The system controller's door to the kernel and the board: threads, locks, timed waits, the tick,
// the firmware version, and what it needs to know of the frame controller that hosts it.
// Any thread may call any of it.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"

namespace zor {

// The storage belongs to the caller. Hold a mutex with a MutexLock.
using PlatformThreadType = kthread_t;
using PlatformSemaphoreType = sema_t;
using PlatformMutexType = kthread_mutex_t;

inline constexpr int MAX_PEND_SEM = 10;

// As a time-out: no limit.
inline constexpr int kScWaitForever = -1;

enum class EIndicator { kTake = 3, kBadVordaFrame = 4, kLed12 = 12, kLed13 = 13 };

class CPlatformServices {
 public:
  static constexpr int kThreadPriority = 19;
  static constexpr unsigned kDefaultStack = 0x8000;
  static constexpr int kTimedOut = -1;

  CPlatformServices() = delete;

  // Reads the link address.
  static void Init();

  // Starts `func(argument)` at kThreadPriority. A `stack_size` of 0 means kDefaultStack.
  static PlatformThreadType* ThreadStart(PlatformThreadType* thread, ThreadEntry func,
                                         void* argument, unsigned stack_size, const char* name);
  // The same for a member function.
  template <auto Method, typename Object>
  static void ThreadStart(PlatformThreadType* thread, Object* object, const char* name,
                          unsigned stack_size = 0) {
    const ThreadEntry entry = [](void* self) {
      (static_cast<Object*>(self)->*Method)();
      return 0;
    };
    ThreadStart(thread, entry, object, stack_size, name);
  }
  static void Sleep(int ms);

  static PlatformMutexType* MutexCreate(PlatformMutexType* mutex);
  static void MutexLock(PlatformMutexType* mutex) { kthread_obtain_internal(*mutex); }
  static void MutexUnlock(PlatformMutexType* mutex) { kthread_release(*mutex); }

  static PlatformSemaphoreType* SemaphoreCreate(PlatformSemaphoreType* sema, int count);
  static void SemaphorePost(PlatformSemaphoreType* sema) { sema_post(*sema); }
  static void SemaphoreWait(PlatformSemaphoreType* sema) { sema_wait(*sema, "procure"); }
  // True when a unit was taken. A time-out of 0 polls.
  static bool SemaphoreWaitTimeout(PlatformSemaphoreType* sema, int timeout_ms);
  // Takes a unit from one of fewer than MAX_PEND_SEM semaphores. Returns its index, or kTimedOut.
  // A time-out of 0 still lasts until the next tick.
  static int SemaphorePend(std::span<PlatformSemaphoreType* const> semaphores, int timeoutMs);
  // The same with the time-outs of ports: 0 polls, and a negative one has no limit. `second` may
  // be null.
  static int SemaphoreWaitEither(PlatformSemaphoreType* first, PlatformSemaphoreType* second,
                                 int timeout_ms);

  // Milliseconds. The tick wraps: compare ticks only through TickDiff and TimeUntil.
  static uint32_t GetTickMs();
  static uint32_t TickDiff(uint32_t later, uint32_t earlier) { return later - earlier; }
  // 0 once the deadline has passed.
  static uint32_t TimeUntil(uint32_t now, uint32_t deadline);

  // Texts are cut to fit, and terminated.
  static void GetVersion(int* major, int* minor, int* build);
  static void CopyVersion(int* major, int* minor, std::span<char> build_tag);
  static void GetVersionString(std::span<char> text);

  // The controller's own address on every Vorda link; all ones before Init.
  static uint32_t GetLinkAddress();
  static void SetLinkAddress(uint32_t address);

  // Whether this controller drives the frame. The frame controller sets it at every change.
  static bool IsInControl();
  static void SetInControl(bool on);
  // The answers to the keywords INCONTROL, TAKECONTROL and RELEASECONTROL. Control is the
  // arbiter's to decide, so they change nothing.
  static bool HasControl() { return true; }
  static bool TakeControl() { return true; }
  static bool ReleaseControl() { return true; }
  // These do switch the frame controller, behind the arbiter's back.
  static bool ForceInControl();
  static bool ForceOutOfControl();

  // True on the top card.
  static bool ReadBoardStrap();

  // Only kLed12 and kLed13 light anything, each for a time of its own.
  static void Indicate(EIndicator indicator, int duration_ms);
};

// The system controller's words of battery SRAM. They are connected to no memory: writes are
// dropped and reads give all ones. An address above 0x3ffff is fatal.
void platform_sramWrite(unsigned address, uint16_t value);
uint16_t platform_sramRead(unsigned address);

}  // namespace zor
