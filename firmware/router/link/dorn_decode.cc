#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

#include "router/link/dorn_fields.h"
#include "router/link/dorn_packet.h"

namespace zor {
namespace {

using namespace dorn_fields;

// How many bits of its share of a high byte a number uses.
enum Width : unsigned { k8Bits = 0x1, k10Bits = 0x7, k11Bits = 0xf };

constexpr size_t kPairBytes = 3;

bool IsWhole(DornBytes packet) {
  return packet.size() >= kDornOverhead && packet.size() >= packet[kLengthAt] + kDornOverhead;
}

uint16_t Join(unsigned high_byte, int shift, Width width, unsigned low) {
  return static_cast<uint16_t>((high_byte >> shift & width) << kLowBits | low);
}

// Reads the payload of a packet that has the expected command. Every read past the
// end, or from any other packet, gives 0 and makes Result give nothing.
class Reader {
 public:
  Reader(DornBytes packet, DornCommand command, DornCheck check)
      : ok_(DornGetCommand(packet, check) == command) {
    if (ok_) rest_ = packet.subspan(kPayloadAt, packet[kLengthAt]);
  }

  uint8_t Byte() {
    if (rest_.empty()) {
      ok_ = false;
      return 0;
    }
    const uint8_t byte = rest_.front();
    rest_ = rest_.subspan(1);
    return byte;
  }

  uint16_t Number(int shift, Width width = k10Bits) {
    const uint8_t high = Byte();
    return Join(high, shift, width, Byte());
  }

  // Two numbers under one high byte, the first in its upper share.
  std::pair<uint16_t, uint16_t> Pair(Width width = k10Bits) {
    const uint8_t high = Byte();
    return {Join(high, kUpperShift, width, Byte()), Join(high, kLowerShift, width, Byte())};
  }

  // The same with the first in the lower share.
  std::pair<uint16_t, uint16_t> CrossedPair(Width first) {
    const uint8_t high = Byte();
    return {Join(high, kLowerShift, first, Byte()), Join(high, kUpperShift, k10Bits, Byte())};
  }

  size_t remaining() const { return rest_.size(); }

  template <typename T>
  std::optional<T> Result(const T& value) const {
    return ok_ ? std::optional(value) : std::nullopt;
  }

 private:
  bool ok_;
  DornBytes rest_;
};

std::optional<DornStatus> ParseStatus(DornBytes packet, DornCommand command, DornCheck check) {
  Reader in(packet, command, check);
  return in.Result(DornStatus{in.Byte(), in.Byte(), command});
}

std::optional<DornNumbers> ParseShortPair(Reader in) {
  return in.Result(DornNumbers{in.Byte(), in.Byte(), in.Byte()});
}

std::optional<DornNumbers> ParseRepeatedValue(Reader in) {
  const auto copies = ParseShortPair(in);
  if (!copies || copies->first != copies->second) return std::nullopt;
  return DornNumbers{copies->frame, copies->first, 0};
}

std::optional<DornNumbers> ParseCrossedPair(Reader in, Width first_width) {
  const uint8_t frame = in.Byte();
  const auto [first, second] = in.CrossedPair(first_width);
  return in.Result(DornNumbers{frame, first, second});
}

std::optional<DornRegister> ParseRegister(Reader in) {
  DornRegister result{in.Byte(), in.Byte(), in.Byte(), 0, 0};
  std::tie(result.index, result.value) = in.Pair();
  return in.Result(result);
}

std::optional<DornRegister> ParseByteRegister(Reader in) {
  DornRegister result{in.Byte(), in.Byte(), 0, 0, 0};
  std::tie(result.index, result.value) = in.Pair(k8Bits);
  return in.Result(result);
}

std::optional<DornRegisterRange> ParseRegisterList(Reader in, std::span<uint16_t> values) {
  const DornRegisterRange range{in.Byte(), in.Byte(), in.Byte(), in.Number(kUpperShift),
                                2 * in.remaining() / kPairBytes};
  if (range.count > values.size()) return std::nullopt;
  size_t i = 0;
  for (; i + 1 < range.count; i += 2) std::tie(values[i], values[i + 1]) = in.Pair();
  if (i < range.count) values[i] = in.Number(kUpperShift);
  return in.Result(range);
}

}  // namespace

uint8_t DornChecksum(DornBytes packet) {
  const DornBytes summed = packet.subspan(kLengthAt, kPayloadAt - kLengthAt + packet[kLengthAt]);
  return std::accumulate(summed.begin(), summed.end(), 0u) & kLowMask;
}

bool DornVerifyChecksum(DornBytes packet) {
  return IsWhole(packet) && packet[kPayloadAt + packet[kLengthAt]] == DornChecksum(packet);
}

std::optional<DornCommand> DornGetCommand(DornBytes packet, DornCheck check) {
  const bool sound = check == DornCheck::kChecksum ? DornVerifyChecksum(packet) : IsWhole(packet);
  if (!sound) return std::nullopt;
  return static_cast<DornCommand>(packet[kCommandAt]);
}

std::optional<DornStatus> ParseStatusReply(DornBytes packet, DornCheck check) {
  const auto known = ParseStatus(packet, DornCommand::kStatusKnown, check);
  return known ? known : ParseStatus(packet, DornCommand::kStatusChanged, check);
}

std::optional<DornNumbers> ParseShortQueryReply(DornBytes packet, DornCheck check) {
  return ParseShortPair({packet, DornCommand::kShortQueryReply, check});
}

std::optional<DornNumbers> ParseQueryReply(DornBytes packet, DornCheck check) {
  return ParseCrossedPair({packet, DornCommand::kQueryReply, check}, k10Bits);
}

std::optional<DornRegister> ParseRegisterReply(DornBytes packet, DornCheck check) {
  return ParseRegister({packet, DornCommand::kRegisterReply, check});
}

std::optional<DornRegister> ParseByteRegisterReply(DornBytes packet, DornCheck check) {
  return ParseByteRegister({packet, DornCommand::kByteRegisterReply, check});
}

std::optional<DornRegisterRange> ParseRegistersReply(DornBytes packet, std::span<uint16_t> values,
                                                     DornCheck check) {
  return ParseRegisterList({packet, DornCommand::kRegistersReply, check}, values);
}

std::optional<DornStatus> ParseStatusRequestPacket(DornBytes packet, DornCheck check) {
  return ParseStatus(packet, DornCommand::kStatusRequest, check);
}

std::optional<DornNumbers> ParseSetShortXptPacket(DornBytes packet, DornCheck check) {
  return ParseShortPair({packet, DornCommand::kSetShortXpt, check});
}

std::optional<DornXptList> ParseSetMultipleShortXptPacket(DornBytes packet,
                                                          std::span<uint16_t> dests,
                                                          std::span<uint16_t> sources,
                                                          DornCheck check) {
  Reader in(packet, DornCommand::kSetShortXpts, check);
  const DornXptList list{in.Byte(), in.remaining() / 2};
  if (list.count > std::min(dests.size(), sources.size())) return std::nullopt;
  for (size_t i = 0; i < list.count; ++i) {
    dests[i] = in.Byte();
    sources[i] = in.Byte();
  }
  return in.Result(list);
}

std::optional<DornNumbers> ParseSetXptPacket(DornBytes packet, DornCheck check) {
  return ParseCrossedPair({packet, DornCommand::kSetXpt, check}, k11Bits);
}

std::optional<DornXptList> ParseSetMultipleLXptPacket(DornBytes packet, std::span<uint16_t> dests,
                                                      std::span<uint16_t> sources,
                                                      DornCheck check) {
  Reader in(packet, DornCommand::kSetXpts, check);
  const DornXptList list{in.Byte(), in.remaining() / kPairBytes};
  if (list.count > std::min(dests.size(), sources.size())) return std::nullopt;
  for (size_t i = 0; i < list.count; ++i) std::tie(dests[i], sources[i]) = in.CrossedPair(k11Bits);
  return in.Result(list);
}

std::optional<DornNumbers> ParseShortQueryPacket(DornBytes packet, DornCheck check) {
  Reader in(packet, DornCommand::kShortQuery, check);
  return in.Result(DornNumbers{in.Byte(), in.Byte(), 0});
}

std::optional<DornNumbers> ParseQueryPacket(DornBytes packet, DornCheck check) {
  Reader in(packet, DornCommand::kQuery, check);
  return in.Result(DornNumbers{in.Byte(), in.Number(kLowerShift), 0});
}

std::optional<DornNumbers> ParseCommand20Packet(DornBytes packet, DornCheck check) {
  return ParseRepeatedValue({packet, DornCommand::kCommand20, check});
}

std::optional<DornNumbers> ParseCommand21Packet(DornBytes packet, DornCheck check) {
  return ParseRepeatedValue({packet, DornCommand::kCommand21, check});
}

std::optional<DornRegister> ParseWriteRegisterPacket(DornBytes packet, DornCheck check) {
  return ParseRegister({packet, DornCommand::kWriteRegister, check});
}

std::optional<DornRegisterRange> ParseWriteRegistersPacket(DornBytes packet,
                                                           std::span<uint16_t> values,
                                                           DornCheck check) {
  return ParseRegisterList({packet, DornCommand::kWriteRegisters, check}, values);
}

std::optional<DornRegister> ParseReadRegisterPacket(DornBytes packet, DornCheck check) {
  Reader in(packet, DornCommand::kReadRegister, check);
  return in.Result(DornRegister{in.Byte(), in.Byte(), in.Byte(), in.Number(kUpperShift), 0});
}

std::optional<DornRegister> ParseWriteByteRegisterPacket(DornBytes packet, DornCheck check) {
  return ParseByteRegister({packet, DornCommand::kWriteByteRegister, check});
}

std::optional<DornRegister> ParseReadByteRegisterPacket(DornBytes packet, DornCheck check) {
  Reader in(packet, DornCommand::kReadByteRegister, check);
  return in.Result(DornRegister{in.Byte(), in.Byte(), 0, in.Number(kUpperShift, k8Bits), 0});
}

std::optional<DornRegisterRange> ParseReadRegistersPacket(DornBytes packet, DornCheck check) {
  Reader in(packet, DornCommand::kReadRegisters, check);
  return in.Result(
      DornRegisterRange{in.Byte(), in.Byte(), in.Byte(), in.Number(kUpperShift), in.Byte()});
}

}  // namespace zor
