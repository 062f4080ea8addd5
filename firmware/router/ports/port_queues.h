// The queues between a port's threads: received messages, buffers to send, destinations to report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "router/dest_fifo.h"
#include "router/ports/message_pool.h"

namespace zor {

// Messages on their way to the protocol thread. Each port has a share of the pool, so that one
// which is given more than it can answer costs no other port a message.
class InQueue {
 public:
  void Init(int share) { share_ = share; }

  void Append(zor_mbuf& message);
  // Waits for the oldest message.
  zor_mbuf& Take();

  // The port has used up its share; its framer then drops whole messages.
  bool IsFull() const { return messages_.size() >= share_; }

  // For an input thread that can make its sender wait. Returns null while less than half the share
  // is in use, else a semaphore to wait on before asking again.
  semaphore* Congestion();

 private:
  int share_ = 0;
  kthread_mutex_t mutex_;
  MessageList messages_;
  semaphore queued_;
  semaphore drained_;
  bool reader_waits_ = false;
};

// The two buffers that circulate between a port's protocol threads and its output thread. A slow
// line holds up the threads that want a third, and nobody else.
class OutQueue {
 public:
  // Takes the buffers from the pool, for good.
  void Init();

  // Waits for a free buffer.
  zor_mbuf& GetBuffer();
  void Queue(zor_mbuf& buffer);

  // For the output thread: waits for the oldest queued buffer, which it must then release.
  zor_mbuf& Take();
  void Release(zor_mbuf& buffer);

 private:
  kthread_mutex_t mutex_;
  MessageList queued_;
  MessageList free_;
  semaphore queued_count_;
  semaphore free_count_;
};

// The destinations that a port has yet to report, each with the levels that changed. One that
// changes again before it is reported keeps its place, so the backlog is bounded.
class DestQueue {
 public:
  void Clear();

  // Add `flags` to those of each destination. They return whether any was not yet queued.
  bool Push(TSrcDest dest, uint16_t flags) { return PushMany({&dest, 1}, flags); }
  bool PushMany(std::span<const TSrcDest> dests, uint16_t flags);

  // The oldest destination, with its flags as the value.
  std::optional<DestValue> Pop();
  bool NotEmpty() const { return !entries_.empty(); }

 private:
  kthread_mutex_t mutex_;
  DestFifo entries_;
};

}  // namespace zor
