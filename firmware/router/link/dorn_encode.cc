#include <algorithm>
#include <initializer_list>

#include "kernel/profile.h"
#include "router/link/dorn_fields.h"
#include "router/link/dorn_packet.h"

namespace zor {
namespace {

using namespace dorn_fields;

// Gathers a packet aside, so that the caller's buffer is untouched when it is refused.
class Builder {
 public:
  Builder(DornCommand command, std::initializer_list<unsigned> bytes) {
    packet_[kStartAt] = kDornStartByte;
    packet_[kCommandAt] = static_cast<uint8_t>(command);
    for (unsigned byte : bytes) Byte(byte);
  }

  Builder& Byte(unsigned value) {
    if (value > kLowMask || payload_ == kDornMaxPayload) {
      ok_ = false;
    } else {
      packet_[kPayloadAt + payload_++] = static_cast<uint8_t>(value);
    }
    return *this;
  }

  // Two bytes: the high bits at `shift`, then the low bits.
  Builder& Number(unsigned value, int shift) {
    if (value >= kNumberLimit) ok_ = false;
    return Byte(High(value) << shift).Byte(value & kLowMask);
  }

  // Three bytes: the high bits of both, then the low bits of each.
  Builder& Pair(unsigned first, unsigned second) {
    if (first >= kNumberLimit || second >= kNumberLimit) ok_ = false;
    return Group(High(first) << kUpperShift | High(second), first, second);
  }

  // As pairs, but each destination has eleven bits and the lower share of the high byte.
  Builder& Crosspoints(std::span<const uint16_t> dests, std::span<const uint16_t> sources) {
    uint8_t* group = Reserve(dests.size());
    if (group == nullptr) return *this;
    for (size_t i = 0; i < dests.size(); ++i, group += kGroupSize) {
      const unsigned dest = dests[i];
      const unsigned source = sources[i];
      if (dest >= kDornDestLimit || source >= kDornSourceLimit) ok_ = false;
      Put(group, High(source) << kUpperShift | High(dest), dest, source);
    }
    return *this;
  }

  size_t Finish(DornBuffer out) {
    const size_t length = payload_ + kDornOverhead;
    if (!ok_ || out.size() < length) return 0;
    packet_[kLengthAt] = static_cast<uint8_t>(payload_);
    packet_[length - 1] = DornChecksum(packet_);
    std::copy_n(packet_.begin(), length, out.begin());
    return length;
  }

 private:
  static constexpr size_t kGroupSize = 3;

  // The caller has checked the numbers that `high` comes from.
  Builder& Group(unsigned high, unsigned first, unsigned second) {
    if (uint8_t* const group = Reserve(1)) Put(group, high, first, second);
    return *this;
  }

  // Room for `count` groups, or null if the payload cannot take them all.
  uint8_t* Reserve(size_t count) {
    if (count > (kDornMaxPayload - payload_) / kGroupSize) {
      ok_ = false;
      return nullptr;
    }
    uint8_t* const groups = &packet_[kPayloadAt + payload_];
    payload_ += count * kGroupSize;
    return groups;
  }

  static void Put(uint8_t* group, unsigned high, unsigned first, unsigned second) {
    group[0] = static_cast<uint8_t>(high);
    group[1] = first & kLowMask;
    group[2] = second & kLowMask;
  }

  DornPacket packet_;
  size_t payload_ = 0;
  bool ok_ = true;
};

}  // namespace

size_t CreateStatusRequestPacket(DornBuffer out, uint8_t frame, uint8_t card) {
  return Builder(DornCommand::kStatusRequest, {frame, card}).Finish(out);
}

size_t CreateSetShortXptPacket(DornBuffer out, uint8_t frame, uint16_t dest, uint16_t source) {
  return Builder(DornCommand::kSetShortXpt, {frame, dest, source}).Finish(out);
}

size_t CreateSetMultipleShortXptPacket(DornBuffer out, uint8_t frame,
                                       std::span<const uint16_t> dests,
                                       std::span<const uint16_t> sources) {
  if (dests.size() != sources.size()) return 0;
  Builder packet(DornCommand::kSetShortXpts, {frame});
  for (size_t i = 0; i < dests.size(); ++i) packet.Byte(dests[i]).Byte(sources[i]);
  return packet.Finish(out);
}

size_t CreateSetXptPacket(DornBuffer out, uint8_t frame, uint16_t dest, uint16_t source) {
  return Builder(DornCommand::kSetXpt, {frame}).Crosspoints({&dest, 1}, {&source, 1}).Finish(out);
}

size_t CreateSetMultipleLXptPacket(DornBuffer out, uint8_t frame, std::span<const uint16_t> dests,
                                   std::span<const uint16_t> sources) {
  ZOR_PROFILE(CreateSetMultipleLXptPacket);
  if (dests.size() != sources.size()) return 0;
  return Builder(DornCommand::kSetXpts, {frame}).Crosspoints(dests, sources).Finish(out);
}

size_t CreateCommand20Packet(DornBuffer out, uint8_t frame, uint8_t value) {
  return Builder(DornCommand::kCommand20, {frame, value, value}).Finish(out);
}

size_t CreateCommand21Packet(DornBuffer out, uint8_t frame, uint8_t value) {
  return Builder(DornCommand::kCommand21, {frame, value, value}).Finish(out);
}

size_t CreateShortQueryPacket(DornBuffer out, uint8_t frame, uint16_t number) {
  return Builder(DornCommand::kShortQuery, {frame, number}).Finish(out);
}

size_t CreateQueryPacket(DornBuffer out, uint8_t frame, uint16_t number) {
  return Builder(DornCommand::kQuery, {frame}).Number(number, kLowerShift).Finish(out);
}

size_t CreateWriteRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                 uint16_t index, uint16_t value) {
  return Builder(DornCommand::kWriteRegister, {frame, card, type}).Pair(index, value).Finish(out);
}

size_t CreateWriteRegistersPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                  uint16_t start, std::span<const uint16_t> values) {
  Builder packet(DornCommand::kWriteRegisters, {frame, card, type});
  packet.Number(start, kUpperShift);
  for (; values.size() >= 2; values = values.subspan(2)) packet.Pair(values[0], values[1]);
  if (!values.empty()) packet.Number(values[0], kUpperShift);
  return packet.Finish(out);
}

size_t CreateWriteByteRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t number,
                                     uint8_t value) {
  return Builder(DornCommand::kWriteByteRegister, {frame, card}).Pair(number, value).Finish(out);
}

size_t CreateReadRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                uint16_t index) {
  return Builder(DornCommand::kReadRegister, {frame, card, type})
      .Number(index, kUpperShift)
      .Finish(out);
}

size_t CreateReadByteRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t number) {
  return Builder(DornCommand::kReadByteRegister, {frame, card})
      .Number(number, kUpperShift)
      .Finish(out);
}

size_t CreateReadRegistersPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                 uint16_t start, uint8_t count) {
  return Builder(DornCommand::kReadRegisters, {frame, card, type})
      .Number(start, kUpperShift)
      .Byte(count & kLowMask)
      .Finish(out);
}

}  // namespace zor
