// The system controller as a slave on another controller's Vorda link. The master sends requests
// and tally tables; what this end has to say waits in a queue and leaves one request for each poll.
//
// The link belongs to the protocol thread. The queue is shared with the update thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "syscon/core/mapped_protocol.h"
#include "syscon/protocols/vorda_link.h"

namespace zor {

class CVordaSlaveProtocol : public CMappedProtocol {
 public:
  CVordaSlaveProtocol();

  void InitResources() override;
  // Binds the port, offline and with an empty queue.
  void Init(IStreamPortIO* port, CProtocolManager* manager);
  void Bind(IStreamPortIO* port, CProtocolManager* manager) override { Init(port, manager); }

  // Each queues requests, and returns whether there were any. Takes and interrogates are for a
  // router that this port controls; tallies and locks for a master that it does not.
  bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock value) override;
  virtual bool SendInterrogate(TSrcDest dest, TLevel levels);

  // The link has no request for these.
  bool SendInterrogateReply(TSrcDest, TSrcDest, TLevel) override { return false; }
  bool SendLockUpdate(TSrcDest, TDestLock) override { return false; }
  bool SendSalvo(int) override { return false; }
  virtual bool SendLockQuery(TSrcDest) { return false; }

 protected:
  ~CVordaSlaveProtocol() = default;

  virtual void Dispatch(const TVordaBody& frame);

  void Answer(const TVordaFrame& frame) { link_.SendFrame(frame, 0); }
  void Ack() { Answer(BuildShortFrame(EVordaCommand::kAck, CVordaLink::OwnAddress())); }
  void Nak() { Answer(BuildShortFrame(EVordaCommand::kNak, CVordaLink::OwnAddress())); }

  // The master has shown that it is still there; only a poll brings the slave online.
  void NoteMasterAlive() { alive_tick_ = CPlatformServices::GetTickMs(); }
  void NoteOnPoll();

 private:
  static constexpr size_t kQueueSlots = 32;
  static constexpr size_t kTallyDests = 256;
  static constexpr size_t kTallyBlocks = 8;
  static constexpr size_t kTallyBlockSize = 250;

  struct Request {
    EVordaRequest type;
    TLevelCrosspoint logical;
    TLevelCrosspoint physical;
    bool sent;  // Until the router reports this crosspoint, or the slot is used again.
  };

  void ProtocolThreadMain() override;
  void DispatchAddressed(const TVordaBody& frame);
  void AnswerOnPoll();
  void AnswerFwControl(ByteSpan data);
  void HandleRequest(ByteSpan bytes);
  void HandleCrosspoint(const TVordaRequest& request);
  void HandleTallyBlock(ByteSpan data);
  void Apply(TLevelCrosspoint logical);
  TLevelCrosspoint Recall(TSrcDest input, TSrcDest output, int level);

  bool QueueCrosspoints(TSrcDest source, TSrcDest dest, TLevel levels);
  bool Queue(EVordaRequest type, TLevelCrosspoint logical, TLevelCrosspoint physical);
  std::optional<TVordaRequest> Dequeue();

  CVordaLink link_;
  bool resources_made_ = false;
  const PlatformThreadType* link_thread_ = nullptr;
  bool online_ = false;
  uint32_t alive_tick_ = 0;
  uint32_t served_tick_ = 0;  // The last poll that could have taken a request away.

  PlatformMutexType queue_mutex_;
  std::array<Request, kQueueSlots> queue_{};
  size_t head_ = 0;
  size_t tail_ = 0;
  bool waiter_ = false;
  PlatformSemaphoreType space_;

  // The master's sources, level after level. The blocks end 48 cells short of the last level's end.
  std::array<uint8_t, kTallyBlocks * kTallyBlockSize> tally_table_{};
  std::array<bool, kTallyBlocks> block_received_{};
};

}  // namespace zor
