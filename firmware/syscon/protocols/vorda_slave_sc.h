// The Vorda slave that a master can also set up as its router. From the set-up to the next OFF POLL
// it takes lists of crosspoints, answers reads, and makes no requests of its own.
#pragma once

#include <optional>

#include "syscon/protocols/vorda_router_setup.h"
#include "syscon/protocols/vorda_slave.h"

namespace zor {

class CVordaSlaveScProtocol final : public CVordaSlaveProtocol {
 public:
  void Bind(IStreamPortIO* port, CProtocolManager* manager) override;

  bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock value) override;

 private:
  void Dispatch(const TVordaBody& frame) override;
  void AcceptSetup(const std::optional<TVordaRouterSetup>& setup);
  void HandleCombo(ByteSpan data);
  void AnswerRead(ByteSpan data);
  void GeneralReply();

  bool IsSetUp() const { return setup_->has_value(); }

  std::optional<TVordaRouterSetup> own_setup_;  // For a port that is no Vorda line.
  std::optional<TVordaRouterSetup>* setup_ = &own_setup_;
};

}  // namespace zor
