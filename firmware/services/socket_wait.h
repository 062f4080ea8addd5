// One wait for the first of several things: a connection, data, or any semaphore. It
// takes care of the socket layer's rule that every wait begun is completed or withdrawn.
//
//   SocketWait wait;
//   wait.ForData(client, Event::kData);
//   wait.For(timer.sema(), Event::kTimeout);
//   switch (wait.First()) { ...
#pragma once

#include <array>
#include <cstddef>

#include "base/assert.h"
#include "base/pinned.h"
#include "kernel/semaphore.h"
#include "net/socket.h"

namespace zor {

// `Event` is the caller's name for each thing. The earliest added wins a tie.
template <typename Event>
class SocketWait : Pinned {
 public:
  ~SocketWait() { WithdrawAllBut(count_); }

  // If this comes first, call accept_complete. False if `listener` takes no connections.
  bool ForConnection(int listener, Event event) {
    NetError error;
    return Add(accept_begin(listener, &error), {event, listener, so_sleepcan, nullptr});
  }

  // If this comes first, call recv. False if nothing more will arrive: recv then tells why.
  bool ForData(int connection, Event event) {
    NetError error;
    return Add(recv_begin(connection, &error), {event, connection, recv_cancel, recv_complete});
  }

  // If this comes first, ask send_room. False if nothing more can be sent: send then tells why.
  bool ForRoom(int connection, Event event) {
    NetError error;
    return Add(send_begin(connection, &error), {event, connection, send_cancel, send_complete});
  }

  void For(semaphore* signal, Event event) { Add(signal, {event, -1, nullptr, nullptr}); }

  Event First() {
    const size_t first = procure_many(std::span(semaphores_).first(count_), nullptr, "procure_one");
    WithdrawAllBut(first);
    const Entry& entry = entries_[first];
    if (entry.complete != nullptr) entry.complete(entry.fd);
    return entry.event;
  }

 private:
  static constexpr size_t kMaxEvents = 5;

  struct Entry {
    Event event;
    int fd;
    void (*withdraw)(int fd);
    void (*complete)(int fd);
  };

  bool Add(semaphore* signal, const Entry& entry) {
    if (signal == nullptr) return false;
    ZOR_ASSERT(count_ < kMaxEvents);
    semaphores_[count_] = signal;
    entries_[count_++] = entry;
    return true;
  }

  void WithdrawAllBut(size_t kept) {
    for (size_t i = 0; i < count_; ++i) {
      if (i != kept && entries_[i].withdraw != nullptr) entries_[i].withdraw(entries_[i].fd);
    }
    count_ = 0;
  }

  std::array<semaphore*, kMaxEvents> semaphores_;
  std::array<Entry, kMaxEvents> entries_;
  size_t count_ = 0;
};

}  // namespace zor
