#include "syscon/config/barred_routes.h"

namespace zor {

void CBarredRoutes::Reset() {
  if (!initialised_) CPlatformServices::MutexCreate(&mutex_);
  initialised_ = true;
  const MutexLock lock(mutex_);
  by_dest_.fill(nullptr);
  used_ = 0;
}

void CBarredRoutes::Add(TSrcDest dest, TSrcDest source, int level) {
  const MutexLock lock(mutex_);
  if (used_ == kMaxEntries || !IsScDest(dest) || source == kInvalidSrcDest) return;
  entries_[used_] = {.level = level, .source = source, .next = by_dest_[dest]};
  by_dest_[dest] = &entries_[used_++];
}

bool CBarredRoutes::IsBarred(TSrcDest dest, TSrcDest source, int level) {
  if (!IsScDest(dest) || !IsScSource(source) || !IsScLevel(level)) return true;
  const MutexLock lock(mutex_);
  for (const Entry* entry = by_dest_[dest]; entry != nullptr; entry = entry->next) {
    if (entry->level == level && entry->source == source) return true;
  }
  return false;
}

void CBarredRoutes::StripBarredLevels(TSrcDest dest, TSrcDest source, TLevel& levels) {
  levels &= ~LevelsWhere(levels, [&](int level) { return IsBarred(dest, source, level); });
}

}  // namespace zor
