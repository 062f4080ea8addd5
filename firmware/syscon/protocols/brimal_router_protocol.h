// The Brimal link to a router that the system controller drives, normally the frame's own at the
// other end of the pipe. The wire carries the router's physical numbers: takes and locks go out
// through the router map, and tallies come back through it. What it does not map is dropped.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "syscon/protocols/brimal_stream.h"

namespace zor {

class CBrimalRouterProtocol final : public CBrimalStream {
 public:
  CBrimalRouterProtocol();

  // Binds the link for a new configuration, with locks on all levels.
  void Init(IStreamPortIO* port, CProtocolManager* manager);
  void Bind(IStreamPortIO* port, CProtocolManager* manager) override { Init(port, manager); }

  // The levels whose outputs are locked with their destination; with none, locks are neither sent
  // nor heard.
  void SetLockLevels(TLevel levels) { lockLevels = levels; }

  void Dispatch(const TBrimalMessage& message) override;

  bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogate(TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock value) override;
  bool SendLockUpdate(TSrcDest dest, TDestLock value) override;
  bool SendInterrogateReply(TSrcDest, TSrcDest, TLevel) override { return false; }
  // Asks the lock of each output that the destination's lock levels put it on.
  bool SendLockQuery(TSrcDest dest) override;

  bool AppendTake(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer& buffer) override;
  bool AppendTally(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer& buffer) override;
  // These two reach the destination's first output only.
  bool AppendLockTake(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) override;
  bool AppendLockUpdate(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) override;

 private:
  // A multiple update is applied whenever this many crosspoints have gathered.
  static constexpr size_t kUpdateBatch = 8;
  using TReportBatch = FixedVector<TCrosspoint, kUpdateBatch - 1 + kScLevels>;

  // When the view is to be learnt again, asks the router what every destination carries.
  void BeginSession() override;
  void EndPollPeriod() override;

  TCrosspointList MapToPhysical(TSrcDest source, TSrcDest dest, TLevel levels) const;
  bool IsOperatorMonitor(TSrcDest output) const;

  // A router's reports, in the system's numbers. Gather applies the batch when it is full.
  void Gather(TCrosspoint physical, TReportBatch& batch);
  void Apply(TReportBatch& batch);
  void ApplyReport(TCrosspoint physical);
  void ApplyUpdateList(std::span<const TBrimalListEntry> entries);
  void HandleLockState(const TBrimalLock& lock);
  void HandleKeyword(const TBrimalKeyword& keyword);

  // True when there is a crosspoint, and each was sent.
  bool SendEach(EBrimalKind kind, const TCrosspointList& physical, TOutputBuffer* buffer = nullptr);
  bool SendLock(TBrimalMessage (*make)(TSrcDest, TDestLock), TSrcDest dest, TDestLock value,
                TOutputBuffer* buffer = nullptr);

  TLevel lockLevels = 0;
  // The outputs that the router has named as operator monitors. The second is one of a pair.
  std::array<std::optional<TSrcDest>, 2> operator_monitors_;
};

}  // namespace zor
