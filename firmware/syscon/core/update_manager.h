// The bounded queue of router events between the threads that change the crosspoint state and one
// protocol's update thread. A new record supersedes older ones for its destination, so a burst
// leaves little behind. A producer that finds the queue full waits: a slow protocol slows down
// those who change the state, and no event is lost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/linked_list.h"
#include "syscon/platform/platform_services.h"
#include "syscon/types.h"

namespace zor {

inline constexpr size_t MAX_ACTIVE_UPDATES_PER_PROTOCOL = 1200;

enum class EUpdateType : uint32_t {
  kRouteTake = 0,     // A router is asked to switch. The value is the source.
  kRouteUpdate = 1,   // The state changed.
  kLockTake = 2,      // A router is asked to lock or unlock. The value is the lock.
  kLockUpdate = 3,    // The lock changed. The value is the lock as it was then.
  kSalvoRequest = 4,  // The value is the salvo.
  kDeviceStatus = 5,  // The value is the device id.
};

struct TUpdateRecord {
  // The `dest` of records that concern no destination.
  static constexpr TSrcDest kNoDest = kScDests;

  EUpdateType type;
  TSrcDest dest;
  TLevel levels;
  uint32_t value;
  EDeviceStatus status;

  bool operator==(const TUpdateRecord&) const = default;
};

class CUpdateManager {
 public:
  // Once, before any other use.
  void InitResources();
  // Empties the queue and opens it. No producer or consumer may be running.
  void Init(bool supersede);
  // Closes the queue, and releases the consumer and every waiting producer.
  void Shutdown();

  // Each queues one record, waiting for room. False when the queue is or becomes closed.
  bool QueueRouteTake(TSrcDest dest, TLevel levels, TSrcDest source);
  bool QueueRouteUpdate(TSrcDest dest, TLevel levels);
  bool QueueLockTake(TSrcDest dest, TDestLock value);
  bool QueueLockUpdate(TSrcDest dest, TDestLock value);
  bool QueueSalvoRequest(int salvo);
  bool QueueDeviceStatus(int device_id, EDeviceStatus status);

  // Waits for a wake-up and takes the oldest record. False when there is none, which is normal:
  // superseded records and Shutdown leave wake-ups behind.
  bool WaitUpdate(TUpdateRecord& record);
  // The same without waiting.
  bool PopUpdate(TUpdateRecord& record);
  // True when nothing is queued and the consumer has come back for more.
  bool IsDrained();
  // Whether a producer waits for room now, or waited less than `within_ms` ago.
  bool HeldUpWithin(uint32_t within_ms);

  // Hold off every other use of the queue, the caller's own included.
  void Lock() { CPlatformServices::MutexLock(&mutex_); }
  void Unlock() { CPlatformServices::MutexUnlock(&mutex_); }

 private:
  struct Slot : ListNode<> {
    TUpdateRecord record;
  };

  bool Queue(const TUpdateRecord& record);
  Slot* AllocUpdate();
  void PostUpdate(Slot& slot);
  // These need the mutex.
  void Supersede(TUpdateRecord& newer);
  void ReleaseUpdate(Slot& slot);
  uint16_t& PendingFor(TSrcDest dest);

  bool _Init = false;
  bool shut_down_ = false;
  bool supersede_ = false;
  bool consumer_waiting_ = false;
  int waiting_producers_ = 0;
  bool held_up_ = false;
  uint32_t last_held_up_ms_ = 0;  // When a producer last began to wait, or was let go.
  PlatformMutexType mutex_;
  PlatformSemaphoreType update_posted_;
  PlatformSemaphoreType slot_freed_;
  CLinkedList<Slot> pending_;  // Oldest first.
  CLinkedList<Slot> FreeUpdates;
  std::array<Slot, MAX_ACTIVE_UPDATES_PER_PROTOCOL> slots_;
  // Pending records by destination, which spares a salvo from searching the queue for each one.
  std::array<uint16_t, kScDests + 1> pending_by_dest_;
};

}  // namespace zor
