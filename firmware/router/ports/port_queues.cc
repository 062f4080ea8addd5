#include "router/ports/port_queues.h"

#include <utility>

#include "base/assert.h"

namespace zor {
namespace {

constexpr int kOutputBuffers = 2;

}  // namespace

void InQueue::Append(zor_mbuf& message) {
  {
    const MutexLock lock(mutex_);
    messages_.Append(message);
  }
  sema_post(queued_);
}

zor_mbuf& InQueue::Take() {
  sema_wait(queued_, "procure");
  const MutexLock lock(mutex_);
  zor_mbuf& message = *messages_.TakeFirst();
  if (messages_.size() == 0 && std::exchange(reader_waits_, false)) sema_post(drained_);
  return message;
}

semaphore* InQueue::Congestion() {
  const MutexLock lock(mutex_);
  if (messages_.size() < share_ / 2) return nullptr;
  reader_waits_ = true;
  return &drained_;
}

void OutQueue::Init() {
  for (int i = 0; i < kOutputBuffers; ++i) {
    zor_mbuf* buffer = zor_m_allocm();
    ZOR_ASSERT_AS(buffer != nullptr, "0");
    Release(*buffer);
  }
}

zor_mbuf& OutQueue::GetBuffer() {
  sema_wait(free_count_, "procure");
  const MutexLock lock(mutex_);
  return *free_.TakeFirst();
}

void OutQueue::Queue(zor_mbuf& buffer) {
  {
    const MutexLock lock(mutex_);
    queued_.Append(buffer);
  }
  sema_post(queued_count_);
}

zor_mbuf& OutQueue::Take() {
  sema_wait(queued_count_, "procure_one");
  const MutexLock lock(mutex_);
  return *queued_.TakeFirst();
}

void OutQueue::Release(zor_mbuf& buffer) {
  {
    const MutexLock lock(mutex_);
    free_.Append(buffer);
  }
  sema_post(free_count_);
}

void DestQueue::Clear() {
  const MutexLock lock(mutex_);
  entries_.Clear();
}

bool DestQueue::PushMany(std::span<const TSrcDest> dests, uint16_t flags) {
  const MutexLock lock(mutex_);
  return entries_.Merge(dests, flags);
}

std::optional<DestValue> DestQueue::Pop() {
  const MutexLock lock(mutex_);
  return entries_.Pop();
}

}  // namespace zor
