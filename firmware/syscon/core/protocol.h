// The base of every router-control protocol. It decides what a request from the wire does to the
// crosspoint state, and what each change of that state puts on this wire; a concrete protocol
// supplies the wire itself: ProtocolThreadMain and the Send operations.
//
// All numbers here are the system's own: 0-based, and mapped in already.
//
// Requests run on the protocol thread, output on the update thread. Requests also answer at once
// (an interrogate, a duplicate take), so the Send operations are called on both threads.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/fixed_vector.h"
#include "base/linked_list.h"
#include "syscon/core/protocol_thread.h"
#include "syscon/core/update_manager.h"
#include "syscon/ports/port_io.h"
#include "syscon/types.h"

namespace zor {

class CProtocolManager;

// The levels of one destination that carry the same source.
struct TSourceGroup {
  TSrcDest source;
  TLevel levels;
};
using TSourceGroups = FixedVector<TSourceGroup, kScLevels>;

// Lines collected for one write. The protocol that appends sends the text when the next line does
// not fit; the owner sends what is left.
struct TOutputBuffer {
  std::span<char> text;
  size_t used = 0;
};

class CProtocol : public CProtocolThread, public ListNode<> {
 public:
  EProtocolType type() const { return type_; }
  // Names the two threads.
  const char* type_name() const { return type_name_; }
  // Whether devices of the configuration can be attached.
  bool IsDeviceProtocol() const { return device_protocol_; }

  // Null until CProtocolManager::AddProtocol.
  IPortIO* GetPort() const { return port_; }
  void SetPort(IPortIO* port) { port_ = port; }
  // Null until Init.
  CProtocolManager* GetManager() const { return manager_; }

  // A system level minus the level that stands for it on the wire.
  int GetLevelShift() const { return level_shift_; }
  void SetLevelShift(int shift) { level_shift_ = shift; }

  // Creates the queue and the threads. Once; an override must call it.
  virtual void InitResources();
  // Binds the protocol for a new configuration, with an empty queue.
  void Init(CProtocolManager* manager);

  // ---- Requests. A refusal is a false result, and silent. ----

  // True when the take was applied, handed to the routers, or answered with a tally because it
  // changes nothing.
  virtual bool Take(TSrcDest source, TSrcDest dest, TLevel levels);
  // A router reports a crosspoint, of its own accord or because it was asked.
  virtual bool RouterUpdate(TSrcDest source, TSrcDest dest, TLevel levels);
  virtual bool RouterInterrogateAck(TSrcDest source, TSrcDest dest, TLevel levels);
  // A router reports, on these levels, an input that stands for no source of the system. In mode
  // "bridge" the destination then has no known source on them.
  bool RouterUpdateUnknownSource(TSrcDest dest, TLevel levels);
  // Sends one SendInterrogateReply for each group; false when none of them was sent.
  virtual bool Interrogate(TSrcDest dest, TLevel levels);
  // The valid ones among `levels` that carry a real source, grouped by it.
  virtual TSourceGroups InterrogateGroups(TSrcDest dest, TLevel levels);
  // kInvalidSrcDest when unset or out of range.
  virtual TSrcDest GetSource(TSrcDest dest, int level);

  virtual bool LockTake(TSrcDest dest, TDestLock value);
  // A router reports a lock, of its own accord or because it was asked.
  virtual bool RouterLockUpdate(TSrcDest dest, TDestLock value);
  virtual bool RouterLockAck(TSrcDest dest, TDestLock value);
  // Answers with SendLockUpdate, and returns its result.
  virtual bool LockInterrogate(TSrcDest dest);
  virtual bool GetLock(TSrcDest dest, TDestLock& value);
  virtual bool IsLocked(TSrcDest dest);

  // Fires the salvo, or hands its number to the routers when salvos are theirs.
  virtual bool Salvo(int salvo);
  // Takes each entry of the configuration's salvo, whoever salvos belong to. False when it has
  // none.
  bool FireSalvo(int salvo);
  bool IsSalvoDefined(int salvo);
  // Whether the state matches every entry of the salvo, and there is at least one.
  bool IsSalvoActive(int salvo);

  // Records a device as online (`status` above 0) or offline, and tells every protocol.
  bool ReportDeviceStatus(int device_id, int status);

  // ---- Events, from the manager. Each queues one record; false after Shutdown. ----

  bool NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source);
  bool NotifyRouteUpdate(TSrcDest dest, TLevel levels);
  bool NotifyLockTake(TSrcDest dest, TDestLock value);
  bool NotifyLockUpdate(TSrcDest dest, TDestLock value);
  bool NotifySalvoRequest(int salvo);
  bool NotifyDeviceStatus(int device_id, EDeviceStatus status);
  // Whether every event so far has been turned into output.
  bool IsDrained() { return updates_.IsDrained(); }
  bool UpdatesHeldUpWithin(uint32_t within_ms) { return updates_.HeldUpWithin(within_ms); }

  // ---- What the port may address. CMappedProtocol answers from the configuration. ----

  virtual bool IsValidDestLevel(TSrcDest /*dest*/, int /*level*/) const { return true; }
  virtual bool IsValidDest(TSrcDest /*dest*/) const { return true; }
  // A controlling protocol has a router at the other end.
  virtual bool IsControlledLevel(TSrcDest /*dest*/, int /*level*/) const { return false; }
  virtual bool IsControlling(TSrcDest /*dest*/) const { return false; }
  // Whether, in mode "sc", a report from the other end counts as a request.
  virtual bool IsUpdateAsTakeLevel(TSrcDest /*dest*/, int /*level*/) const { return false; }
  virtual bool IsUpdateAsTakeDest(TSrcDest /*dest*/) const { return false; }
  // From the wire's 0-based numbers to the system's, and back; kInvalidSrcDest when there is none.
  virtual TSrcDest MapDestIn(TSrcDest dest) const { return dest; }
  virtual TSrcDest MapDestOut(TSrcDest dest) const { return dest; }
  virtual TSrcDest MapSourceIn(TSrcDest source) const { return source; }
  virtual TSrcDest MapSourceOut(TSrcDest source) const { return source; }

  // ---- The wire. Each returns whether the message was sent. ----

  virtual bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) = 0;
  virtual bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) = 0;
  virtual bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) = 0;
  virtual bool SendLockTake(TSrcDest dest, TDestLock value) = 0;
  virtual bool SendLockUpdate(TSrcDest dest, TDestLock value) = 0;
  virtual bool SendSalvo(int salvo) = 0;
  // Raw text, on wires that carry text.
  virtual bool SendText(std::string_view /*text*/) { return false; }

  // The same messages, collected in `buffer`. Unless overridden they are sent at once.
  virtual bool AppendTake(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer& buffer);
  virtual bool AppendTally(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer& buffer);
  virtual bool AppendLockTake(TSrcDest dest, TDestLock value, TOutputBuffer& buffer);
  virtual bool AppendLockUpdate(TSrcDest dest, TDestLock value, TOutputBuffer& buffer);

  // ---- Output: what each event puts on this wire. ----

  virtual bool OutputRouteTake(TSrcDest dest, TLevel levels, TSrcDest source);
  virtual bool OutputRouteUpdate(TSrcDest dest, TLevel levels);
  virtual bool OutputLockTake(TSrcDest dest, TDestLock value);
  // `queued` is the lock as it was when the event was queued.
  virtual bool OutputLockUpdate(TSrcDest dest, TDestLock queued);
  virtual bool OutputSalvo(int salvo);
  virtual bool OutputDeviceStatus(int /*device_id*/, EDeviceStatus /*status*/) { return false; }

  // Variants that go through the Append operations. Takes are not widened by the trigger levels
  // here; tallies are widened by the update levels, and sent at once.
  virtual bool OutputRouteTakeToBuffer(TSrcDest dest, TLevel levels, TSrcDest source,
                                       TOutputBuffer& buffer);
  virtual bool OutputRouteUpdateToBuffer(TSrcDest dest, TLevel levels, TOutputBuffer& buffer);
  virtual bool OutputLockTakeToBuffer(TSrcDest dest, TDestLock value, TOutputBuffer& buffer);
  virtual bool OutputLockUpdateToBuffer(TSrcDest dest, TOutputBuffer& buffer);

  virtual void NoOperation() {}

 protected:
  CProtocol(EProtocolType type, const char* type_name, bool device_protocol);
  ~CProtocol() = default;

  void UpdateThreadMain() override;
  // Closes the queue and ends a blocked send. An override must call it.
  void ProcessShutdown() override;

 private:
  // What a change of a lock means for this wire.
  struct LockMessage {
    enum class Kind { kRefused, kNothing, kState, kRequest } kind;
    TDestLock value;
  };

  void Output(const TUpdateRecord& record);
  LockMessage LockMessageFor(TSrcDest dest) const;
  bool IsBridge() const;
  TLevel ValidLevelsOf(TSrcDest dest, TLevel levels) const;
  TLevel WireLevelsOf(TSrcDest dest, TLevel levels) const;
  TSourceGroups GroupBySource(TSrcDest dest, TLevel levels) const;
  // Whether a take from this protocol can repeat the state.
  bool MayRepeat() const;
  TLevel DuplicateLevels(TSrcDest source, TSrcDest dest, TLevel levels) const;
  bool HandTakeToRouters(TSrcDest source, TSrcDest dest, TLevel levels);
  TLevel ReportedLevelsToTake(TSrcDest source, TSrcDest dest, TLevel levels) const;
  bool TakeReportedLock(TSrcDest dest, TDestLock value);

  const EProtocolType type_;
  const char* const type_name_;
  const bool device_protocol_;
  bool Initd = false;
  IPortIO* port_ = nullptr;
  CProtocolManager* manager_ = nullptr;
  int level_shift_ = 0;
  PlatformMutexType init_mutex_;
  CUpdateManager updates_;
};

}  // namespace zor
