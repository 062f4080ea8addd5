// The Brimal lines between CPivoProtocol and its panels, in the system's own numbers.
#include "syscon/platform/sc_trace.h"
#include "syscon/protocols/pivo_server.h"

namespace zor {
namespace {

constexpr ScTraceCategory kTrace = ScTraceCategory::kPivo;

TBrimalLine CrosspointLine(EBrimalKind kind, TCrosspoint crosspoint) {
  return BrimalFormatMessage({.kind = kind, .xpt = crosspoint});
}

TBrimalLine LockLine(TSrcDest dest, TDestLock value) {
  return BrimalFormatMessage(BrimalLockState(dest, value));
}

}  // namespace

bool CPivoProtocol::SendTally(TSrcDest source, TSrcDest dest, TLevel levels) {
  return WasInterrogated(dest) && IsRoutableSource(source) &&
         SendToAll(CrosspointLine(BRIMAL_TALLY, {source, dest, levels}));
}

bool CPivoProtocol::SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendToAll(CrosspointLine(BRIMAL_INTERROGATE_REPLY, {source, dest, levels}));
}

bool CPivoProtocol::SendInterrogateReplyTo(in_addr address, TSrcDest source, TSrcDest dest,
                                           TLevel levels) {
  return SendToDevice(address, CrosspointLine(BRIMAL_INTERROGATE_REPLY, {source, dest, levels}));
}

bool CPivoProtocol::SendLockUpdate(TSrcDest dest, TDestLock value) {
  return WasInterrogated(dest) && SendToAll(LockLine(dest, value));
}

bool CPivoProtocol::SendLockUpdateTo(in_addr address, TSrcDest dest, TDestLock value) {
  return WasInterrogated(dest) && SendToDevice(address, LockLine(dest, value));
}

void CPivoProtocol::HandlePanelCommand(in_addr sender, std::string_view text) {
  TBrimalMessage message;
  if (!BrimalParseMessage(message, text)) return;
  const auto [source, dest, levels] = message.xpt;
  switch (message.kind) {
    case BRIMAL_INTERROGATE:
      return HandleInterrogate(sender, message.xpt);
    case BRIMAL_LOCK:
      return HandleLock(sender, message.lock);
    case BRIMAL_TAKE:
      ScTrace(kTrace, "PIVO: XPT: Src %d Dest %d Level %d\n", source + 1, dest + 1, levels);
      Take(source, dest, levels);
      return;
    case BRIMAL_FIRE_SALVO:
      if (const int number = static_cast<int>(message.salvo); number > 0) {
        ScTrace(kTrace, "PIVO: SALVO: Num %d\n", number);
        Salvo(number - 1);
      }
      return;
    default:
      return;
  }
}

void CPivoProtocol::HandleInterrogate(in_addr sender, TCrosspoint request) {
  ScTrace(kTrace, "PIVO: INTEROGATE from %s: Dest %d Level %d\n", inet_ntoa(sender).c_str(),
          request.dest + 1, request.levels);
  if (!IsScDest(request.dest)) return;
  interrogated_[request.dest] = true;
  for (const TSourceGroup& group : InterrogateGroups(request.dest, request.levels)) {
    SendInterrogateReplyTo(sender, group.source, request.dest, group.levels);
  }
}

void CPivoProtocol::HandleLock(in_addr sender, const TBrimalLock& request) {
  ScTrace(kTrace, "PIVO: DEST_LOCK from %s: Commander %d \n", inet_ntoa(sender).c_str(),
          static_cast<int>(request.number));
  if (request.number == 0 || request.number > kScDests) return;
  const auto dest = static_cast<TSrcDest>(request.number - 1);
  TDestLock value = kDestFree;
  if (request.subKind == TBrimalLock::kLock) LockTake(dest, kDestLocked);
  if (request.subKind == TBrimalLock::kUnlock) LockTake(dest, kDestFree);
  if (request.subKind == TBrimalLock::kQuery && GetLock(dest, value)) {
    SendLockUpdateTo(sender, dest, value);
  }
}

}  // namespace zor
