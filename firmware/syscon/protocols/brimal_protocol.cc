#include "syscon/protocols/brimal_protocol.h"

#include <algorithm>

#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"

namespace zor {
namespace {

constexpr size_t kLineCapacity = TBrimalLine::capacity();

// In the answer to ".#45".
constexpr unsigned kDeviceOnline = 1;
constexpr unsigned kDeviceOffline = 2;

}  // namespace

CBrimalProtocol::CBrimalProtocol(EProtocolType type, const char* type_name, bool device_protocol)
    : CBrimalStream(type, type_name, device_protocol) {}

void CBrimalProtocol::Attach(IStreamPortIO* port, CProtocolManager* manager) {
  pollOutstanding = false;
  linkLost = false;
  BindPort(port, manager);
}

// ---- Watching a serial link ----

void CBrimalProtocol::BeginSession() {
  if (IsControlling(0) && RefreshesOnRequest() && GetPeriodicPoll().enabled) {
    // The router is refreshed once it has answered a poll.
    set_refresh_pending(false);
    pollOutstanding = true;
    linkLost = true;
  }
}

void CBrimalProtocol::EndPollPeriod() {
  ReportPeerStatus();
  if (RefreshesOnRequest() && linkLost != pollOutstanding) {
    linkLost = pollOutstanding;
    if (linkLost) {
      // The sources stay: the state has no way back to "unset".
      for (TSrcDest dest = GetWindowStart(); dest < WindowLimit(); ++dest) {
        RouterLockUpdate(dest, kDestFree);
      }
    } else {
      set_refresh_pending(true);
    }
  }
  if (!refresh_pending()) {
    SendPoll();
    pollOutstanding = true;
  }
}

// ---- Input ----

void CBrimalProtocol::Dispatch(const TBrimalMessage& message) {
  switch (message.kind) {
    case BRIMAL_POLL:
      return HandlePoll(message.poll);
    case BRIMAL_ACK:
      pollOutstanding = false;
      return NoteAcknowledge();
    case BRIMAL_ERROR:
      return;
    case BRIMAL_INTERROGATE_REPLY:
      if (ExpectsInterrogateReplies()) HandleCrosspoint(message);
      return;
    case BRIMAL_TALLY:
    case BRIMAL_TAKE:
      return HandleCrosspoint(message);
    case BRIMAL_INTERROGATE:
      if (!Interrogate(MapDestIn(message.xpt.dest), message.xpt.levels)) SendDefaultReply(message);
      return;
    case BRIMAL_LOCK:
      return HandleLock(message);
    case BRIMAL_FIRE_SALVO:
      return HandleFireSalvo(message.salvo);
    case BRIMAL_REFRESH:
      return set_refresh_pending(true);
    case BRIMAL_MULTI_TAKE:
      if (!HandleTakeList(message.text)) SendError();
      return;
    case BRIMAL_INTERROGATE_LIST:
      if (!HandleInterrogateList(message.text)) SendError();
      return;
    case BRIMAL_LOCK_QUERY_LIST:
      if (!HandleLockQueryList(message.text)) SendError();
      return;
    default:
      SendError();
  }
}

bool CBrimalProtocol::IsDeviceOnline(uint32_t id) const {
  return GetManager()->GetDeviceManager()->GetDeviceStatus(static_cast<int>(id)) ==
         EDeviceStatus::kOnline;
}

void CBrimalProtocol::HandlePoll(const TBrimalPoll& poll) {
  if (poll.code == TBrimalPoll::kPoll) {
    SendAck();
  } else if (poll.code == TBrimalPoll::kDeviceStatus && GetManager() != nullptr) {
    WriteText(Format<kLineCapacity>(".A%02x,%02x\r", unsigned{poll.device},
                                    IsDeviceOnline(poll.device) ? kDeviceOnline : kDeviceOffline));
  } else {
    SendError();
  }
}

void CBrimalProtocol::HandleCrosspoint(const TBrimalMessage& message) {
  const TSrcDest source = MapSourceIn(message.xpt.source);
  const TSrcDest dest = MapDestIn(message.xpt.dest);
  const TLevel levels = message.xpt.levels;
  if (source == kNoSource && !IsNoSourceAllowed()) {
    SendError();
  } else if (message.kind == BRIMAL_TAKE) {
    Take(source, dest, levels);
  } else if (message.kind == BRIMAL_TALLY) {
    RouterUpdate(source, dest, levels);
  } else {
    RouterInterrogateAck(source, dest, levels);
  }
}

void CBrimalProtocol::HandleLock(const TBrimalMessage& message) {
  const TBrimalLock& lock = message.lock;
  const TSrcDest dest = MapDestIn(BrimalIndex(lock.number));
  if (lock.subKind == TBrimalLock::kQuery) {
    if (!LockInterrogate(dest)) SendDefaultReply(message);
  } else if (lock.subKind != TBrimalLock::kState) {
    LockTake(dest, lock.subKind == TBrimalLock::kLock ? kDestLocked : kDestFree);
  } else {
    const TDestLock value = lock.state == TBrimalLock::kLocked ? kDestLocked : kDestFree;
    if (IsLockReplyAwaited()) {
      SetLockReplyAwaited(false);
      RouterLockUpdate(dest, value);
    } else {
      RouterLockAck(dest, value);
    }
  }
}

void CBrimalProtocol::HandleFireSalvo(uint32_t number) {
  const int salvo = static_cast<int>(number) - 1;
  if (number == 0 || !IsSalvoDefined(salvo)) {
    SendError();
    return;
  }
  SendAck();
  Salvo(salvo);
}

bool CBrimalProtocol::HandleTakeList(std::string_view text) {
  const std::optional<size_t> count = BrimalParseTakeList(list_entries(), text);
  if (!count) return false;
  const auto takes = list_entries().first(*count);
  if (!std::ranges::all_of(takes, &TBrimalListEntry::IsComplete)) return false;
  SendAck();
  ApplyTakeList(takes);
  return true;
}

void CBrimalProtocol::ApplyTakeList(std::span<const TBrimalListEntry> entries) {
  for (const TBrimalListEntry& entry : entries) {
    if (!entry.IsComplete()) return;
    Take(MapSourceIn(BrimalIndex(entry.source)), MapDestIn(BrimalIndex(entry.destination)),
         entry.levels);
  }
}

bool CBrimalProtocol::HandleInterrogateList(std::string_view text) {
  if (!BrimalParseInterrogateList(list_entries(), text)) return false;
  for (const TBrimalListEntry& entry : list_entries()) {
    if (entry.levels == 0 || entry.destination == 0) break;
    Interrogate(MapDestIn(BrimalIndex(entry.destination)), entry.levels);
  }
  return true;
}

bool CBrimalProtocol::HandleLockQueryList(std::string_view text) {
  if (!BrimalParseLockQueryList(list_entries(), text)) return false;
  for (const TBrimalListEntry& entry : list_entries()) {
    if (entry.destination == 0) break;
    LockInterrogate(MapDestIn(BrimalIndex(entry.destination)));
  }
  return true;
}

// ---- Output ----

void CBrimalProtocol::SendDefaultReply(const TBrimalMessage& request) {
  const TCrosspoint& xpt = request.xpt;
  const TBrimalLevelText letters = BrimalFormatLevels(xpt.levels);
  if (request.kind == BRIMAL_INTERROGATE) {
    WriteText(Format<kLineCapacity>(".A%s%03d,1\r", letters.c_str(), xpt.dest + 1));
  } else if (request.kind == BRIMAL_LOCK && request.lock.subKind == TBrimalLock::kQuery) {
    Send({.kind = BRIMAL_LOCK,
          .lock = {TBrimalLock::kState, request.lock.number, TBrimalLock::kLocked}});
  } else if (request.kind == BRIMAL_TAKE) {
    WriteText(
        Format<kLineCapacity>(".U%s%03d,%03d\r", letters.c_str(), xpt.dest + 1, xpt.source + 1));
  }
}

bool CBrimalProtocol::SendCrosspoint(EBrimalKind kind, TCrosspoint xpt, TOutputBuffer* buffer) {
  if (xpt.source == kNoSource && !IsNoSourceAllowed()) return false;
  const TCrosspoint wire = {MapSourceOut(xpt.source), MapDestOut(xpt.dest), xpt.levels};
  return wire.source != kInvalidSrcDest && wire.dest != kInvalidSrcDest && wire.levels != 0 &&
         Send({.kind = kind, .xpt = wire}, buffer);
}

bool CBrimalProtocol::SendLockRequest(TSrcDest dest, TDestLock value, TOutputBuffer* buffer) {
  const TSrcDest wire = MapDestOut(dest);
  if (wire == kInvalidSrcDest) return false;
  SetLockReplyAwaited(true);
  return Send(BrimalLockRequest(wire, value), buffer);
}

bool CBrimalProtocol::SendLockState(TSrcDest dest, TDestLock value, TOutputBuffer* buffer) {
  const TSrcDest wire = MapDestOut(dest);
  return wire != kInvalidSrcDest && Send(BrimalLockState(wire, value), buffer);
}

bool CBrimalProtocol::SendTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoint(BRIMAL_TAKE, {source, dest, levels});
}

bool CBrimalProtocol::SendTally(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoint(BRIMAL_TALLY, {source, dest, levels});
}

bool CBrimalProtocol::SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoint(BRIMAL_INTERROGATE_REPLY, {source, dest, levels});
}

bool CBrimalProtocol::SendInterrogate(TSrcDest dest, TLevel levels) {
  const TSrcDest wire = MapDestOut(dest);
  return wire != kInvalidSrcDest && levels != 0 &&
         Send({.kind = BRIMAL_INTERROGATE, .xpt = {kInvalidSrcDest, wire, levels}});
}

bool CBrimalProtocol::SendLockTake(TSrcDest dest, TDestLock value) {
  return SendLockRequest(dest, value);
}

bool CBrimalProtocol::SendLockUpdate(TSrcDest dest, TDestLock value) {
  return SendLockState(dest, value);
}

bool CBrimalProtocol::SendLockQuery(TSrcDest dest) {
  const TSrcDest wire = MapDestOut(dest);
  return wire != kInvalidSrcDest &&
         Send({.kind = BRIMAL_LOCK, .lock = {TBrimalLock::kQuery, wire + 1U}});
}

bool CBrimalProtocol::AppendTake(TSrcDest source, TSrcDest dest, TLevel levels,
                                 TOutputBuffer& buffer) {
  return SendCrosspoint(BRIMAL_TAKE, {source, dest, levels}, &buffer);
}

bool CBrimalProtocol::AppendTally(TSrcDest source, TSrcDest dest, TLevel levels,
                                  TOutputBuffer& buffer) {
  return SendCrosspoint(BRIMAL_TALLY, {source, dest, levels}, &buffer);
}

bool CBrimalProtocol::AppendLockTake(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) {
  return SendLockRequest(dest, value, &buffer);
}

bool CBrimalProtocol::AppendLockUpdate(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) {
  return SendLockState(dest, value, &buffer);
}

}  // namespace zor
