#include "syscon/protocols/brimal_router_protocol.h"

#include <algorithm>
#include <utility>

namespace zor {
namespace {

// A multiple update is applied whenever this many crosspoints have gathered.
constexpr size_t kUpdateBatch = 8;

bool IsSwitchable(TCrosspoint xpt) {
  return IsRoutableSource(xpt.source) && IsScDest(xpt.dest) && xpt.levels != 0;
}

// Joins each crosspoint to an earlier one with the same numbers, leaving it without levels. It
// never moves past another source for its destination and levels, which would then win.
void MergeEqualPairs(std::span<TCrosspoint> updates) {
  for (size_t later = 1; later < updates.size(); ++later) {
    TCrosspoint& moved = updates[later];
    for (size_t earlier = later; earlier-- > 0;) {
      TCrosspoint& kept = updates[earlier];
      if (kept.dest != moved.dest || kept.levels == 0) continue;
      if (kept.source == moved.source) kept.levels |= std::exchange(moved.levels, 0);
      if (moved.levels == 0 || (kept.levels & moved.levels) != 0) break;
    }
  }
}

}  // namespace

CBrimalRouterProtocol::CBrimalRouterProtocol()
    : CBrimalStream(EProtocolType::BRIMAL_ROUTER, "BRIMAL_ROUTER", /*device_protocol=*/true) {}

void CBrimalRouterProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  SetLockLevels(kScAllLevels);
  operator_monitors_ = {};
  BindPort(port, manager);
}

void CBrimalRouterProtocol::EndPollPeriod() {
  ReportPeerStatus();
  SendPoll();
}

// ---- Translation ----

bool CBrimalRouterProtocol::IsOperatorMonitor(TSrcDest output) const {
  const auto [first, second] = operator_monitors_;
  return output == first || output == second || (second && output == *second + 1);
}

TCrosspointList CBrimalRouterProtocol::MapToPhysical(TSrcDest source, TSrcDest dest,
                                                     TLevel levels) const {
  TCrosspointList list;
  if (!IsSwitchable({source, dest, levels})) return list;
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    const TLevelCrosspoint mapped = LogicalToPhysical(source, dest, level);
    TCrosspoint physical = {mapped.source, mapped.dest, LevelBit(mapped.level - 1)};
    if (source != kNoSource && (IsOperatorMonitor(mapped.dest) || IsMonitorOutput(dest))) {
      // These monitors show outputs: the source's number is that of a destination.
      physical.source = LogicalToPhysical(kNoSource, source, level).dest;
    }
    if (IsScLevel(mapped.level - 1) && IsSwitchable(physical)) AddCrosspoint(list, physical);
  }
  return list;
}

TCrosspointList CBrimalRouterProtocol::MapToLogical(TCrosspoint physical) const {
  TCrosspointList list;
  for (const TCrosspoint& logical :
       MapXptToLogical(physical.source, physical.dest, physical.levels & kScAllLevels)) {
    if (IsSwitchable(logical)) list.push_back(logical);
  }
  return list;
}

// ---- Input ----

void CBrimalRouterProtocol::Dispatch(const TBrimalMessage& message) {
  switch (message.kind) {
    case BRIMAL_POLL:
      message.poll.code == TBrimalPoll::kPoll ? SendAck() : SendError();
      return;
    case BRIMAL_ACK:
      return NoteAcknowledge();
    case BRIMAL_ERROR:
      return;
    case BRIMAL_INTERROGATE_REPLY:
      if (ExpectsInterrogateReplies()) ApplyUpdates(MapToLogical(message.xpt));
      return;
    case BRIMAL_TALLY:
      return ApplyUpdates(MapToLogical(message.xpt));
    case BRIMAL_MULTI_UPDATE:
      if (BrimalParseTakeList(list_entries(), message.text)) ApplyUpdateList(list_entries());
      return;
    case BRIMAL_LOCK:
      return HandleLockState(message.lock);
    case BRIMAL_KEYWORD:
      return HandleKeyword(message.keyword);
    case BRIMAL_REFRESH:
      return set_refresh_pending(true);
    default:
      SendError();
  }
}

void CBrimalRouterProtocol::ApplyUpdates(std::span<const TCrosspoint> updates) {
  for (const TCrosspoint& update : updates) {
    if (update.levels != 0) RouterUpdate(update.source, update.dest, update.levels);
  }
}

void CBrimalRouterProtocol::ApplyUpdateList(std::span<const TBrimalListEntry> entries) {
  FixedVector<TCrosspoint, kUpdateBatch - 1 + TCrosspointList::capacity()> batch;
  const auto apply_batch = [&] {
    MergeEqualPairs(batch);
    ApplyUpdates(batch);
    batch.clear();
  };
  for (const TBrimalListEntry& entry : entries) {
    if (!entry.IsComplete()) break;
    for (const TCrosspoint& logical :
         MapToLogical({BrimalIndex(entry.source), BrimalIndex(entry.destination), entry.levels})) {
      batch.push_back(logical);
    }
    if (batch.size() >= kUpdateBatch) apply_batch();
  }
  apply_batch();
}

void CBrimalRouterProtocol::HandleLockState(const TBrimalLock& lock) {
  if (lock.subKind != TBrimalLock::kState || lockLevels == 0) return;
  const TCrosspointList dests = MapDestToLogical(BrimalIndex(lock.number), lockLevels);
  if (dests.empty()) return;
  RouterLockUpdate(dests.front().dest,
                   lock.state == TBrimalLock::kLocked ? kDestLocked : kDestFree);
}

void CBrimalRouterProtocol::HandleKeyword(const TBrimalKeyword& keyword) {
  if (!keyword.Abbreviates("OPMONVALS") || keyword.args.size() != operator_monitors_.size()) return;
  for (size_t i = 0; i < operator_monitors_.size(); ++i) {
    const uint32_t number = BrimalParseArgument(keyword.args[i], EBrimalBase::kDecimal).value_or(0);
    if (number > 0 && number < kScDests) operator_monitors_[i] = BrimalIndex(number);
  }
}

// ---- Output ----

bool CBrimalRouterProtocol::SendEach(EBrimalKind kind, const TCrosspointList& physical,
                                     TOutputBuffer* buffer) {
  bool all_sent = !physical.empty();
  for (const TCrosspoint& xpt : physical) {
    const bool usable = kind == BRIMAL_INTERROGATE || IsSwitchable(xpt);
    if (!usable || !Send({.kind = kind, .xpt = xpt}, buffer)) all_sent = false;
  }
  return all_sent;
}

bool CBrimalRouterProtocol::SendLock(TBrimalMessage (*make)(TSrcDest, TDestLock), TSrcDest dest,
                                     TDestLock value, TOutputBuffer* buffer) {
  if (lockLevels == 0) return false;
  const TCrosspointList outputs = MapDestToPhysical(dest, lockLevels);
  bool all_sent = !outputs.empty();
  for (const TCrosspoint& output : outputs) {
    if (!Send(make(output.dest, value), buffer)) all_sent = false;
    if (buffer != nullptr) break;
  }
  return all_sent;
}

bool CBrimalRouterProtocol::SendTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  const TCrosspointList physical = MapToPhysical(source, dest, levels);
  // A list has no way to say "no source".
  if (physical.size() <= 1 || source == kNoSource) return SendEach(BRIMAL_TAKE, physical);
  return Send({.kind = BRIMAL_MULTI_TAKE, .entries = physical});
}

bool CBrimalRouterProtocol::SendTally(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendEach(BRIMAL_TALLY, MapXptToPhysical(source, dest, levels));
}

bool CBrimalRouterProtocol::SendInterrogate(TSrcDest dest, TLevel levels) {
  return SendEach(BRIMAL_INTERROGATE, MapDestToPhysical(dest, levels));
}

bool CBrimalRouterProtocol::SendLockTake(TSrcDest dest, TDestLock value) {
  return SendLock(BrimalLockRequest, dest, value);
}

bool CBrimalRouterProtocol::SendLockUpdate(TSrcDest dest, TDestLock value) {
  return SendLock(BrimalLockState, dest, value);
}

bool CBrimalRouterProtocol::AppendTake(TSrcDest source, TSrcDest dest, TLevel levels,
                                       TOutputBuffer& buffer) {
  return SendEach(BRIMAL_TAKE, MapXptToPhysical(source, dest, levels), &buffer);
}

bool CBrimalRouterProtocol::AppendTally(TSrcDest source, TSrcDest dest, TLevel levels,
                                        TOutputBuffer& buffer) {
  return SendEach(BRIMAL_TALLY, MapXptToPhysical(source, dest, levels), &buffer);
}

bool CBrimalRouterProtocol::AppendLockTake(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) {
  return SendLock(BrimalLockRequest, dest, value, &buffer);
}

bool CBrimalRouterProtocol::AppendLockUpdate(TSrcDest dest, TDestLock value,
                                             TOutputBuffer& buffer) {
  return SendLock(BrimalLockState, dest, value, &buffer);
}

}  // namespace zor
