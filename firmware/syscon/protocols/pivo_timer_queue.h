// Many one-shot timers on one platform timer. Any thread may add and cancel them. Callbacks run on
// the timer's thread with no lock held, so one may still arrive just after it was cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/linked_list.h"
#include "syscon/platform/platform_timer.h"

namespace zor {

class CTimerQueue final : private CPlatformTimer {
 public:
  using Callback = void (*)(int32_t id, void* first, void* second);

  static constexpr int32_t kNoTimer = -1;
  static constexpr size_t kMaxTimers = 800;

  // Starts the thread; later calls do nothing.
  void Init();

  // Returns the timer's id, or kNoTimer when all are in use.
  int32_t AddTimer(uint32_t delay_ms, Callback callback, void* first, void* second);
  // False unless that timer is waiting.
  bool CancelTimer(int32_t id);
  // Cancels all, and counts ids from 0 again.
  void Clear();

 private:
  struct Call {
    int32_t id;
    Callback callback;
    void* first;
    void* second;
  };
  struct Entry : ListNode<> {
    uint32_t delay_ms = 0;  // From the expiry of the entry before it.
    Call call{};
  };

  void OnTimer() override { RunExpired(); }
  void RunExpired();
  std::optional<Call> TakeExpired();

  // Every change of the list lies between these two.
  void Pause();
  void Resume();
  void Free(Entry& entry);

  bool initialised_ = false;
  PlatformMutexType mutex_;
  int32_t next_id_ = 0;
  CLinkedList<Entry> active_;
  CLinkedList<Entry> free_;
  std::array<Entry, kMaxTimers> entries_;
};

}  // namespace zor
