#include "router/ports/vorda.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "base/byte_reader.h"
#include "base/fixed_vector.h"
#include "board/fpga/registers.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "router/entry_points.h"
#include "router/link/dorn_link.h"
#include "router/ports/framers.h"

namespace zor {
namespace {

enum Command : uint8_t {
  kAcceptHost = 6,
  kPoll = 7,
  kConfigure = 0x22,
  kTake = 0x31,
  kSecondTake = 0x33,
  kTimecode = 0x39,
  kDelayedTake = 0x42,
  kEducate = 0x45,
  kInterrogate = 0x46,
  kFirmwareControl = 0xef,
};

enum Reply : uint8_t { kAccept = 4, kAcknowledge = 5, kStatus = 0x34 };

constexpr uint8_t kShortFrame = 0xfa;
constexpr uint8_t kFourByteFrame = 0xfb;
constexpr uint8_t kCountedFrame = 0xfd;
constexpr size_t kLongestReply = 11;

constexpr uint8_t kSmallTally = 0x81;
constexpr uint8_t kLargeTally = 0x82;
constexpr int kSmallNumbers = 1024;  // What the fields of each form can hold.
constexpr int kLargeNumbers = 4096;

constexpr uint8_t kEndOfTakes = 0xff;
constexpr size_t kTakeSize = 4;

constexpr uint8_t kDefaultReporting = 0x89;
constexpr uint8_t kReportTallies = 0x02;

struct HostConfiguration {
  bool large_router = false;
  uint8_t reporting = kDefaultReporting;
  std::array<uint8_t, 2> levels{};  // The host's numbers, from 1, for this router's two levels.
  uint16_t level_mask = 0;
};

bool vordaActive = false;
bool tally_reset_pending = false;
HostConfiguration host;
uint8_t frame_address;  // The same for both controllers of a pair.

constexpr uint8_t Low(int number) { return static_cast<uint8_t>(number); }

constexpr uint16_t MaskOf(int level) {
  constexpr int kMaskBits = 16;
  return level >= 0 && level < kMaskBits ? static_cast<uint16_t>(1U << level) : uint16_t{0};
}

void SendReply(const PCB& pcb, uint8_t code, std::initializer_list<uint8_t> data = {}) {
  const uint8_t start = data.size() == 0   ? kShortFrame
                        : data.size() == 4 ? kFourByteFrame
                                           : kCountedFrame;
  FixedVector<uint8_t, kLongestReply> frame;
  uint8_t checksum = 0;
  const auto append = [&](uint8_t byte) {
    frame.push_back(byte);
    checksum += byte;
  };
  frame.push_back(start);
  if (start == kCountedFrame) append(static_cast<uint8_t>(data.size() + 3));
  append(code);
  append(frame_address);
  for (const uint8_t byte : data) append(byte);
  frame.push_back(checksum);
  pcb.Send(frame);
}

// False when the form in use cannot hold the numbers: cut short, they would name another route.
bool SendTally(const PCB& pcb, TSrcDest dest, TSrcDest source, int level) {
  const int limit = host.large_router ? kLargeNumbers : kSmallNumbers;
  if (dest >= limit || source >= limit) return false;
  if (host.large_router) {
    SendReply(pcb, kStatus,
              {kLargeTally, Low(dest), Low(dest >> 8 | (source >> 4 & 0xf0)), Low(source),
               Low(level), Low(level < 0 ? 3 : 0)});
  } else {
    SendReply(pcb, kStatus,
              {kSmallTally, Low(dest), Low(source),
               Low((dest >> 2 & 0xc0) | (source >> 4 & 0x30) | (level & 3))});
  }
  return true;
}

bool SendNextTally(PCB& pcb) {
  while (const std::optional<DestValue> change = pcb.tallies.Pop()) {
    uint16_t levels = change->value & host.level_mask;
    for (const TLevelIdx level : {kVideoLevel, kRedundancyLevel}) {
      const uint16_t bit = levels & MaskOf(static_cast<int>(level));
      levels &= ~bit;
      TSrcDest source = 0;
      if (bit == 0 || !get_xpt_SINGLE(change->dest, bit, &source)) continue;
      if (!SendTally(pcb, change->dest, source, host.levels[level] - 1)) continue;
      if (levels != 0) pcb.tallies.Push(change->dest, levels);
      return true;
    }
  }
  return false;
}

void Poll(PCB& pcb) {
  if (std::exchange(tally_reset_pending, false)) pcb.tallies.Clear();
  if (vordaActive) {
    vordaSendStatus(pcb, true);
  } else {
    SendReply(pcb, kAcknowledge);
  }
}

void AcceptHost(const PCB& pcb) {
  if (!dornActivitySeen() || !isScStartRequested()) return;
  vordaActive = true;
  SendReply(pcb, kAccept);
}

// False, with nothing changed, when the sizes are incomplete. What follows them is optional.
bool Configure(ByteReader data) {
  constexpr size_t kUnusedSizes = 6;  // The sources, and two excluded destinations.
  HostConfiguration next;
  data.Skip(1);
  next.large_router = data.Be16() > kSmallNumbers;
  data.Skip(kUnusedSizes);
  if (!data.ok()) return false;

  data.Skip(data.U8());  // The router's name.
  if (!data.empty()) next.reporting = data.U8();
  // NOLINTNEXTLINE(bugprone-infinite-loop): U8 reads on, and gives 0 at the end.
  for (size_t i = 0; const uint8_t number = data.U8(); ++i) {
    if (i < next.levels.size()) next.levels[i] = number;
    next.level_mask |= MaskOf(number - 1);
  }
  host = next;
  tally_reset_pending = true;
  return true;
}

// Returns whether every take succeeded; one that fails does not stop the others.
bool TakeAll(ByteReader data) {
  bool all_taken = true;
  while (data.remaining() >= kTakeSize && data.rest()[0] != kEndOfTakes) {
    const ByteSpan take = data.Bytes(kTakeSize);
    const auto dest = static_cast<TSrcDest>((take[0] & 0x0f) << 8 | take[1]);
    const auto source = static_cast<TSrcDest>((take[0] >> 4) << 8 | take[2]);
    uint16_t levels = MaskOf(take[3]);
    all_taken &= source < kMaxInputs && update_xpt_SINGLE(source, dest, &levels);
  }
  return all_taken;
}

void Take(PCB& pcb, ByteReader data, bool broadcast) {
  // A piece of a take is not one; a frame with no take at all is answered like one whose every
  // take succeeded.
  if (!data.empty() && data.remaining() < kTakeSize && data.rest()[0] != kEndOfTakes) return;
  if (!vordaActive) return SendReply(pcb, kAcknowledge);
  const bool all_taken = TakeAll(data);
  if (broadcast) return;
  if (all_taken) {
    vordaSendStatus(pcb, true);
  } else {
    SendReply(pcb, kAcknowledge);
  }
}

void AnswerFirmwareQuery(const PCB& pcb, ByteReader data) {
  data.Skip(1);
  const uint8_t query = data.U8();
  if (!data.ok()) return;
  switch (query) {
    case 1:
      return SendReply(pcb, kFirmwareControl, {0xd1, 0x30, 1, 0});
    case 2:
      return SendReply(pcb, kFirmwareControl, {0xd2, 1, 0, 0});
    case 3:
      return SendReply(pcb, kFirmwareControl, {0xd3, 0, 0, 0});
    case 0:
    case 4:
    case 5:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
      return;
    default:
      return SendReply(pcb, kAcknowledge);
  }
}

}  // namespace

void vordaProtInit(PCB& pcb) {
  pcb.handlers = PlainProtHandlers();
  pcb.handlers.in_queue = vordaHandleCommand;
  pcb.handlers.take = vordaTakeHandler;
  if (pcb.port != kPortV1) return;
  const auto own_address = static_cast<uint8_t>(FpgaRead(FPGA_FRAME_ID));
  frame_address = own_address & 0xfe;
  printf("Frame Vorda Address: 0x%0x\n", frame_address);
  printf("FC Vorda Address: 0x%0x\n", own_address);
}

void vordaHandleCommand(PCB& pcb, const zor_mbuf& message) {
  if (message.message().empty()) return;
  ByteReader data(message.message().first(message.message().size() - 1));  // Less the checksum.
  const uint8_t command = data.U8();
  const bool broadcast = data.U8() == kVordaBroadcastAddress;
  if (!data.ok()) return;

  switch (command) {
    case kPoll:
      return Poll(pcb);
    case kAcceptHost:
      return AcceptHost(pcb);
    case kConfigure:
      if (Configure(data) && !broadcast) SendReply(pcb, kAccept);
      return;
    case kTake:
    case kSecondTake:
      return Take(pcb, data, broadcast);
    case kTimecode:
      return vordaSendStatus(pcb, false);
    case kDelayedTake:
      return SendReply(pcb, kAcknowledge);
    case kEducate:
      if (!broadcast) vordaSendStatus(pcb, false);
      return;
    case kInterrogate:
      return SendReply(pcb, kAccept);  // No list of sources is offered.
    case kFirmwareControl:
      if (!broadcast) AnswerFirmwareQuery(pcb, data);
      return;
    default:
      return;
  }
}

bool vordaTakeHandler(PCB& pcb, std::span<const TSrcDest> dests, uint16_t levels) {
  if (vordaActive) pcb.tallies.PushMany(dests, levels);
  return false;
}

void vordaSendStatus(PCB& pcb, bool with_tallies) {
  if (with_tallies && (host.reporting & kReportTallies) && SendNextTally(pcb)) return;
  SendReply(pcb, kStatus, {0, 0, 0, 0});
}

bool vordaIsActive() { return vordaActive; }

void vordaClearActive() {
  dornClearActivity();
  vordaActive = false;
}

}  // namespace zor
