// Brimal on one port, in the port's own numbers. The peer is a client, which sends takes and is
// sent tallies, or, on a controlling port, a router, which is sent takes and sends tallies.
#pragma once

#include <span>

#include "syscon/protocols/brimal_stream.h"

namespace zor {

class CBrimalProtocol : public CBrimalStream {
 public:
  // Binds the protocol for a new configuration. `port` is null where WriteText is overridden.
  virtual void Attach(IStreamPortIO* port, CProtocolManager* manager);
  void Bind(IStreamPortIO* port, CProtocolManager* manager) override { Attach(port, manager); }

  void Dispatch(const TBrimalMessage& message) override;
  // Takes the entries, up to the first that is not complete.
  void ApplyTakeList(std::span<const TBrimalListEntry> entries);

  // What is sent when the state has no answer to `request`, in the request's own numbers.
  void SendDefaultReply(const TBrimalMessage& request);

  bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogate(TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock value) override;
  bool SendLockUpdate(TSrcDest dest, TDestLock value) override;
  bool SendLockQuery(TSrcDest dest) override;

  bool AppendTake(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer& buffer) override;
  bool AppendTally(TSrcDest source, TSrcDest dest, TLevel levels, TOutputBuffer& buffer) override;
  bool AppendLockTake(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) override;
  bool AppendLockUpdate(TSrcDest dest, TDestLock value, TOutputBuffer& buffer) override;

 protected:
  explicit CBrimalProtocol(EProtocolType type = EProtocolType::BRIMAL,
                           const char* type_name = "BRIMAL", bool device_protocol = false);
  ~CBrimalProtocol() = default;

  bool IsDeviceOnline(uint32_t id) const;

 private:
  void BeginSession() override;
  void EndPollPeriod() override;

  void HandlePoll(const TBrimalPoll& poll);
  void HandleCrosspoint(const TBrimalMessage& message);
  void HandleLock(const TBrimalMessage& message);
  void HandleFireSalvo(uint32_t number);
  bool HandleTakeList(std::string_view text);
  bool HandleInterrogateList(std::string_view text);
  bool HandleLockQueryList(std::string_view text);

  bool SendCrosspoint(EBrimalKind kind, TCrosspoint xpt, TOutputBuffer* buffer = nullptr);
  bool SendLockRequest(TSrcDest dest, TDestLock value, TOutputBuffer* buffer = nullptr);
  bool SendLockState(TSrcDest dest, TDestLock value, TOutputBuffer* buffer = nullptr);

  bool pollOutstanding = false;
  bool linkLost = false;
};

}  // namespace zor
