// The crosspoint state of the routing system as the system controller sees it, the pool of
// protocol objects, and the broadcast of every change to those that are active. The state
// outlives reconfigurations.
//
// A broadcast may wait for a slow protocol, so it holds no lock that an update thread takes. The
// list of active protocols needs none: it changes only while they are all stopped.
#pragma once

#include <array>
#include <optional>

#include "base/function_ref.h"
#include "base/linked_list.h"
#include "base/sha256.h"
#include "syscon/core/protocol.h"
#include "syscon/core/sc_nvram.h"
#include "syscon/platform/platform_services.h"
#include "syscon/types.h"

namespace zor {

class CDeviceManager;
class CNameTableManager;
class CRouterConfig;
class CScConfig;

class CProtocolManager {
 public:
  CProtocolManager();

  // ---- Life cycle, on the main thread. ----

  // Gives the pool an object, before InitResources. Earlier objects are handed out first.
  void AddToPool(CProtocol* protocol) { free_.AddTail(protocol); }
  // Creates the threads of every protocol in the pool, and a state with every source unset. Once.
  void InitResources(CScConfig* config, CDeviceManager* devices, CNameTableManager* names);

  // Takes a protocol of that type out of the pool; null when none is left. Follow with AddProtocol
  // or ReleaseProtocol, which need the manager stopped.
  CProtocol* AllocateProtocol(EProtocolType type);
  bool AddProtocol(CProtocol* protocol, IPortIO* port);
  void ReleaseProtocol(CProtocol* protocol);

  void SetSystemMode(ESystemMode mode) { system_mode_ = mode; }
  // After SetSystemMode. In mode "bridge" the view is what the routers report: coming from mode
  // "sc", it drops what was asked, and with a map of the local router unlike the last, it drops
  // what the new map carries, which was reported under the old one, locks included; with no map
  // (the file missing or unreadable) after one, it drops everything. Returns whether the local
  // router is then to be asked again what it carries. Takes of what was dropped are sent until it
  // answers.
  bool SetLocalRouter(const CRouterConfig* router);

  void Start();
  // Stops every active protocol, waits for its threads, and returns it to the pool. Those that
  // control a router stop last, after a short while to send it the takes already accepted.
  void Shutdown();

  // ---- Lookups among the active protocols; null when there is no match. ----

  CProtocol* GetProtocol(int index);
  CProtocol* GetProtocolOfType(int index, EProtocolType type);
  CProtocol* FindProtocolByPort(const IPortIO* port);

  // ---- What the protocols work with. ----

  ESystemMode GetSystemMode() const { return system_mode_; }
  CScConfig* GetConfig() const { return config_; }
  CDeviceManager* GetDeviceManager() const { return devices_; }
  CNameTableManager* GetNameTableManager() const { return names_; }
  // Null when the local router's map did not load.
  const CRouterConfig* GetLocalRouter() const { return local_router_; }

  // ---- Broadcasts. Fatal between Shutdown and the next Start. ----

  void NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source);
  void NotifyRouteUpdate(TSrcDest dest, TLevel levels, const CProtocol* except = nullptr);
  void NotifyLockTake(TSrcDest dest, TDestLock value);
  void NotifyLockUpdate(TSrcDest dest, TDestLock value, const CProtocol* except = nullptr);
  void NotifySalvoRequest(int salvo);
  // Records the status with the device manager first.
  bool SetDeviceStatus(int device_id, EDeviceStatus status, CProtocol* protocol);

  // Whether this controller may not yet have heard all that the routers have reported: a broadcast
  // waits, or waited lately, for room in a slow protocol's queue, and a router's reader may be the
  // one that waits, with more reports behind it.
  bool RouterReportsMayLag();

  // ---- Takes on their way to the routers, in mode "bridge". ----

  // Hands a take to the routers, except the levels that it repeats, which `answer` is given (and
  // which go to the routers too, after the answer, while their reports may lag). A level repeats
  // when it and each level that it triggers already carry `source`, as far as the routers have
  // reported, and no take of any of them is still on its way; with `judge` false, nothing does.
  // Takes reach the routers in the order in which they are judged here: no other take is handed
  // over between the judgement, the answer and the send. Returns what `answer` returned, or true
  // when nothing repeats.
  bool HandTakeToRouters(TSrcDest dest, TSrcDest source, TLevel levels, bool judge,
                         FunctionRef<bool(TLevel)> answer);
  // A router has been sent a take that was handed to it. It counts as on its way for a while from
  // now, and for longer while it waits in a router's queue.
  void NoteTakeSent(TSrcDest dest, TSrcDest source, TLevel levels);
  // A router reports `source` on these levels, which ends the takes of it on their way; returns
  // the levels whose take it ended. RouteTake does the same.
  TLevel NoteReported(TSrcDest dest, TSrcDest source, TLevel levels);

  // ---- The state. Arguments out of range give false, null or kInvalidSrcDest. ----

  // These store the value and its owner and broadcast, also when the value is the same.
  bool RouteTake(TSrcDest dest, TSrcDest source, TLevel levels, CProtocol* protocol);
  // A router reports on these levels a source that the system cannot name: they have no known
  // source now. Nothing is broadcast, since no port could name it, and takes on their way stay so.
  bool ForgetSources(TSrcDest dest, TLevel levels, CProtocol* protocol);
  bool SetLock(TSrcDest dest, TDestLock value, CProtocol* protocol);
  // RouteTake, unless the destination is locked. No later lock is queued ahead of it.
  bool RouteTakeIfFree(TSrcDest dest, TSrcDest source, TLevel levels, CProtocol* protocol);

  bool GetSources(TSrcDest dest, TLevelSources& sources);
  TSrcDest GetSource(TSrcDest dest, int level);
  // The protocol that set it last.
  CProtocol* GetOwner(TSrcDest dest, int level);
  bool GetLock(TSrcDest dest, TDestLock& value);
  CProtocol* GetLockOwner(TSrcDest dest);

  // ---- The configuration's salvos, which several ports may edit and fire at once. ----

  // -1 when there is no such salvo.
  int GetSalvoCount(int salvo);
  std::optional<TCrosspoint> GetSalvoEntry(int salvo, int index);
  // False when there is no such salvo, or it is full.
  bool AppendSalvoEntry(int salvo, TCrosspoint entry);
  bool ClearSalvo(int salvo);

 private:
  struct Destination {
    TLevelSources sources;
    std::array<CProtocol*, kScLevels> owners;
    TDestLock lock;
    CProtocol* lock_owner;
    // The source of the last take handed to the routers that they have not reported yet, or
    // kInvalidSrcDest; when it was handed on or, on the levels in `sent`, last sent to a router.
    TLevelSources on_its_way;
    std::array<uint32_t, kScLevels> on_its_way_ms;
    TLevel sent;
  };

  void InitXptState();
  void StopProtocols(bool controlling);
  void WaitForRouters();
  template <typename Predicate>
  CProtocol* FindIn(const CLinkedList<CProtocol>& list, Predicate matches);
  template <typename... Arguments>
  void Broadcast(const CProtocol* except, bool (CProtocol::*notify)(Arguments...),
                 Arguments... arguments);
  const CProtocol* ReportingRouter(TSrcDest dest, const CProtocol* protocol) const;
  // These need xpt_mutex_.
  static bool IsOnItsWay(const Destination& state, int level, uint32_t now);
  bool Repeats(const Destination& state, TSrcDest source, int level, uint32_t now) const;
  static TLevel EndTakesOnTheirWay(Destination& state, TSrcDest source, TLevel levels);
  // Marks these levels, and those that they trigger, as on their way with `source`, and hands
  // them to the routers. Needs lock_order_, not xpt_mutex_.
  void SendTakeOnItsWay(TSrcDest dest, TSrcDest source, TLevel levels);

  // In mode "sc", held from a look at a lock, or a change of it, to the end of the broadcast; in
  // mode "bridge", from the judgement of a take to the end of its hand-over.
  PlatformMutexType lock_order_;
  PlatformMutexType xpt_mutex_;  // Guards the state and the salvos. Takes no other lock.
  std::array<Destination, kScDests> state_;
  CScNvram nvram_;
  ESystemMode system_mode_ = ESystemMode::kSc;

  PlatformMutexType mutex_;  // Guards the lists.
  CLinkedList<CProtocol> free_;
  CLinkedList<CProtocol> active_;
  bool _started = false;
  bool _shutdown = false;

  CScConfig* config_ = nullptr;
  CDeviceManager* devices_ = nullptr;
  CNameTableManager* names_ = nullptr;
  const CRouterConfig* local_router_ = nullptr;
  // What the view was last learnt under.
  ESystemMode view_mode_ = ESystemMode::kSc;
  std::optional<Sha256Digest> view_map_;
};

}  // namespace zor
