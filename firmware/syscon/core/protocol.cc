// CProtocol's life cycle and its output. The requests are in protocol_requests.cc.
#include "syscon/core/protocol.h"

#include <algorithm>

#include "base/assert.h"
#include "syscon/config/sc_config.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

// Queues each change the manager reports and turns it into messages on one protocol's wire. The
// Notify methods only add a record; the update thread takes records one by one, and Output hands
// each to the Output method for its type. That method reads the sources, owners and locks from the
// manager as they are by then, and calls the Send operations. InitResources must run before Init,
// which binds the manager that nearly all output depends on. The ToBuffer variants make similar
// decisions but are called directly, with no record.
constexpr int kSmallStackKb = 10;
constexpr int kPanelHostStackKb = 256;  // These protocols read panel files on their own thread.

// The union of the masks that the configuration gives for each of `levels`.
TLevel Widen(TLevel levels, const CScConfig& config, TLevel (CScConfig::*mask_of)(int) const) {
  TLevel widened = 0;
  for (int level = 0; level < kScLevels; ++level) {
    // The result holds just what the masks give: a level whose own mask leaves it out is dropped
    // unless another level's mask brings it in.
    if (HasLevel(levels, level)) widened |= (config.*mask_of)(level);
  }
  return widened;
}

}  // namespace

CProtocol::CProtocol(EProtocolType type, const char* type_name, bool device_protocol)
    : type_(type), type_name_(type_name), device_protocol_(device_protocol) {}

void CProtocol::InitResources() {
  ZOR_ASSERT(!Initd);
  CPlatformServices::MutexCreate(&init_mutex_);
  updates_.InitResources();
  const bool hosts_panels = type_ == EProtocolType::VORDA_DUMB || type_ == EProtocolType::PIVOLAN;
  CProtocolThread::InitResources(type_name_, hosts_panels ? kPanelHostStackKb : kSmallStackKb,
                                 kSmallStackKb);
  // Set last, as Init and ProcessShutdown assert it before they use the mutex and the queue
  // created above.
  Initd = true;
}

void CProtocol::Init(CProtocolManager* manager) {
  ZOR_ASSERT(Initd);
  const MutexLock lock(init_mutex_);
  manager_ = manager;
  updates_.Init(/*supersede=*/true);
  // A shift set before Init is lost, so SetLevelShift has to follow it.
  level_shift_ = 0;
}

void CProtocol::ProcessShutdown() {
  ZOR_ASSERT(Initd);
  // The queue is closed first, so that an update thread released from a blocked send finds no new
  // records arriving. The port is still null if the protocol was never added to the manager.
  updates_.Shutdown();
  if (port_ != nullptr) port_->StopSending();
}

bool CProtocol::NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  // The source travels in the record because a take is only a request and the state does not hold
  // it yet. A route update carries none, as its output looks the sources up.
  return updates_.QueueRouteTake(dest, levels, source);
}

bool CProtocol::NotifyRouteUpdate(TSrcDest dest, TLevel levels) {
  return updates_.QueueRouteUpdate(dest, levels);
}

bool CProtocol::NotifyLockTake(TSrcDest dest, TDestLock value) {
  return updates_.QueueLockTake(dest, value);
}

bool CProtocol::NotifyLockUpdate(TSrcDest dest, TDestLock value) {
  return updates_.QueueLockUpdate(dest, value);
}

bool CProtocol::NotifySalvoRequest(int salvo) { return updates_.QueueSalvoRequest(salvo); }

bool CProtocol::NotifyDeviceStatus(int device_id, EDeviceStatus status) {
  return updates_.QueueDeviceStatus(device_id, status);
}

void CProtocol::UpdateThreadMain() {
  while (IsRunning()) {
    TUpdateRecord record;
    // A wait that yields no record leads back to the IsRunning test, which is what ends the
    // thread.
    if (updates_.WaitUpdate(record)) Output(record);
  }
}

void CProtocol::Output(const TUpdateRecord& record) {
  // `value` holds a source, a lock, a salvo number or a device id, depending on the type. The
  // results are dropped, so a message that fails to go out is not tried again here.
  switch (record.type) {
    case EUpdateType::kRouteTake:
      OutputRouteTake(record.dest, record.levels, static_cast<TSrcDest>(record.value));
      break;
    case EUpdateType::kRouteUpdate:
      OutputRouteUpdate(record.dest, record.levels);
      break;
    case EUpdateType::kLockTake:
      OutputLockTake(record.dest, static_cast<TDestLock>(record.value));
      break;
    case EUpdateType::kLockUpdate:
      OutputLockUpdate(record.dest, static_cast<TDestLock>(record.value));
      break;
    case EUpdateType::kSalvoRequest:
      OutputSalvo(static_cast<int>(record.value));
      break;
    case EUpdateType::kDeviceStatus:
      OutputDeviceStatus(static_cast<int>(record.value), record.status);
      break;
  }
}

// Uses manager_ without a test, so a caller must have ruled out null.
bool CProtocol::IsBridge() const { return manager_->GetSystemMode() == ESystemMode::kBridge; }

TLevel CProtocol::ValidLevelsOf(TSrcDest dest, TLevel levels) const {
  return LevelsWhere(levels, [&](int level) { return IsValidDestLevel(dest, level); });
}

// The levels on the wire that stand for those of `levels` that this protocol controls.
TLevel CProtocol::WireLevelsOf(TSrcDest dest, TLevel levels) const {
  TLevel wire_levels = 0;
  for (int level = 0; level < kScLevels; ++level) {
    // With a shift of 2, system level 3 is wire level 1, while system level 1 would become -1 and
    // is left out. Validity is asked with the system's level, control with the wire's.
    const int wire_level = level - level_shift_;
    if (HasLevel(levels, level) && IsValidDestLevel(dest, level) && wire_level >= 0 &&
        IsControlledLevel(dest, wire_level)) {
      wire_levels |= LevelBit(wire_level);
    }
  }
  return wire_levels;
}

// In the order of each group's lowest level. Empty for a destination out of range.
TSourceGroups CProtocol::GroupBySource(TSrcDest dest, TLevel levels) const {
  TSourceGroups groups;
  TLevelSources sources;
  // GetSources copies all levels under one lock, so the groups show a single moment even if a take
  // arrives meanwhile.
  if (levels == 0 || !manager_->GetSources(dest, sources)) return groups;
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    // Levels need not be adjacent: sources 5, 7, 5 on levels 0 to 2 give 5 on levels 0 and 2, then
    // 7 on level 1. Unset levels form a group too, with kInvalidSrcDest.
    const auto group = std::ranges::find(groups, sources[level], &TSourceGroup::source);
    if (group != groups.end()) {
      group->levels |= LevelBit(level);
    } else {
      groups.push_back({sources[level], LevelBit(level)});
    }
  }
  return groups;
}

bool CProtocol::OutputRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  if (manager_ == nullptr) return false;
  // Widened before the filter, so a level this router controls is switched even when only its
  // trigger, on a level it does not control, was asked for.
  const TLevel switched = manager_->GetConfig()->GetTriggeredBy(levels);
  const TLevel wire_levels = WireLevelsOf(dest, switched);
  if (wire_levels != 0) {
    ScTrace(ScTraceCategory::kTake, "OUTPUT XPT TAKE: Dest %d Levels %x = %d\n", dest + 1,
            wire_levels, source + 1);
    SendTake(source, dest, wire_levels);
    // Its time on the way counts from now, not from its wait in this queue.
    const TLevel sent =
        LevelsWhere(switched, [&](int level) { return WireLevelsOf(dest, LevelBit(level)) != 0; });
    // `sent` is in system levels, which the manager uses, not in wire levels. Noting it swaps the
    // long limit for a queued take for the shorter one for a sent take.
    if (IsBridge()) manager_->NoteTakeSent(dest, source, sent);
  }
  // True even when no level concerned this wire; false means only that there is no manager.
  return true;
}

bool CProtocol::OutputRouteUpdate(TSrcDest dest, TLevel levels) {
  if (manager_ == nullptr) return false;
  const TLevel valid = ValidLevelsOf(dest, levels);
  TLevel tallies = valid;
  if (IsControlling(dest)) {
    // The router is driven to what others have set. What it reported itself it already knows.
    const TLevel own =
        LevelsWhere(valid, [&](int level) { return manager_->GetOwner(dest, level) == this; });
    for (const TSourceGroup& group : GroupBySource(dest, valid & ~own)) {
      // A level whose source was forgotten has nothing a router could be switched to.
      if (IsRoutableSource(group.source)) SendTake(group.source, dest, group.levels);
    }
    // Say the router set level 0 and a client level 1. In mode "sc" the router gets a take for
    // level 1 and a tally for level 0; in mode "bridge" only the take.
    tallies = IsBridge() ? TLevel{0} : own;
  }
  for (const TSourceGroup& group : GroupBySource(dest, tallies)) {
    SendTally(group.source, dest, group.levels);
  }
  return true;
}

bool CProtocol::OutputLockTake(TSrcDest dest, TDestLock value) {
  return manager_ != nullptr && IsValidDest(dest) && IsControlling(dest) &&
         SendLockTake(dest, value);
}

CProtocol::LockMessage CProtocol::LockMessageFor(TSrcDest dest) const {
  using Kind = LockMessage::Kind;
  TDestLock value = kDestFree;
  if (manager_ == nullptr || !IsValidDest(dest) || !manager_->GetLock(dest, value)) {
    return {Kind::kRefused, value};
  }
  // With no router at the other end, the lock is simply reported, whoever set it.
  if (!IsControlling(dest)) return {Kind::kState, value};
  const bool own = manager_->GetLockOwner(dest) == this;
  if (IsBridge()) return {own ? Kind::kNothing : Kind::kState, value};
  // In mode "sc" a router's own lock is confirmed to it, and a lock set by others is requested
  // from it.
  return {own ? Kind::kState : Kind::kRequest, value};
}

bool CProtocol::OutputLockUpdate(TSrcDest dest, TDestLock queued) {
  const LockMessage message = LockMessageFor(dest);
  // Sends the present lock, not `queued`: after a quick lock and unlock, both records may report
  // it as free.
  if (message.kind == LockMessage::Kind::kState) return SendLockUpdate(dest, message.value);
  // A router must go through every step: a take queued behind an unlock needs that unlock, even
  // when the destination has been locked again since.
  if (message.kind == LockMessage::Kind::kRequest) return SendLockTake(dest, queued);
  // Having nothing to say counts as success; only a refusal ends up false here.
  return message.kind == LockMessage::Kind::kNothing;
}

bool CProtocol::OutputSalvo(int salvo) {
  // A salvo has no destination, so destination 0 answers for the whole protocol.
  return manager_ != nullptr && IsControlling(0) && SendSalvo(salvo);
}

bool CProtocol::AppendTake(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer&) {
  // The buffer stays untouched, so this message overtakes any text already collected there.
  return SendTake(source, dest, levels);
}

bool CProtocol::AppendTally(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer&) {
  return SendTally(source, dest, levels);
}

bool CProtocol::AppendLockTake(TSrcDest dest, TDestLock value, TOutputBuffer&) {
  return SendLockTake(dest, value);
}

bool CProtocol::AppendLockUpdate(TSrcDest dest, TDestLock value, TOutputBuffer&) {
  return SendLockUpdate(dest, value);
}

bool CProtocol::OutputRouteTakeToBuffer(TSrcDest dest, TLevel levels, TSrcDest source,
                                        TOutputBuffer& buffer) {
  if (manager_ == nullptr) return false;
  const TLevel wire_levels = WireLevelsOf(dest, levels);
  if (wire_levels != 0) AppendTake(source, dest, wire_levels, buffer);
  return true;
}

bool CProtocol::OutputRouteUpdateToBuffer(TSrcDest dest, TLevel levels, TOutputBuffer& buffer) {
  if (manager_ == nullptr) return false;
  const TLevel valid = ValidLevelsOf(dest, levels);
  // Control is judged level by level here, so one destination can get takes on some levels and
  // tallies on the rest.
  const TLevel takes = LevelsWhere(valid, [&](int level) {
    return IsControlledLevel(dest, level) && manager_->GetOwner(dest, level) != this;
  });
  for (const TSourceGroup& group : GroupBySource(dest, takes)) {
    if (IsRoutableSource(group.source)) AppendTake(group.source, dest, group.levels, buffer);
  }
  // Widening comes last, so the tallies can also name levels that did not change.
  const TLevel tallies = Widen(valid & ~takes, *manager_->GetConfig(), &CScConfig::GetUpdateLevels);
  for (const TSourceGroup& group : GroupBySource(dest, tallies)) {
    SendTally(group.source, dest, group.levels);
  }
  return true;
}

bool CProtocol::OutputLockTakeToBuffer(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) {
  return manager_ != nullptr && IsValidDest(dest) && IsControlling(dest) &&
         AppendLockTake(dest, value, buffer);
}

bool CProtocol::OutputLockUpdateToBuffer(TSrcDest dest, TOutputBuffer& buffer) {
  const auto [kind, value] = LockMessageFor(dest);
  if (kind == LockMessage::Kind::kState) return AppendLockUpdate(dest, value, buffer);
  // There is no queued value here, so a router is asked for the lock as it stands now.
  if (kind == LockMessage::Kind::kRequest) return AppendLockTake(dest, value, buffer);
  return kind == LockMessage::Kind::kNothing;
}

}  // namespace zor
