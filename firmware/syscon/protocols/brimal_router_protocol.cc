/*
 * Translates between the system's logical crosspoints and locks and the physical numbers that a
 * router uses on its Brimal link. Incoming messages reach Dispatch, which turns reports into
 * batches of logical crosspoints through Gather and Apply and passes them on as router updates.
 * Requests go the other way: a send or append method maps its destination to physical outputs, and
 * SendEach or SendLock then writes a message for each, though SendTake can put several into one
 * list. The lock levels and the operator monitors shape this mapping, and Init resets both before
 * it binds the port.
 */
#include "syscon/protocols/brimal_router_protocol.h"

#include <algorithm>
#include <utility>

namespace zor {
namespace {

bool IsSwitchable(TCrosspoint xpt) {
  return IsRoutableSource(xpt.source) && IsScDest(xpt.dest) && xpt.levels != 0;
}

// Joins each crosspoint to an earlier one with the same numbers, leaving it without levels. It
// never moves past another source for its destination and levels, which would then win.
void MergeEqualPairs(std::span<TCrosspoint> updates) {
  // Example for one destination: source 1 on level bit 1, source 2 on bit 1, source 1 on bit 2.
  // The third shares no level with the second, so it passes it and joins the first, which then
  // holds bits 1 and 2. Had the third been on bit 1, it would stop at the second and stay last, so
  // that source 1 still wins.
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

// Monitors named under the previous configuration are forgotten, and takes are mapped without them
// until the router sends its keyword again.
void CBrimalRouterProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  SetLockLevels(kScAllLevels);
  operator_monitors_ = {};
  BindPort(port, manager);
}

void CBrimalRouterProtocol::BeginSession() {
  if (LearnsView()) Refresh(/*full=*/true);
}

// The order matters: the report judges what was acknowledged since the previous period ended, and
// the poll sent now is judged at the end of the next. The first period ends before this method has
// polled at all.
void CBrimalRouterProtocol::EndPollPeriod() {
  ReportPeerStatus();
  SendPoll();
}

// ---- Translation ----

bool CBrimalRouterProtocol::IsOperatorMonitor(TSrcDest output) const {
  // These are physical outputs. An entry not yet named matches nothing, and the second also covers
  // the output after it: if it is 40, both 40 and 41 match.
  const auto [first, second] = operator_monitors_;
  return output == first || output == second || (second && output == *second + 1);
}

// Maps level by level, since the router map may put each level of one destination on a different
// output. The list is empty when the request itself is not switchable or no level maps to
// something that is.
TCrosspointList CBrimalRouterProtocol::MapToPhysical(TSrcDest source, TSrcDest dest,
                                                     TLevel levels) const {
  TCrosspointList list;
  if (!IsSwitchable({source, dest, levels})) return list;
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    const TLevelCrosspoint mapped = LogicalToPhysical(source, dest, level);
    TCrosspoint physical = {mapped.source, mapped.dest, LevelBit(mapped.level - 1)};
    // The operator monitors are looked up by physical output, but IsMonitorOutput by the logical
    // destination. For such a monitor, source 12 means destination 12, so the number sent is the
    // output that destination 12 has on this level.
    if (source != kNoSource && (IsOperatorMonitor(mapped.dest) || IsMonitorOutput(dest))) {
      // These monitors show outputs: the source's number is that of a destination.
      physical.source = LogicalToPhysical(kNoSource, source, level).dest;
    }
    if (IsScLevel(mapped.level - 1) && IsSwitchable(physical)) AddCrosspoint(list, physical);
  }
  return list;
}

// Each destination and level that shares the output hears of it. An input that stands for no
// source of the system comes with kInvalidSrcDest.
void CBrimalRouterProtocol::Gather(TCrosspoint physical, TReportBatch& batch) {
  ForEachReportedLevel(physical.source, physical.dest, physical.levels & kScAllLevels,
                       [&](TCrosspoint logical) {
                         // Many logical destinations can share one output, so a single report may
                         // overfill the batch. Applying it part-way makes room and keeps the
                         // reports in order.
                         if (batch.full()) Apply(batch);
                         batch.push_back(logical);
                       });
}

void CBrimalRouterProtocol::Apply(TReportBatch& batch) {
  MergeEqualPairs(batch);
  for (const TCrosspoint& logical : batch) {
    if (logical.levels == 0) continue;
    // This marker is tested before IsSwitchable, so that the destination still hears that its
    // source is unknown.
    if (logical.source == kInvalidSrcDest) {
      RouterUpdateUnknownSource(logical.dest, logical.levels);
    } else if (IsSwitchable(logical)) {
      RouterUpdate(logical.source, logical.dest, logical.levels);
    }
  }
  batch.clear();
}

void CBrimalRouterProtocol::ApplyReport(TCrosspoint physical) {
  TReportBatch batch;
  Gather(physical, batch);
  Apply(batch);
}

// ---- Input ----

void CBrimalRouterProtocol::Dispatch(const TBrimalMessage& message) {
  switch (message.kind) {
    case BRIMAL_POLL:
      // A poll message with another code is answered as an error.
      message.poll.code == TBrimalPoll::kPoll ? SendAck() : SendError();
      return;
    case BRIMAL_ACK:
      return NoteAcknowledge();
    case BRIMAL_ERROR:
      // An error gets no answer, so two peers cannot go on returning errors to each other.
      return;
    case BRIMAL_INTERROGATE_REPLY:
      // Replies count only when the settings ask for them or the view is being learnt; otherwise
      // they are dropped.
      if (ExpectsInterrogateReplies() || LearnsView()) ApplyReport(message.xpt);
      return;
    case BRIMAL_TALLY:
      return ApplyReport(message.xpt);
    case BRIMAL_MULTI_UPDATE:
      if (BrimalParseTakeList(list_entries(), message.text)) ApplyUpdateList(list_entries());
      return;
    case BRIMAL_LOCK:
      return HandleLockState(message.lock);
    case BRIMAL_KEYWORD:
      return HandleKeyword(message.keyword);
    case BRIMAL_REFRESH:
      // Only sets the flag. The protocol thread does the refresh later in its own loop, and only
      // on a port that refreshes on request.
      return set_refresh_pending(true);
    default:
      SendError();
  }
}

void CBrimalRouterProtocol::ApplyUpdateList(std::span<const TBrimalListEntry> entries) {
  TReportBatch batch;
  for (const TBrimalListEntry& entry : entries) {
    if (!entry.IsComplete()) break;
    Gather({BrimalIndex(entry.source), BrimalIndex(entry.destination), entry.levels}, batch);
    // At most 7 crosspoints are left after this, so the next entry can add kScLevels more before
    // Gather has to apply the batch itself.
    if (batch.size() >= kUpdateBatch) Apply(batch);
  }
  Apply(batch);
}

// Every destination that shares the output is locked with it.
void CBrimalRouterProtocol::HandleLockState(const TBrimalLock& lock) {
  // Lock queries and requests from the router are ignored here; only a stated lock is taken over.
  if (lock.subKind != TBrimalLock::kState || lockLevels == 0) return;
  const TDestLock value = lock.state == TBrimalLock::kLocked ? kDestLocked : kDestFree;
  // Enough to tell each destination once, unless very many share the output.
  FixedVector<TSrcDest, 2 * kScLevels> told;
  ForEachLogicalDest(BrimalIndex(lock.number), lockLevels, [&](TCrosspoint logical) {
    // An output shared on several levels brings up the same destination again, which must not be
    // told twice.
    if (std::ranges::find(told, logical.dest) != told.end()) return;
    told.push_back(logical.dest);
    RouterLockUpdate(logical.dest, value);
  });
}

void CBrimalRouterProtocol::HandleKeyword(const TBrimalKeyword& keyword) {
  if (!keyword.Abbreviates("OPMONVALS") || keyword.args.size() != operator_monitors_.size()) return;
  for (size_t i = 0; i < operator_monitors_.size(); ++i) {
    // An argument that does not parse becomes 0 and, like a number out of range, leaves that
    // monitor as it was.
    const uint32_t number = BrimalParseArgument(keyword.args[i], EBrimalBase::kDecimal).value_or(0);
    if (number > 0 && number < kScDests) operator_monitors_[i] = BrimalIndex(number);
  }
}

// ---- Output ----

bool CBrimalRouterProtocol::SendEach(EBrimalKind kind, const TCrosspointList& physical,
                                     TOutputBuffer* buffer) {
  // An empty list counts as failure. A message that fails does not stop the ones after it, so
  // false can also mean that only some went out.
  bool all_sent = !physical.empty();
  for (const TCrosspoint& xpt : physical) {
    // An interrogate asks about a destination, so its crosspoint needs no routable source.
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
    // With a buffer, the result speaks for the first output alone.
    if (buffer != nullptr) break;
  }
  return all_sent;
}

bool CBrimalRouterProtocol::SendTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  // When nothing maps, the empty list goes to SendEach, which writes nothing and returns false.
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

bool CBrimalRouterProtocol::SendLockQuery(TSrcDest dest) {
  if (lockLevels == 0) return false;
  // The lock levels may put one destination on several outputs, and each is asked by its own
  // number, counted from 1 on the wire: output 0 is asked as 1.
  const TCrosspointList outputs = MapDestToPhysical(dest, lockLevels);
  bool all_sent = !outputs.empty();
  for (const TCrosspoint& output : outputs) {
    const TBrimalMessage query = {.kind = BRIMAL_LOCK,
                                  .lock = {TBrimalLock::kQuery, output.dest + 1U}};
    if (!Send(query)) all_sent = false;
  }
  return all_sent;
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
