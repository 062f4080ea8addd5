// The Vorda slave that a master can also set up as its router. From the set-up to the next OFF POLL
// it takes lists of crosspoints, answers reads, and makes no requests of its own.
#pragma once

#include <optional>

#include "syscon/protocols/vorda_router_setup.h"
#include "syscon/protocols/vorda_slave.h"

namespace zor {

class CVordaSlaveScProtocol final : public CVordaSlaveProtocol {
 public:
  bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock value) override;

 private:
  void Dispatch(const TVordaBody& frame) override;
  void AcceptSetup(const std::optional<TVordaRouterSetup>& setup);
  void HandleCombo(ByteSpan data);
  void AnswerRead(ByteSpan data);
  void GeneralReply();

  // It outlives a reconfiguration, of which the master knows nothing.
  std::optional<TVordaRouterSetup> setup_;
};

}  // namespace zor
