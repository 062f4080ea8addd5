#include "syscon/protocols/vorda_slave.h"

#include <utility>

#include "syscon/platform/periods.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr ScTraceCategory kTrace = ScTraceCategory::kVordaSlave;

constexpr int kReceiveMs = 10;
constexpr int kSpaceWaitMs = 100;
constexpr uint32_t kOnlineTimeoutMs = 3000;

constexpr uint8_t kEndOfList = 0xff;
constexpr uint8_t kSourceTable = 2;  // The only kind of tally block.

// Before the first slave starts, the lines have collected bytes since power-on.
bool lines_were_served = false;

bool HasTimedOut(uint32_t tick) { return HasPassed(kOnlineTimeoutMs, tick); }

bool FitsOutput(TLevelCrosspoint physical) {
  return physical.dest < kVordaNumbers && IsScLevel(physical.level - 1);
}

bool FitsRequest(TLevelCrosspoint physical) {
  return FitsOutput(physical) && physical.source < kVordaNumbers;
}

}  // namespace

CVordaSlaveProtocol::CVordaSlaveProtocol()
    : CMappedProtocol(EProtocolType::IVORDA_SLAVE, "VD_SLAVE", /*device_protocol=*/true) {}

void CVordaSlaveProtocol::InitResources() {
  if (std::exchange(resources_made_, true)) return;
  CPlatformServices::SemaphoreCreate(&space_, 0);
  CPlatformServices::MutexCreate(&queue_mutex_);
  CProtocol::InitResources();
}

void CVordaSlaveProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  if (!resources_made_) return;
  {
    const MutexLock lock(queue_mutex_);
    link_.Init(port, /*noPacing=*/true);
    online_ = false;
    waiter_ = false;
    queue_ = {};
    head_ = tail_ = 0;
    block_received_ = {};
  }
  CMappedProtocol::Init(manager);
}

// ---- From the master ----

void CVordaSlaveProtocol::ProtocolThreadMain() {
  link_thread_ = kthread_self();
  if (!lines_were_served) link_.DiscardInput();
  link_.ResetReceive();
  online_ = false;
  while (IsRunning()) {
    // In standby frames are read and dropped, or a take-over would carry out stale takes.
    if (link_.Receive(kReceiveMs) && CPlatformServices::IsInControl()) Dispatch(*link_.GetFrame());
    if (online_ && HasTimedOut(alive_tick_)) {
      ScTrace(kTrace, "VORDA SLAVE: Slave online timeout, now offline!");
      online_ = false;
    }
  }
  lines_were_served = true;
}

void CVordaSlaveProtocol::Dispatch(const TVordaBody& frame) {
  ByteSpan data = frame.data;
  if (frame.command == EVordaCommand::kRequest && data.size() >= TVordaRequest::kSize) {
    HandleRequest(data);
  } else if (frame.command == EVordaCommand::kRequestList) {
    for (; data.size() >= TVordaRequest::kSize && data[0] != kEndOfList;
         data = data.subspan(TVordaRequest::kSize)) {
      HandleRequest(data);
    }
    NoteMasterAlive();
  } else if (frame.address == CVordaLink::OwnAddress()) {
    DispatchAddressed(frame);
  }
}

void CVordaSlaveProtocol::DispatchAddressed(const TVordaBody& frame) {
  switch (frame.command) {
    case EVordaCommand::kOffPoll:
      Ack();
      return ScTrace(kTrace, "VORDA SLAVE: Off Poll");
    case EVordaCommand::kOnPoll:
      return AnswerOnPoll();
    case EVordaCommand::kTallyBlock:
      return HandleTallyBlock(frame.data);
    case EVordaCommand::kIgnored:
      return;
    case EVordaCommand::kFwControl:
      return AnswerFwControl(frame.data);
    default:
      Nak();
      return ScTrace(kTrace, "VORDA SLAVE: Other Type 0x%x to %x\n",
                     static_cast<unsigned>(frame.command), frame.address);
  }
}

void CVordaSlaveProtocol::NoteOnPoll() {
  NoteMasterAlive();
  if (!std::exchange(online_, true)) ScTrace(kTrace, "VORDA SLAVE: Slave now online!");
}

void CVordaSlaveProtocol::AnswerOnPoll() {
  served_tick_ = CPlatformServices::GetTickMs();
  if (const std::optional<TVordaRequest> request = Dequeue()) {
    Answer(BuildCommandFrame(EVordaCommand::kData, CVordaLink::OwnAddress(), *request));
    ScTrace(kTrace, "VORDA SLAVE: On poll with response");
  } else {
    Ack();
  }
  NoteOnPoll();
}

void CVordaSlaveProtocol::AnswerFwControl(ByteSpan data) {
  constexpr uint8_t kServedType = 13;
  if (data.size() < TVordaRequest::kSize || data[0] != kServedType) return Nak();
  ScTrace(kTrace, "VORDA SLAVE: FW_CONTROL Type %02x %02x %02x %02x", data[0], data[1], data[2],
          data[3]);
  const auto answer = [&](uint8_t code, uint8_t value) {
    Answer(BuildCommandFrame(EVordaCommand::kFwControl, CVordaLink::OwnAddress(),
                             TVordaRequest::Bytes{code, value, 0, 0}));
  };
  switch (data[1]) {
    case 0x01:
      return answer(0xd1, 0);
    case 0x81:
      return answer(0xd1, data[2]);
    case 0x82:
      return answer(0xd2, data[2]);
    default:
      return Nak();
  }
}

void CVordaSlaveProtocol::HandleRequest(ByteSpan bytes) {
  const TVordaRequest request = TVordaRequest::Decode(bytes);
  switch (request.type) {
    case EVordaRequest::kCrosspoint:
      return HandleCrosspoint(request);
    case EVordaRequest::kLock:
    case EVordaRequest::kUnlock: {
      const TDestLock value = request.type == EVordaRequest::kLock ? kDestLocked : kDestFree;
      const TCrosspointList logical = MapDestToLogical(request.dest, kScAllLevels);
      if (logical.empty()) return;
      IsControlling(0) ? RouterLockUpdate(logical[0].dest, value)
                       : LockTake(logical[0].dest, value);
      return;
    }
    case EVordaRequest::kSalvo:
      ScTrace(kTrace, "VORDA SLAVE: SALVO: Num %d\n", request.source);
      if (request.source != 0) Salvo(request.source - 1);
      return;
    case EVordaRequest::kInterrogate:
      ScTrace(kTrace, "VORDA SLAVE: INTEROGATE: Dest %d Level %d\n", request.dest + 1,
              request.levels);
      for (const TCrosspoint& logical : MapDestToLogical(request.dest, request.levels)) {
        Interrogate(logical.dest, logical.levels);
      }
      return;
  }
  ScTrace(kTrace, "VORDA SLAVE: Unknown Request [%d,%d,%d,%d]\n", bytes[0], bytes[1], bytes[2],
          bytes[3]);
}

void CVordaSlaveProtocol::HandleCrosspoint(const TVordaRequest& request) {
  ScTrace(kTrace, "VORDA SLAVE: XPT: Srce %d Dest %d Level %d\n", request.source + 1,
          request.dest + 1, request.levels);
  FixedVector<TLevelCrosspoint, kScLevels> crosspoints;
  for (int level = 0; level < kScLevels; ++level) {
    if (HasLevel(request.levels, level)) {
      crosspoints.push_back(Recall(request.source, request.dest, level));
    }
  }
  for (const TLevelCrosspoint& logical : crosspoints) Apply(logical);
}

// Several logical sources may share an input, so the map alone cannot tell which was asked for.
TLevelCrosspoint CVordaSlaveProtocol::Recall(TSrcDest input, TSrcDest output, int level) {
  const MutexLock lock(queue_mutex_);
  for (Request& request : queue_) {
    const TLevelCrosspoint& physical = request.physical;
    if (request.sent && request.type == EVordaRequest::kCrosspoint && physical.source == input &&
        physical.dest == output && physical.level == level + 1) {
      request.sent = false;
      return request.logical;
    }
  }
  return PhysicalToLogical(input, output, level);
}

void CVordaSlaveProtocol::Apply(TLevelCrosspoint logical) {
  const auto [source, dest, level] = logical;
  if (!IsScSource(source) || !IsScDest(dest) || !IsScLevel(level - 1)) return;
  IsControlling(0) ? RouterUpdate(source, dest, LevelBit(level - 1))
                   : Take(source, dest, LevelBit(level - 1));
}

// The master sends block 0 last, and that one applies the table.
void CVordaSlaveProtocol::HandleTallyBlock(ByteSpan data) {
  if (data.size() < kVordaMaxData) return Nak();
  Ack();
  NoteMasterAlive();
  const size_t block = data[1];
  if (data[0] != kSourceTable || block >= kTallyBlocks) return;
  CopyBytes(std::span(tally_table_).subspan(block * kTallyBlockSize),
            data.subspan(2, kTallyBlockSize));
  block_received_[block] = true;
  if (block != 0) return;

  for (size_t cell = 0; cell < tally_table_.size(); ++cell) {
    if (!block_received_[cell / kTallyBlockSize]) continue;
    const TLevelCrosspoint logical =
        PhysicalToLogical(tally_table_[cell], static_cast<TSrcDest>(cell % kTallyDests),
                          static_cast<int>(cell / kTallyDests));
    if (IsValidDestLevel(logical.dest, logical.level - 1)) Apply(logical);
  }
}

// ---- To the master ----

bool CVordaSlaveProtocol::SendTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  return IsControlling(0) && QueueCrosspoints(source, dest, levels);
}

bool CVordaSlaveProtocol::SendTally(TSrcDest source, TSrcDest dest, TLevel levels) {
  return !IsControlling(0) && QueueCrosspoints(source, dest, levels);
}

bool CVordaSlaveProtocol::SendLockTake(TSrcDest dest, TDestLock value) {
  if (IsControlling(0) || !IsScDest(dest)) return false;
  for (int level = 0; level < kScLevels; ++level) {
    const TLevelCrosspoint physical = LogicalToPhysical(0, dest, level);
    if (!FitsRequest(physical)) continue;
    return Queue(value == kDestLocked ? EVordaRequest::kLock : EVordaRequest::kUnlock, {},
                 {0, physical.dest, 0});
  }
  return false;
}

bool CVordaSlaveProtocol::SendInterrogate(TSrcDest dest, TLevel levels) {
  if (!IsControlling(0) || !IsScDest(dest)) return false;
  const auto queue = [&](int level) {
    const TLevelCrosspoint physical = LogicalToPhysical(0, dest, level);
    return FitsOutput(physical) && Queue(EVordaRequest::kInterrogate, {0, 0, level + 1},
                                         {0, physical.dest, physical.level});
  };
  return LevelsWhere(levels, queue) != 0;
}

bool CVordaSlaveProtocol::QueueCrosspoints(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (!IsScSource(source) || !IsScDest(dest)) return false;
  const auto queue = [&](int level) {
    const TLevelCrosspoint physical = LogicalToPhysical(source, dest, level);
    return FitsRequest(physical) &&
           Queue(EVordaRequest::kCrosspoint, {source, dest, level + 1}, physical);
  };
  return LevelsWhere(levels, queue) != 0;
}

// Waits for room as long as polls make some. The protocol thread, which tallies a duplicate take
// itself, cannot wait: it is the one that answers them.
bool CVordaSlaveProtocol::Queue(EVordaRequest type, TLevelCrosspoint logical,
                                TLevelCrosspoint physical) {
  for (;;) {
    {
      const MutexLock lock(queue_mutex_);
      if (!online_) return false;
      if (const size_t next = (head_ + 1) % kQueueSlots; next != tail_) {
        queue_[std::exchange(head_, next)] = {type, logical, physical, /*sent=*/false};
        ScTrace(kTrace, "VORDA SLAVE: QUEUE D%d S%d L%x\n", logical.dest + 1, logical.source + 1,
                logical.level);
        return true;
      }
      if (!IsRunning() || HasTimedOut(served_tick_) || kthread_self() == link_thread_) return false;
      waiter_ = true;
    }
    CPlatformServices::SemaphoreWaitTimeout(&space_, kSpaceWaitMs);
  }
}

std::optional<TVordaRequest> CVordaSlaveProtocol::Dequeue() {
  const MutexLock lock(queue_mutex_);
  if (head_ == tail_) return std::nullopt;
  Request& oldest = queue_[tail_];
  oldest.sent = true;
  tail_ = (tail_ + 1) % kQueueSlots;
  if (std::exchange(waiter_, false)) CPlatformServices::SemaphorePost(&space_);

  const TVordaRequest request = {
      .type = oldest.type,
      .levels = static_cast<uint8_t>(LevelBit(oldest.physical.level - 1)),
      .dest = oldest.physical.dest,
      .source = oldest.physical.source};
  ScTrace(kTrace, "VORDA SLAVE: DEQUEUE D%d S%d L%x\n", request.dest + 1, request.source + 1,
          request.levels);
  return request;
}

}  // namespace zor
