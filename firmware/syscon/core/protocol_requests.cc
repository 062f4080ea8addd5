// What CProtocol makes of takes, router reports, interrogates, locks and salvos.
#include "syscon/config/sc_config.h"
#include "syscon/core/protocol.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/platform/sc_trace.h"
#include "syscon/ports/interface_type.h"

namespace zor {
namespace {

void TraceTake(const char* what, TSrcDest source, TSrcDest dest, TLevel levels) {
  ScTrace(ScTraceCategory::kTake, "%s: Dest %d Levels %x = %d\n", what, dest + 1, levels,
          source + 1);
}

void TraceReport(const char* what, TSrcDest source, TSrcDest dest, TLevel levels) {
  ScTrace(ScTraceCategory::kUpdate, "%s D%d S%d L%x\n", what, dest + 1, source + 1, levels);
}

bool IsPipe(const IPortIO* port) {
  return port != nullptr && port->GetPortType() == EPortKind::kSerial &&
         port->GetPortNumber() == SerialIndex(kPipeInterface);
}

bool ServesPanels(EProtocolType type) {
  return type == EProtocolType::VORDA_DUMB || type == EProtocolType::PIVOLAN ||
         type == EProtocolType::PIVOLAN_CLIENT || type == EProtocolType::VORDA_KPC_ROUTER;
}

// Moves each level from the wire to the system's numbering.
TLevel ShiftLevels(TLevel levels, int shift) {
  return LevelsWhere(kScAllLevels, [&](int level) { return HasLevel(levels, level - shift); });
}

}  // namespace

bool CProtocol::Take(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (manager_ == nullptr || !IsRoutableSource(source) || !IsScDest(dest)) return false;
  const TLevel valid = ValidLevelsOf(dest, levels);
  if (valid == 0) return false;
  if (IsBridge()) return HandTakeToRouters(source, dest, valid);
  return manager_->RouteTakeIfFree(dest, source, valid, this);
}

// Locks are not consulted: in mode "bridge" they are the routers' to enforce. A take that repeats
// what the routers have reported is answered at once, unless a take of its levels is still on its
// way to them: it must then follow that take, and the router's report of it will be its tally.
bool CProtocol::HandTakeToRouters(TSrcDest source, TSrcDest dest, TLevel levels) {
  // A router's own take is never handed back to it.
  levels = LevelsWhere(levels, [&](int level) { return !IsControlledLevel(dest, level); });
  if (levels == 0) return false;
  return manager_->HandTakeToRouters(dest, source, levels, MayRepeat(), [&](TLevel repeated) {
    TraceTake("XPT DUPLICATE", source, dest, repeated);
    return SendTally(source, dest, repeated);
  });
}

// What comes from the pipe or from a panel always counts as news.
bool CProtocol::MayRepeat() const { return !IsPipe(port_) && !ServesPanels(type_); }

// The levels that carry `source` already.
TLevel CProtocol::DuplicateLevels(TSrcDest source, TSrcDest dest, TLevel levels) const {
  if (!MayRepeat()) return 0;
  return LevelsWhere(levels, [&](int level) { return manager_->GetSource(dest, level) == source; });
}

// In mode "sc": the levels on which a report from the other end is to be taken as a request.
TLevel CProtocol::ReportedLevelsToTake(TSrcDest source, TSrcDest dest, TLevel levels) const {
  const TSourceGroups groups = GroupBySource(dest, ValidLevelsOf(dest, levels));
  if (groups.size() == 1 && groups[0].source == source) return 0;
  return LevelsWhere(levels, [&](int level) { return IsUpdateAsTakeLevel(dest, level); });
}

bool CProtocol::RouterUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (manager_ == nullptr || levels == 0) return false;
  TraceReport("XPT UPDATE: Update received", source, dest, levels);
  const TLevel controlled = LevelsWhere(
      levels, [&](int level) { return IsValidDest(dest) && IsControlledLevel(dest, level); });
  const TLevel kept = IsControlling(dest) ? controlled : ValidLevelsOf(dest, levels);
  TraceReport("XPT UPDATE: Update remaining valid levels", source, dest, kept);

  if (IsBridge()) {
    const TLevel reported = ShiftLevels(kept & controlled, level_shift_);
    TLevel confirmed = reported & ~DuplicateLevels(source, dest, reported);
    // A report that ends a take on its way is that take's tally, even when the view already had
    // it: a repeat that followed another take is answered only so.
    confirmed |= manager_->NoteReported(dest, source, reported & ~confirmed);
    if (confirmed == 0) return true;
    TraceReport("XPT UPDATE: Update confirms XPT request", source, dest, confirmed);
    return manager_->RouteTake(dest, source, confirmed, this);
  }

  if (!IsScDest(dest)) return false;
  const TLevel wanted = ReportedLevelsToTake(source, dest, kept);
  if (wanted == 0) return true;
  TraceReport("XPT UPDATE: Update used as TAKE request", source, dest, wanted);
  return Take(source, dest, wanted);
}

// No port can be told of it, but the view no longer names a source that is not on air, and the
// next take of that destination is sent, whatever its source.
bool CProtocol::RouterUpdateUnknownSource(TSrcDest dest, TLevel levels) {
  if (manager_ == nullptr || !IsBridge() || !IsControlling(dest) || !IsValidDest(dest))
    return false;
  const TLevel reported = ShiftLevels(
      LevelsWhere(levels, [&](int level) { return IsControlledLevel(dest, level); }), level_shift_);
  if (reported == 0) return false;
  ScTrace(ScTraceCategory::kUpdate, "XPT UPDATE: Update of a source unknown here D%d L%x\n",
          dest + 1, reported);
  return manager_->ForgetSources(dest, reported, this);
}

bool CProtocol::RouterInterrogateAck(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (manager_ == nullptr || levels == 0) return false;
  TraceReport("XPT ACK: Interrogate response received", source, dest, levels);
  const TLevel kept = ValidLevelsOf(dest, levels);
  TraceReport("XPT ACK: Interrogate response valid levels", source, dest, kept);
  if (!IsScDest(dest)) return false;

  if (IsBridge()) {
    // Its levels are the router's own, as in a report.
    const TLevel reported = ShiftLevels(
        LevelsWhere(kept, [&](int level) { return IsControlledLevel(dest, level); }), level_shift_);
    TLevel confirmed = LevelsWhere(
        reported, [&](int level) { return manager_->GetSource(dest, level) != source; });
    confirmed |= manager_->NoteReported(dest, source, reported & ~confirmed);
    if (confirmed == 0) return true;
    TraceReport("XPT ACK: Interrogate response used as XPT request", source, dest, confirmed);
    return manager_->RouteTake(dest, source, confirmed, this);
  }

  const TLevel wanted = ReportedLevelsToTake(source, dest, kept);
  if (wanted == 0) return true;
  TraceReport("XPT ACK: Interrogate response used as TAKE request", source, dest, wanted);
  return Take(source, dest, wanted);
}

bool CProtocol::Interrogate(TSrcDest dest, TLevel levels) {
  // A source that the port cannot name sends nothing, and so counts as no answer: the caller then
  // says that it cannot answer, rather than leave the client waiting.
  bool answered = false;
  for (const TSourceGroup& group : InterrogateGroups(dest, levels)) {
    answered |= SendInterrogateReply(group.source, dest, group.levels);
  }
  return answered;
}

TSourceGroups CProtocol::InterrogateGroups(TSrcDest dest, TLevel levels) {
  TSourceGroups routed;
  if (manager_ == nullptr) return routed;
  for (const TSourceGroup& group : GroupBySource(dest, ValidLevelsOf(dest, levels))) {
    if (IsScSource(group.source)) routed.push_back(group);
  }
  return routed;
}

TSrcDest CProtocol::GetSource(TSrcDest dest, int level) {
  return manager_ != nullptr ? manager_->GetSource(dest, level) : kInvalidSrcDest;
}

bool CProtocol::LockTake(TSrcDest dest, TDestLock value) {
  if (manager_ == nullptr || !IsValidDest(dest)) return false;
  if (!IsBridge()) return manager_->SetLock(dest, value, this);
  manager_->NotifyLockTake(dest, value);
  return true;
}

// In mode "sc": a reported lock that differs from ours is a request, on ports that may make one.
bool CProtocol::TakeReportedLock(TSrcDest dest, TDestLock value) {
  TDestLock current = kDestFree;
  if (!manager_->GetLock(dest, current)) return false;
  return current == value || (IsUpdateAsTakeDest(dest) && LockTake(dest, value));
}

bool CProtocol::RouterLockUpdate(TSrcDest dest, TDestLock value) {
  if (manager_ == nullptr || !IsValidDest(dest)) return false;
  if (!IsBridge()) return TakeReportedLock(dest, value);
  return !IsControlling(dest) || manager_->SetLock(dest, value, this);
}

bool CProtocol::RouterLockAck(TSrcDest dest, TDestLock value) {
  if (manager_ == nullptr || !IsValidDest(dest)) return false;
  if (!IsBridge()) return TakeReportedLock(dest, value);
  TDestLock current = kDestFree;
  if (!IsControlling(dest) || !manager_->GetLock(dest, current) || current == value) return true;
  return manager_->SetLock(dest, value, this);
}

bool CProtocol::LockInterrogate(TSrcDest dest) {
  TDestLock value = kDestFree;
  return GetLock(dest, value) && SendLockUpdate(dest, value);
}

bool CProtocol::GetLock(TSrcDest dest, TDestLock& value) {
  return manager_ != nullptr && IsValidDest(dest) && manager_->GetLock(dest, value);
}

bool CProtocol::IsLocked(TSrcDest dest) {
  TDestLock value = kDestFree;
  return GetLock(dest, value) && value == kDestLocked;
}

bool CProtocol::Salvo(int salvo) {
  if (manager_ == nullptr) return false;
  if (!manager_->GetConfig()->targetZorServer) return FireSalvo(salvo);
  manager_->NotifySalvoRequest(salvo);
  return true;
}

bool CProtocol::FireSalvo(int salvo) {
  if (manager_ == nullptr) return false;
  int index = 0;
  for (; const auto entry = manager_->GetSalvoEntry(salvo, index); ++index) {
    if (entry->levels != 0 && IsScDest(entry->dest) && IsScSource(entry->source)) {
      Take(entry->source, entry->dest, entry->levels);
    }
  }
  return index > 0;
}

bool CProtocol::IsSalvoDefined(int salvo) {
  return manager_ != nullptr &&
         (manager_->GetConfig()->targetZorServer || manager_->GetSalvoCount(salvo) > 0);
}

bool CProtocol::IsSalvoActive(int salvo) {
  if (manager_ == nullptr) return false;
  bool matched = false;
  for (int index = 0; const auto entry = manager_->GetSalvoEntry(salvo, index); ++index) {
    if (!IsScSource(entry->source) && entry->source != kInvalidSrcDest) continue;
    for (const TSourceGroup& group : GroupBySource(entry->dest, entry->levels)) {
      if (group.source != entry->source) return false;
      matched = true;
    }
  }
  return matched;
}

bool CProtocol::ReportDeviceStatus(int device_id, int status) {
  return manager_ != nullptr &&
         manager_->SetDeviceStatus(
             device_id, status > 0 ? EDeviceStatus::kOnline : EDeviceStatus::kOffline, this);
}

}  // namespace zor
