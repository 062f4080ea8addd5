#include "syscon/core/protocol_manager.h"

#include "base/assert.h"
#include "syscon/config/router_holder.h"
#include "syscon/config/sc_config.h"
#include "syscon/core/device_manager.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr auto kConfiguration = ScTraceCategory::kConfiguration;
constexpr int kTakeIndicationMs = 200;

// A router that does not read may delay a reconfiguration by this much, and no more.
constexpr uint32_t kLongestDrainMs = 2000;
constexpr int kDrainPollMs = 1;
// After a broadcast has waited for room, a router's reader may have a backlog to read: for the
// pipe, a report of each destination at most.
constexpr uint32_t kReportCatchUpMs = 10'000;
// How long a take counts as on its way while no router has reported it; one that a router refuses
// is never reported. Once sent: the frame reports a take within two or three frames, and within a
// second when the peer link holds it up, and a router on a serial line at 9600 baud may have a
// second of lines ahead of it in the port's buffer. Before that, it waits in a router's queue,
// which holds 1200 takes: the pipe sends them in a tenth of a second, a line at 9600 baud in 16 s.
// A take that no router sends, such as one dropped by a reconfiguration, ends then.
constexpr uint32_t kTakeSentMs = 3000;
constexpr uint32_t kTakeQueuedMs = 20'000;

}  // namespace

CProtocolManager::CProtocolManager() = default;

void CProtocolManager::InitResources(CScConfig* config, CDeviceManager* devices,
                                     CNameTableManager* names) {
  CPlatformServices::MutexCreate(&mutex_);
  config_ = config;
  devices_ = devices;
  names_ = names;
  for (CProtocol& protocol : free_) protocol.InitResources();
  InitXptState();
}

void CProtocolManager::InitXptState() {
  CPlatformServices::MutexCreate(&lock_order_);
  CPlatformServices::MutexCreate(&xpt_mutex_);
  const MutexLock lock(xpt_mutex_);
  // Disabled for good: its words would overlap the frame controller's route memory.
  nvram_.Open(/*enabled=*/false);
  for (TSrcDest dest = 0; dest < kScDests; ++dest) {
    state_[dest] = {};
    state_[dest].on_its_way.fill(kInvalidSrcDest);
    nvram_.ReadSources(dest, state_[dest].sources);
  }
  system_mode_ = ESystemMode::kSc;
}

bool CProtocolManager::SetLocalRouter(const CRouterConfig* router) {
  local_router_ = router;
  std::optional<Sha256Digest> map;
  if (router != nullptr) map = router->map().Digest();
  const bool bridge = system_mode_ == ESystemMode::kBridge;
  const bool from_sc = bridge && view_mode_ != ESystemMode::kBridge;
  const bool new_map = map != view_map_;
  view_mode_ = system_mode_;
  view_map_ = map;
  if (!bridge || !(from_sc || new_map)) return false;
  ScTrace(kConfiguration, "Protocol Manager - Learning the view again");
  // Without a map (router00.zeld missing or unreadable) nothing can be learnt: all is dropped.
  const bool drop_all = from_sc || router == nullptr;
  const MutexLock lock(xpt_mutex_);
  for (TSrcDest dest = 0; dest < kScDests; ++dest) {
    Destination& state = state_[dest];
    bool mapped = false;
    for (int level = 0; level < kScLevels; ++level) {
      if (drop_all || router->map().GetPhysicalDestLevel(dest, level) != 0) {
        state.sources[level] = kInvalidSrcDest;
        state.owners[level] = nullptr;
        mapped = true;
      }
    }
    // The lock was the old output's; the frame is asked for the new one's.
    if (mapped) {
      state.lock = kDestFree;
      state.lock_owner = nullptr;
    }
  }
  return router != nullptr;
}

template <typename Predicate>
CProtocol* CProtocolManager::FindIn(const CLinkedList<CProtocol>& list, Predicate matches) {
  const MutexLock lock(mutex_);
  for (CProtocol& protocol : list) {
    if (matches(protocol)) return &protocol;
  }
  return nullptr;
}

CProtocol* CProtocolManager::AllocateProtocol(EProtocolType type) {
  CProtocol* const protocol = FindIn(free_, [&](const CProtocol& p) { return p.type() == type; });
  const MutexLock lock(mutex_);
  free_.Remove(protocol);
  return protocol;
}

bool CProtocolManager::AddProtocol(CProtocol* protocol, IPortIO* port) {
  ZOR_ASSERT(!_started);
  if (protocol == nullptr) return false;
  const MutexLock lock(mutex_);
  active_.AddTail(protocol);
  protocol->SetPort(port);
  return true;
}

void CProtocolManager::ReleaseProtocol(CProtocol* protocol) {
  ZOR_ASSERT(!_started);
  const MutexLock lock(mutex_);
  free_.AddTail(protocol);
}

void CProtocolManager::Start() {
  ScTrace(kConfiguration, "Protocol Manager - Start requested");
  ZOR_ASSERT(!_started);
  _started = true;
  _shutdown = false;
  const MutexLock lock(mutex_);
  for (CProtocol& protocol : active_) protocol.Start();
}

void CProtocolManager::Shutdown() {
  ScTrace(kConfiguration, "Protocol Manager - Shutdown requested");
  ZOR_ASSERT(_started);
  ZOR_ASSERT(!_shutdown);
  // Without the mutex, which a protocol thread may need for a lookup before it can park. Only this
  // thread changes the list.
  StopProtocols(/*controlling=*/false);
  WaitForRouters();
  StopProtocols(/*controlling=*/true);
  for (CProtocol& protocol : active_) {
    protocol.ShutdownComplete();
    ScTrace(kConfiguration, "Protocol Manager - Shutting down %s complete\n", protocol.type_name());
  }
  {
    const MutexLock lock(mutex_);
    _started = false;
    _shutdown = true;
    while (active_.NotEmpty()) free_.AddTail(active_.RemoveHead());
  }
  ScTrace(kConfiguration, "Protocol Manager - Shutdown completed");
}

void CProtocolManager::StopProtocols(bool controlling) {
  for (CProtocol& protocol : active_) {
    if (protocol.IsControlling(0) != controlling) continue;
    ScTrace(kConfiguration, "Protocol Manager - Shutting down %s\n", protocol.type_name());
    protocol.Shutdown();
  }
}

// Until no client can add a take and none is still on its way to a router. In that order: a client
// that is stopping finishes the list or salvo that it has begun.
void CProtocolManager::WaitForRouters() {
  const uint32_t start = CPlatformServices::GetTickMs();
  const auto wait_until = [&](auto done) {
    while (!done() &&
           CPlatformServices::TickDiff(CPlatformServices::GetTickMs(), start) < kLongestDrainMs) {
      CPlatformServices::Sleep(kDrainPollMs);
    }
  };
  for (CProtocol& protocol : active_) {
    if (!protocol.IsControlling(0)) wait_until([&] { return protocol.IsParked(); });
  }
  for (CProtocol& protocol : active_) {
    if (protocol.IsControlling(0)) wait_until([&] { return protocol.IsDrained(); });
  }
}

CProtocol* CProtocolManager::GetProtocol(int index) {
  return FindIn(active_, [&](const CProtocol&) { return index-- == 0; });
}

CProtocol* CProtocolManager::GetProtocolOfType(int index, EProtocolType type) {
  return FindIn(active_, [&](const CProtocol& p) { return p.type() == type && index-- == 0; });
}

CProtocol* CProtocolManager::FindProtocolByPort(const IPortIO* port) {
  return FindIn(active_, [&](const CProtocol& p) { return p.GetPort() == port; });
}

template <typename... Arguments>
void CProtocolManager::Broadcast(const CProtocol* except, bool (CProtocol::*notify)(Arguments...),
                                 Arguments... arguments) {
  ZOR_ASSERT(!_shutdown);
  for (CProtocol& protocol : active_) {
    if (&protocol != except) (protocol.*notify)(arguments...);
  }
}

// In mode "bridge" a router is told nothing of what it has reported itself, and its reader must not
// wait for room in its own queue: that is full of takes which the router will accept only once its
// answers have been read.
const CProtocol* CProtocolManager::ReportingRouter(TSrcDest dest, const CProtocol* protocol) const {
  const bool reports =
      system_mode_ == ESystemMode::kBridge && protocol != nullptr && protocol->IsControlling(dest);
  return reports ? protocol : nullptr;
}

bool CProtocolManager::RouterReportsMayLag() {
  ZOR_ASSERT(!_shutdown);
  for (CProtocol& protocol : active_) {
    if (protocol.UpdatesHeldUpWithin(kReportCatchUpMs)) return true;
  }
  return false;
}

bool CProtocolManager::IsOnItsWay(const Destination& state, int level, uint32_t now) {
  const uint32_t bound = HasLevel(state.sent, level) ? kTakeSentMs : kTakeQueuedMs;
  return state.on_its_way[level] != kInvalidSrcDest &&
         CPlatformServices::TickDiff(now, state.on_its_way_ms[level]) < bound;
}

// A level that no router has reported has no source to repeat, unless it is the one asked for.
bool CProtocolManager::Repeats(const Destination& state, TSrcDest source, int level,
                               uint32_t now) const {
  const TLevel judged = LevelBit(level) | config_->GetTriggeredBy(LevelBit(level));
  const TLevel news = LevelsWhere(judged, [&](int each) {
    if (each != level && state.sources[each] == kInvalidSrcDest) return false;
    return state.sources[each] != source || IsOnItsWay(state, each, now);
  });
  return news == 0;
}

TLevel CProtocolManager::EndTakesOnTheirWay(Destination& state, TSrcDest source, TLevel levels) {
  TLevel ended = 0;
  for (int level = 0; level < kScLevels; ++level) {
    if (HasLevel(levels, level) && state.on_its_way[level] == source) {
      state.on_its_way[level] = kInvalidSrcDest;
      ended |= LevelBit(level);
    }
  }
  return ended;
}

void CProtocolManager::SendTakeOnItsWay(TSrcDest dest, TSrcDest source, TLevel levels) {
  if (levels == 0) return;
  {
    const MutexLock lock(xpt_mutex_);
    Destination& state = state_[dest];
    const uint32_t now = CPlatformServices::GetTickMs();
    const TLevel switched = config_->GetTriggeredBy(levels);
    for (int level = 0; level < kScLevels; ++level) {
      if (!HasLevel(switched, level)) continue;
      state.on_its_way[level] = source;
      state.on_its_way_ms[level] = now;
    }
    state.sent &= ~switched;
  }
  ScTrace(ScTraceCategory::kTake, "XPT TAKE PENDING: Dest %d Levels %x = %d\n", dest + 1, levels,
          source + 1);
  NotifyRouteTake(dest, levels, source);
}

bool CProtocolManager::HandTakeToRouters(TSrcDest dest, TSrcDest source, TLevel levels, bool judge,
                                         FunctionRef<bool(TLevel)> answer) {
  if (!IsScDest(dest)) return false;
  const MutexLock in_order(lock_order_);
  TLevel repeated = 0;
  if (judge) {
    const MutexLock lock(xpt_mutex_);
    const uint32_t now = CPlatformServices::GetTickMs();
    repeated =
        LevelsWhere(levels, [&](int level) { return Repeats(state_[dest], source, level, now); });
  }
  SendTakeOnItsWay(dest, source, levels & ~repeated);
  if (repeated == 0) return true;
  // The answer goes first, as sending may wait for room. While what the routers last reported may
  // not all have been heard, these levels go to them too: a router's own port may have switched
  // meanwhile, and only the pipe's reports of what changes nothing are passed on.
  const bool answered = answer(repeated);
  if (RouterReportsMayLag()) SendTakeOnItsWay(dest, source, repeated);
  return answered;
}

void CProtocolManager::NoteTakeSent(TSrcDest dest, TSrcDest source, TLevel levels) {
  if (!IsScDest(dest)) return;
  const MutexLock lock(xpt_mutex_);
  Destination& state = state_[dest];
  const uint32_t now = CPlatformServices::GetTickMs();
  for (int level = 0; level < kScLevels; ++level) {
    if (HasLevel(levels, level) && state.on_its_way[level] == source) {
      state.on_its_way_ms[level] = now;
      state.sent |= LevelBit(level);
    }
  }
}

TLevel CProtocolManager::NoteReported(TSrcDest dest, TSrcDest source, TLevel levels) {
  if (!IsScDest(dest)) return 0;
  const MutexLock lock(xpt_mutex_);
  return EndTakesOnTheirWay(state_[dest], source, levels);
}

void CProtocolManager::NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  Broadcast(nullptr, &CProtocol::NotifyRouteTake, dest, levels, source);
}

void CProtocolManager::NotifyRouteUpdate(TSrcDest dest, TLevel levels, const CProtocol* except) {
  Broadcast(except, &CProtocol::NotifyRouteUpdate, dest, levels);
}

void CProtocolManager::NotifyLockTake(TSrcDest dest, TDestLock value) {
  Broadcast(nullptr, &CProtocol::NotifyLockTake, dest, value);
}

void CProtocolManager::NotifyLockUpdate(TSrcDest dest, TDestLock value, const CProtocol* except) {
  Broadcast(except, &CProtocol::NotifyLockUpdate, dest, value);
}

void CProtocolManager::NotifySalvoRequest(int salvo) {
  Broadcast(nullptr, &CProtocol::NotifySalvoRequest, salvo);
}

bool CProtocolManager::SetDeviceStatus(int device_id, EDeviceStatus status, CProtocol* protocol) {
  devices_->SetDeviceStatus(device_id, status, protocol);
  Broadcast(nullptr, &CProtocol::NotifyDeviceStatus, device_id, status);
  return true;
}

bool CProtocolManager::RouteTake(TSrcDest dest, TSrcDest source, TLevel levels,
                                 CProtocol* protocol) {
  if (!IsScDest(dest) || !IsRoutableSource(source) || (levels & kScAllLevels) == 0) return false;
  {
    const MutexLock lock(xpt_mutex_);
    Destination& state = state_[dest];
    for (int level = 0; level < kScLevels; ++level) {
      if (!HasLevel(levels, level)) continue;
      ScTrace(ScTraceCategory::kTake, "XPT TAKE: Dest %d Level %d = %d (was %d)\n", dest + 1,
              level + 1, source + 1, state.sources[level] + 1);
      if (state.sources[level] != source) nvram_.WriteSource(dest, level, source);
      state.sources[level] = source;
      state.owners[level] = protocol;
    }
    EndTakesOnTheirWay(state, source, levels);
  }
  CPlatformServices::Indicate(EIndicator::kTake, kTakeIndicationMs);
  NotifyRouteUpdate(dest, levels, ReportingRouter(dest, protocol));
  return true;
}

bool CProtocolManager::ForgetSources(TSrcDest dest, TLevel levels, CProtocol* protocol) {
  if (!IsScDest(dest) || (levels & kScAllLevels) == 0) return false;
  const MutexLock lock(xpt_mutex_);
  Destination& state = state_[dest];
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    ScTrace(ScTraceCategory::kTake, "XPT TAKE: Dest %d Level %d = unknown (was %d)\n", dest + 1,
            level + 1, state.sources[level] + 1);
    if (state.sources[level] != kInvalidSrcDest) {
      nvram_.WriteSource(dest, level, kInvalidSrcDest);
    }
    state.sources[level] = kInvalidSrcDest;
    state.owners[level] = protocol;
  }
  return true;
}

bool CProtocolManager::RouteTakeIfFree(TSrcDest dest, TSrcDest source, TLevel levels,
                                       CProtocol* protocol) {
  const MutexLock in_order(lock_order_);
  TDestLock lock = kDestFree;
  return GetLock(dest, lock) && lock != kDestLocked && RouteTake(dest, source, levels, protocol);
}

bool CProtocolManager::SetLock(TSrcDest dest, TDestLock value, CProtocol* protocol) {
  if (!IsScDest(dest)) return false;
  // In mode "bridge" this is a router's report, which must not wait for another router's.
  std::optional<MutexLock> in_order;
  if (system_mode_ == ESystemMode::kSc) in_order.emplace(lock_order_);
  {
    const MutexLock lock(xpt_mutex_);
    state_[dest].lock = value;
    state_[dest].lock_owner = protocol;
  }
  NotifyLockUpdate(dest, value, ReportingRouter(dest, protocol));
  return true;
}

bool CProtocolManager::GetSources(TSrcDest dest, TLevelSources& sources) {
  if (!IsScDest(dest)) return false;
  const MutexLock lock(xpt_mutex_);
  sources = state_[dest].sources;
  return true;
}

TSrcDest CProtocolManager::GetSource(TSrcDest dest, int level) {
  const MutexLock lock(xpt_mutex_);
  return IsScDest(dest) && IsScLevel(level) ? state_[dest].sources[level] : kInvalidSrcDest;
}

CProtocol* CProtocolManager::GetOwner(TSrcDest dest, int level) {
  const MutexLock lock(xpt_mutex_);
  return IsScDest(dest) && IsScLevel(level) ? state_[dest].owners[level] : nullptr;
}

bool CProtocolManager::GetLock(TSrcDest dest, TDestLock& value) {
  if (!IsScDest(dest)) return false;
  const MutexLock lock(xpt_mutex_);
  value = state_[dest].lock;
  return true;
}

CProtocol* CProtocolManager::GetLockOwner(TSrcDest dest) {
  const MutexLock lock(xpt_mutex_);
  return IsScDest(dest) ? state_[dest].lock_owner : nullptr;
}

int CProtocolManager::GetSalvoCount(int salvo) {
  const MutexLock lock(xpt_mutex_);
  const TSalvo* const record = config_->GetSalvo(salvo);
  return record != nullptr ? record->count() : -1;
}

std::optional<TCrosspoint> CProtocolManager::GetSalvoEntry(int salvo, int index) {
  const MutexLock lock(xpt_mutex_);
  const TSalvo* const record = config_->GetSalvo(salvo);
  if (record == nullptr || index < 0 || index >= record->count()) return std::nullopt;
  return record->entry(index);
}

bool CProtocolManager::AppendSalvoEntry(int salvo, TCrosspoint entry) {
  const MutexLock lock(xpt_mutex_);
  TSalvo* const record = config_->GetSalvo(salvo);
  return record != nullptr && record->Append(entry);
}

bool CProtocolManager::ClearSalvo(int salvo) {
  const MutexLock lock(xpt_mutex_);
  TSalvo* const record = config_->GetSalvo(salvo);
  if (record != nullptr) record->Clear();
  return record != nullptr;
}

}  // namespace zor
