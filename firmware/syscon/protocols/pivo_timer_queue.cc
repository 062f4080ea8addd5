#include "syscon/protocols/pivo_timer_queue.h"

#include <algorithm>
#include <utility>

namespace zor {

void CTimerQueue::Init() {
  if (std::exchange(initialised_, true)) return;
  CPlatformServices::MutexCreate(&mutex_);
  for (Entry& entry : entries_) free_.AddTail(&entry);
  InitResources();
}

int32_t CTimerQueue::AddTimer(uint32_t delay_ms, Callback callback, void* first, void* second) {
  const MutexLock lock(mutex_);
  Entry* const entry = free_.RemoveHead();
  if (entry == nullptr) return kNoTimer;
  entry->call = {next_id_, callback, first, second};
  entry->delay_ms = std::max<uint32_t>(delay_ms, 1);
  next_id_ = next_id_ == INT32_MAX ? 0 : next_id_ + 1;

  Pause();
  Entry* later = active_.GetHead();
  for (; later != nullptr && later->delay_ms <= entry->delay_ms; later = active_.GetNext(later)) {
    entry->delay_ms -= later->delay_ms;
  }
  if (later != nullptr) {
    later->delay_ms -= entry->delay_ms;
    active_.InsertBefore(later, entry);
  } else {
    active_.AddTail(entry);
  }
  Resume();
  return entry->call.id;
}

bool CTimerQueue::CancelTimer(int32_t id) {
  const MutexLock lock(mutex_);
  for (Entry& entry : active_) {
    if (entry.call.id != id) continue;
    Pause();
    Free(entry);
    Resume();
    return true;
  }
  return false;
}

void CTimerQueue::Clear() {
  const MutexLock lock(mutex_);
  Stop();
  for (Entry& entry : active_) Free(entry);
  next_id_ = 0;
}

void CTimerQueue::RunExpired() {
  while (const std::optional<Call> call = TakeExpired()) {
    call->callback(call->id, call->first, call->second);
  }
}

// The entry that the platform timer ran for may have been cancelled since: only the clock says
// whether the head is due.
std::optional<CTimerQueue::Call> CTimerQueue::TakeExpired() {
  const MutexLock lock(mutex_);
  Pause();
  std::optional<Call> call;
  if (Entry* const head = active_.GetHead(); head != nullptr && head->delay_ms == 0) {
    call = head->call;
    Free(*head);
  }
  Resume();
  return call;
}

void CTimerQueue::Pause() {
  const uint32_t elapsed_ms = Stop();
  if (Entry* const head = active_.GetHead()) head->delay_ms -= std::min(head->delay_ms, elapsed_ms);
}

void CTimerQueue::Resume() {
  if (const Entry* const head = active_.GetHead()) Start(static_cast<int>(head->delay_ms));
}

void CTimerQueue::Free(Entry& entry) {
  if (Entry* const next = active_.GetNext(&entry)) next->delay_ms += entry.delay_ms;
  active_.Remove(&entry);
  free_.AddTail(&entry);
}

}  // namespace zor
