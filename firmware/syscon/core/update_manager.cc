/*
 * Passes records from producer threads to one consumer, using a fixed set of slots that move
 * between a free list and a pending list. A producer takes a free slot or sleeps on slot_freed_,
 * fills it, and appends it after dropping or trimming older records that it makes redundant. The
 * consumer sleeps on update_posted_ and copies out the oldest record, which frees its slot. One
 * mutex guards the lists and the per-destination counts while the queue runs. InitResources has to
 * come first, then Init.
 */
#include "syscon/core/update_manager.h"

#include <algorithm>

#include "base/assert.h"

namespace zor {
namespace {

bool IsLockRecord(const TUpdateRecord& record) {
  return record.type == EUpdateType::kLockTake || record.type == EUpdateType::kLockUpdate;
}

bool IsRouteRecord(const TUpdateRecord& record) {
  return record.type == EUpdateType::kRouteTake || record.type == EUpdateType::kRouteUpdate;
}

// Whether records from before `older` must stay although `newer` repeats them. A router refuses
// takes while locked, so what is sent to it must keep its order: "unlock, take, lock" needs its
// unlock, and "take, lock, take" its first take.
bool IsBarrier(const TUpdateRecord& older, const TUpdateRecord& newer) {
  // A salvo request carries no destination, so a lock record treats it as if it might concern its
  // own and does not look past it.
  if (older.dest != newer.dest) {
    return IsLockRecord(newer) && older.type == EUpdateType::kSalvoRequest;
  }
  if (IsLockRecord(newer)) return IsRouteRecord(older);
  // A route update meets no barrier, so updates for one destination merge even across lock
  // records.
  return newer.type == EUpdateType::kRouteTake && IsLockRecord(older);
}

}  // namespace

void CUpdateManager::InitResources() {
  ZOR_ASSERT(!_Init);
  CPlatformServices::MutexCreate(&mutex_);
  CPlatformServices::SemaphoreCreate(&update_posted_, 0);
  CPlatformServices::SemaphoreCreate(&slot_freed_, 0);
  for (Slot& slot : slots_) FreeUpdates.AddTail(&slot);
  pending_by_dest_.fill(0);
  _Init = true;
}

void CUpdateManager::Init(bool supersede) {
  ZOR_ASSERT(_Init);
  const MutexLock lock(mutex_);
  while (pending_.NotEmpty()) FreeUpdates.AddTail(pending_.RemoveHead());
  // A slot that a producer has taken but not yet posted is in neither list, so this fails if one
  // is still at work.
  ZOR_ASSERT(FreeUpdates.GetCount() == MAX_ACTIVE_UPDATES_PER_PROTOCOL);
  pending_by_dest_.fill(0);
  supersede_ = supersede;
  waiting_producers_ = 0;
  held_up_ = false;
  shut_down_ = false;
}

void CUpdateManager::Shutdown() {
  ZOR_ASSERT(_Init);
  const MutexLock lock(mutex_);
  shut_down_ = true;
  // One post for each sleeper: it wakes in AllocUpdate, sees shut_down_ and gives up.
  for (; waiting_producers_ > 0; --waiting_producers_) {
    CPlatformServices::SemaphorePost(&slot_freed_);
  }
  CPlatformServices::SemaphorePost(&update_posted_);
}

bool CUpdateManager::QueueRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  return Queue({EUpdateType::kRouteTake, dest, levels, source, {}});
}

bool CUpdateManager::QueueRouteUpdate(TSrcDest dest, TLevel levels) {
  return Queue({EUpdateType::kRouteUpdate, dest, levels, 0, {}});
}

bool CUpdateManager::QueueLockTake(TSrcDest dest, TDestLock value) {
  return Queue({EUpdateType::kLockTake, dest, 0, value, {}});
}

bool CUpdateManager::QueueLockUpdate(TSrcDest dest, TDestLock value) {
  return Queue({EUpdateType::kLockUpdate, dest, 0, value, {}});
}

bool CUpdateManager::QueueSalvoRequest(int salvo) {
  return Queue(
      {EUpdateType::kSalvoRequest, TUpdateRecord::kNoDest, 0, static_cast<uint32_t>(salvo), {}});
}

bool CUpdateManager::QueueDeviceStatus(int device_id, EDeviceStatus status) {
  return Queue({EUpdateType::kDeviceStatus, TUpdateRecord::kNoDest, 0,
                static_cast<uint32_t>(device_id), status});
}

bool CUpdateManager::WaitUpdate(TUpdateRecord& record) {
  consumer_waiting_ = true;
  CPlatformServices::SemaphoreWait(&update_posted_);
  consumer_waiting_ = false;
  return PopUpdate(record);
}

bool CUpdateManager::IsDrained() {
  const MutexLock lock(mutex_);
  // An empty queue is not enough, since the consumer may still be working on the record it took
  // last.
  return consumer_waiting_ && !pending_.NotEmpty();
}

bool CUpdateManager::PopUpdate(TUpdateRecord& record) {
  const MutexLock lock(mutex_);
  Slot* const oldest = pending_.GetHead();
  if (oldest == nullptr) return false;
  // Copied before the release, after which a producer may refill the slot.
  record = oldest->record;
  ReleaseUpdate(*oldest);
  return true;
}

bool CUpdateManager::Queue(const TUpdateRecord& record) {
  Slot* const slot = AllocUpdate();
  if (slot == nullptr) return false;
  // No mutex is needed here: the slot is in neither list and belongs to this thread until
  // PostUpdate.
  slot->record = record;
  PostUpdate(*slot);
  return true;
}

CUpdateManager::Slot* CUpdateManager::AllocUpdate() {
  // A wake-up does not reserve a slot. Another producer may take it first, and then this one
  // counts itself as waiting again.
  for (;;) {
    {
      const MutexLock lock(mutex_);
      if (shut_down_) return nullptr;
      if (Slot* const slot = FreeUpdates.RemoveHead()) return slot;
      ++waiting_producers_;
      held_up_ = true;
      last_held_up_ms_ = CPlatformServices::GetTickMs();
    }
    // Waits with the mutex released, because ReleaseUpdate needs it to free a slot. A post that
    // arrives before the wait begins is kept by the semaphore.
    CPlatformServices::SemaphoreWait(&slot_freed_);
  }
}

bool CUpdateManager::HeldUpWithin(uint32_t within_ms) {
  const MutexLock lock(mutex_);
  // held_up_ keeps the initial 0 in last_held_up_ms_ from passing for a real time.
  return waiting_producers_ > 0 ||
         (held_up_ && CPlatformServices::TickDiff(CPlatformServices::GetTickMs(),
                                                  last_held_up_ms_) < within_ms);
}

void CUpdateManager::PostUpdate(Slot& slot) {
  {
    const MutexLock lock(mutex_);
    // Runs before the new record is appended and counted, so the search meets only older ones.
    if (supersede_) Supersede(slot.record);
    pending_.AddTail(&slot);
    ++PendingFor(slot.record.dest);
  }
  CPlatformServices::SemaphorePost(&update_posted_);
}

void CUpdateManager::Supersede(TUpdateRecord& newer) {
  if (!IsRouteRecord(newer) && !IsLockRecord(newer)) return;

  // Ends the search once all pending records of this destination have been seen. With none
  // pending, the queue is not walked at all.
  int unseen = PendingFor(newer.dest);
  Slot* node = pending_.GetTail();
  while (node != nullptr && unseen > 0) {
    Slot& slot = *node;
    TUpdateRecord& older = slot.record;
    // Fetched now, because ReleaseUpdate below unlinks the slot.
    node = pending_.GetPrev(node);
    if (IsBarrier(older, newer)) return;
    if (older.dest != newer.dest) continue;
    --unseen;
    if (older.type != newer.type) continue;

    if (newer.type == EUpdateType::kRouteTake) {
      // A pending take for levels 0b0111 followed by one for 0b0010 keeps 0b0101. It is released
      // only when no level is left.
      older.levels &= ~newer.levels;
      if (older.levels != 0) continue;
    } else if (newer.type == EUpdateType::kRouteUpdate) {
      // The new update takes over the older levels, so 0b0001 and then 0b0100 become one update
      // for 0b0101. Lock records have nothing to merge: the latest value replaces the older one.
      newer.levels |= older.levels;
    }
    ReleaseUpdate(slot);
  }
}

void CUpdateManager::ReleaseUpdate(Slot& slot) {
  --PendingFor(slot.record.dest);
  pending_.Remove(&slot);
  FreeUpdates.AddTail(&slot);
  if (waiting_producers_ > 0) {
    // Counted down here and not by the woken producer, so that each waiter is given one post and
    // no more.
    --waiting_producers_;
    last_held_up_ms_ = CPlatformServices::GetTickMs();
    CPlatformServices::SemaphorePost(&slot_freed_);
  }
}

uint16_t& CUpdateManager::PendingFor(TSrcDest dest) {
  // Records without a destination, and any number above the range, share the last counter.
  return pending_by_dest_[std::min(dest, TUpdateRecord::kNoDest)];
}

}  // namespace zor
