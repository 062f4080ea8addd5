/*
 * Finds the card at one position by polling, and moves registers to and from it. Poll asks for the
 * status, reads capability, board type and name from a card that is new or reports a change, and
 * passes the outcome to UpdateStatus, which turns it into status bits. Register calls go through
 * the RPC client for a remote card; otherwise they build a packet, pass it to Send and, for reads,
 * compare the reply with the request. Init comes first and SetLink after it, because Init drops
 * the link.
 */
#include "router/cards/dorn_object.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/trace.h"
#include "router/cards/card_registers.h"
#include "router/cards/dorn_rpc_client.h"
#include "router/link/dorn_link.h"

namespace zor {
namespace {

constexpr uint8_t kUnboundAddress = 255;
constexpr uint8_t kMaxRetries = 4;

// Indexes of REG_TYPE_CAPABILITY.
enum CapabilityIndex : uint16_t {
  kKindAt = 1,
  kFormatsAt = 2,
  kInputsAt = 3,
  kOutputsAt = 5,
  kRedundancyAt = 7,
  kNameAt = 8,
  kCardsPerXptAt = 58,
};

constexpr uint16_t kBoardTypeAt = 1;  // Of REG_TYPE_IDENTITY; the three other words follow.

// Indexes of REG_TYPE_NETWORK. The four addresses come first.
constexpr uint16_t kApplySettingsAt = 16;
// Four addresses of 4 bytes fill registers 0 to 15. On a write, 16 takes the apply flag, while a
// read finds the 6 bytes of the MAC address at 16 to 21.
constexpr uint16_t kTrapAddressAt = 22;
constexpr uint16_t kTrapControlAt = 26;

constexpr CardIpAddress CardNetworkConfig::*kNetworkAddresses[] = {
    &CardNetworkConfig::address, &CardNetworkConfig::mask, &CardNetworkConfig::gateway,
    &CardNetworkConfig::broadcast};

// Catches a block of zeros, or one without the signals its kind needs. ReadCapability records the
// verdict in capability_valid but does not fail on it.
bool IsPlausible(const CardCapability& card) {
  if (card.kind == 0 || card.formats == 0) return false;
  if (card.kind == CardCapability::kInput) return card.inputs != 0;
  if (card.kind == CardCapability::kOutput) return card.outputs != 0;
  return card.inputs != 0 || card.outputs != 0;
}

}  // namespace

CDornObject::CDornObject() : frame_address_(kUnboundAddress), card_address_(kUnboundAddress) {}

void CDornObject::Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address,
                       uint8_t slot, CardOwner* owner) {
  frame_address_ = frame_address;
  frame_number_ = frame_number;
  card_address_ = card_address;
  slot_ = slot;
  owner_ = owner;
  SetLink(nullptr, LinkKind::kNone);
  // With the old presence forgotten, a card that is still fitted is reported as a change again
  // when a poll finds it.
  was_present_ = false;
  last_status_ = 0;
  identity_ = {};
}

void CDornObject::SetLink(CDornRpcClient* remote, LinkKind kind) {
  remote_ = remote;
  link_kind_ = kind;
}

uint8_t CDornObject::card_index() const { return PHYSICAL_MAP[slot_].index; }

void CDornObject::SetName(const char* name) {
  const std::string_view text = std::string_view(name).substr(0, kNameLength);
  identity_.name = {};
  std::ranges::copy(text, identity_.name.begin());
}

// ---- Finding and losing the card.

uint16_t CDornObject::Poll() {
  uint8_t code = 0;
  const StatusResult result = ReadStatus(&code);
  // A garbled or foreign answer does not prove the card gone, so the identity and last_status_
  // stay as they are.
  if (result == StatusResult::kFailed) return UpdateStatus(false);

  bool ok = true;
  if (result == StatusResult::kSilent) {
    // Silence means no card, which is a normal result and not a failed poll. `code` is 0 here, so
    // the next answer counts as a new card.
    identity_ = {};
  } else if (last_status_ == 0 || DornCommand{code} == DornCommand::kStatusChanged) {
    tracePrintf(kTraceDorn, "card found %d frame %d\n", slot_, frame_address_);
    ok = ReadCardInfo();
    if (!ok) {
      identity_ = {};
      // Leaves last_status_ at 0, so the next poll that gets an answer reads the card afresh.
      code = 0;
    }
  }
  last_status_ = code;
  return UpdateStatus(ok);
}

uint16_t CDornObject::FinishPoll(bool read_ok, const char* kind) {
  if (read_ok) {
    retries_ = 0;
    return UpdateStatus(true);
  }
  // Failures one to four raise retries_ from 0 to 4 and still report success; the fifth finds 4
  // and drops the card. Clearing last_status_ as well makes Poll identify it again.
  if (retries_ < kMaxRetries) {
    ++retries_;
    tracePrintf(kTraceDorn, "retry %s %d frame %d\n", kind, slot_, frame_address_);
    return UpdateStatus(true);
  }
  identity_ = {};
  last_status_ = 0;
  retries_ = 0;
  return UpdateStatus(false);
}

// Every poll ends here.
uint16_t CDornObject::UpdateStatus(bool ok) {
  awaits_visit_ = false;
  uint16_t status = 0;
  // The exchange yields the presence at the previous poll. A card just found gives 0x4001, the
  // next good poll 0x4000, and a drop after failed reads 0x0003.
  if (std::exchange(was_present_, IsPresent()) != IsPresent()) status |= kCardPresenceChanged;
  if (!ok) status |= kCardPollFailed;
  if (IsPresent()) status |= kCardPresent;
  return status;
}

uint16_t CDornObject::StatusWithAlarm(bool ok, bool over_temperature) {
  identity_.status_bits = over_temperature ? kCardOverTemperature : 0;
  // The qualified call bypasses the virtual one, so an override of UpdateStatus can use this
  // method without calling itself.
  return CDornObject::UpdateStatus(ok) | identity_.status_bits;
}

StatusResult CDornObject::ReadStatus(uint8_t* code) {
  *code = 0;
  if (is_remote()) return remote_->Status(frame_address_, card_address_, code);

  DornPacket request;
  const size_t length = CreateStatusRequestPacket(request, frame_address_, card_address_);
  if (length == 0) return StatusResult::kFailed;
  DornReply answer;
  // No answer is taken as an empty slot, whereas an answer that fails the checks below is kFailed.
  // Poll forgets the card in the first case and keeps it in the second.
  if (!Send({request.data(), length}, answer, kDornStatusTimeout)) return StatusResult::kSilent;

  const auto status = ParseStatusReply(answer, DornCheck::kChecksum);
  if (!status || status->frame != frame_address_ || status->card != card_address_) {
    return StatusResult::kFailed;
  }
  *code = static_cast<uint8_t>(status->command);
  return StatusResult::kAnswered;
}

bool CDornObject::ReadCardInfo() {
  identity_.present = true;
  // Both blocks are tried, as one of them is enough. Capability comes first because ReadCapability
  // sets board_type to 0 and would wipe what ReadBoardType stored.
  const bool has_capability = ReadCapability();
  const bool has_board_type = ReadBoardType();
  if (!has_capability && !has_board_type) return false;
  // Also after a lost board type: a card left to identify itself would never be read again.
  identity_.phase = Phase::kFirstBlock;
  ReadName();
  // The owner has the last word: if it does not identify the product, or there is no owner, Poll
  // forgets the card again.
  return owner_ != nullptr && owner_->IdentifyProduct();
}

bool CDornObject::ReadCapability() {
  std::array<uint16_t, kCardsPerXptAt + 1> block{};
  if (!ReadRegisters(REG_TYPE_CAPABILITY, kKindAt, std::span(block).subspan(kKindAt))) return false;
  identity_.capability = {
      .inputs = JoinRegisters(block[kInputsAt], block[kInputsAt + 1]),
      .outputs = JoinRegisters(block[kOutputsAt], block[kOutputsAt + 1]),
      .kind = static_cast<uint8_t>(block[kKindAt]),
      .formats = static_cast<uint8_t>(block[kFormatsAt]),
      .redundancy = static_cast<uint8_t>(block[kRedundancyAt]),
      .cards_per_xpt = static_cast<uint8_t>(block[kCardsPerXptAt]),
  };
  identity_.board_type = 0;
  identity_.capability_valid = IsPlausible(identity_.capability);
  return true;
}

bool CDornObject::ReadBoardType() {
  std::array<uint16_t, 4> block;
  if (!ReadRegisters(REG_TYPE_IDENTITY, kBoardTypeAt, block)) return false;
  identity_.board_type = block[0];
  std::copy(block.begin() + 1, block.end(), identity_.words.begin());
  return true;
}

void CDornObject::ReadName() {
  std::array<uint16_t, kNameLength> block;
  // A failed read keeps the name as it was and does not count against the card.
  if (!ReadRegisters(REG_TYPE_CAPABILITY, kNameAt, block)) return;
  std::ranges::transform(block, identity_.name.begin(),
                         [](uint16_t value) { return static_cast<char>(value); });
}

// ---- Registers.

bool CDornObject::Send(DornBytes request, DornBuffer answer, std::chrono::milliseconds timeout) {
  if (is_remote()) {
    printf("CDornObject::Send not supported\n");
    return false;
  }
  return dornTransact(request, answer, timeout, true);
}

std::optional<uint16_t> CDornObject::ReadRegister(uint8_t type, uint16_t index) {
  if (is_remote()) return remote_->ReadRegister(frame_address_, card_address_, type, index);

  DornPacket request;
  const size_t length =
      CreateReadRegisterPacket(request, frame_address_, card_address_, type, index);
  DornReply answer;
  if (length == 0 || !Send({request.data(), length}, answer, kDornRegisterTimeout)) {
    return std::nullopt;
  }
  const auto read = ParseRegisterReply(answer, DornCheck::kChecksum);
  // The reply must echo the whole request, or a late answer to another one would pass for this
  // value.
  if (!read || read->frame != frame_address_ || read->card != card_address_ || read->type != type ||
      read->index != index) {
    return std::nullopt;
  }
  return read->value;
}

bool CDornObject::ReadRegisters(uint8_t type, uint16_t start, std::span<uint16_t> values) {
  if (is_remote()) {
    return remote_->ReadRegisters(frame_address_, card_address_, type, start, values);
  }

  DornPacket request;
  // The count travels in 8 bits, so at most 255 values can be asked for. `values` is handed to the
  // parser before the reply is matched, so do not use its contents after false.
  const size_t length = CreateReadRegistersPacket(request, frame_address_, card_address_, type,
                                                  start, static_cast<uint8_t>(values.size()));
  DornReply answer;
  if (length == 0 || !Send({request.data(), length}, answer, kDornRegisterTimeout)) return false;
  const auto read = ParseRegistersReply(answer, values, DornCheck::kChecksum);
  return read && read->frame == frame_address_ && read->card == card_address_ &&
         read->type == type && read->start == start && read->count == values.size();
}

bool CDornObject::SendWrite(const DornPacket& packet, size_t length) {
  if (length == 0) return false;
  // The wait gives the card time to take the write in, and keeps any answer off the next request.
  DornReply ignored;
  Send({packet.data(), length}, ignored, kDornRegisterTimeout);
  return true;
}

bool CDornObject::WriteRegister(uint8_t type, uint16_t index, uint16_t value) {
  if (is_remote()) return remote_->WriteRegister(frame_address_, card_address_, type, index, value);
  DornPacket packet;
  return SendWrite(
      packet, CreateWriteRegisterPacket(packet, frame_address_, card_address_, type, index, value));
}

bool CDornObject::WriteRegisters(uint8_t type, uint16_t start, std::span<const uint16_t> values) {
  if (!IsPresent()) return false;
  if (is_remote()) {
    return remote_->WriteRegisters(frame_address_, card_address_, type, start, values);
  }
  DornPacket packet;
  return SendWrite(packet, CreateWriteRegistersPacket(packet, frame_address_, card_address_, type,
                                                      start, values));
}

bool CDornObject::WriteRegisterIfMaster(uint8_t type, uint16_t index, uint16_t value,
                                        RegisterBatch* batch) {
  // For a remote card the write is queued, and neither presence nor control is tested here.
  // Without a batch nothing is queued and the result is false.
  if (is_remote()) {
    return batch != nullptr && batch->Add({frame_address_, card_address_, type, index, value});
  }
  // WriteRegister has no presence test of its own, so a position that awaits its visit is reached
  // too.
  return IsWritable() && IsInControl() && WriteRegister(type, index, value);
}

// ---- Network settings. Addresses lie least significant byte first.

bool CDornObject::SetNetworkConfig(const CardNetworkConfig& config) {
  if (!IsPresent()) return false;
  if (is_remote()) return true;
  std::array<uint16_t, kApplySettingsAt + 1> values;
  auto next = values.begin();
  // The address goes to registers 0 to 3, last byte first, then mask, gateway and broadcast up to
  // 15. The apply flag follows in the same packet.
  for (auto address : kNetworkAddresses)
    next = std::ranges::reverse_copy(config.*address, next).out;
  values[kApplySettingsAt] = 1;
  return WriteRegisters(REG_TYPE_NETWORK, 0, values);
}

std::optional<CardNetworkConfig> CDornObject::GetNetworkConfig() {
  CardNetworkConfig config{};
  if (is_remote()) return owner_ ? owner_->GetCardNetworkSettings(frame_number_, slot_) : config;

  std::array<uint16_t, kTrapAddressAt> values;
  if (!ReadRegisters(REG_TYPE_NETWORK, 0, values)) return std::nullopt;
  auto next = values.begin();
  for (auto address : kNetworkAddresses) {
    // Copied without reversal, so the bytes must be turned round before they can go back through
    // SetNetworkConfig.
    for (uint8_t& byte : config.*address) byte = static_cast<uint8_t>(*next++);
  }
  for (uint8_t& byte : config.mac) byte = static_cast<uint8_t>(*next++);
  return config;
}

bool CDornObject::SetTrapAddress(const CardIpAddress& address) {
  std::array<uint16_t, sizeof address> values;
  std::ranges::reverse_copy(address, values.begin());
  return WriteRegisters(REG_TYPE_NETWORK, kTrapAddressAt, values);
}

bool CDornObject::SetTrapControl(uint16_t value) {
  // Presence is tested here because WriteRegister does not do it.
  return IsPresent() && WriteRegister(REG_TYPE_NETWORK, kTrapControlAt, value);
}

}  // namespace zor
