/*
 * Builds the client's requests and reads the server's replies. A request is written strictly front
 * to back: the constructor lays down the 240 fixed bytes, each Add appends an option if it fits,
 * and Finish must come last to close the list. Parse checks a reply, copies its fixed fields and
 * keeps a view of the options. Number and Address search that view when called, so the received
 * bytes must outlive the DhcpReply.
 */
#include "services/dhcp/dhcp_message.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/byte_reader.h"
#include "base/numbers.h"

namespace zor {
namespace {

constexpr uint8_t kBootRequest = 1;
constexpr uint8_t kEthernet = 1;
constexpr uint32_t kMagicCookie = 0x63825363;

// Offsets in the fixed part.
constexpr size_t kHardwareLengthAt = 2;
constexpr size_t kAssignedAt = 16;
constexpr size_t kRelayAgentAt = 24;
constexpr size_t kClientAt = 28;
constexpr size_t kCookieAt = 236;
constexpr size_t kOptionsAt = 240;

// Empty when the option is absent, or it or one before it is cut short.
ByteSpan FindOption(ByteSpan options, DhcpOption wanted) {
  ByteReader reader(options);
  while (!reader.empty()) {
    const DhcpOption code{reader.U8()};
    if (code == DhcpOption::kEnd) break;
    // A pad is a lone byte without a length, so reading one here would throw the walk out of step.
    if (code == DhcpOption::kPad) continue;
    // The bytes 53, 1, 2, for example, give a value of one byte, 2, which is kOffer.
    const ByteSpan value = reader.Bytes(reader.U8());
    if (code == wanted) return value;
  }
  return {};
}

}  // namespace

DhcpRequestWriter::DhcpRequestWriter(MutableByteSpan buffer, uint32_t transaction, uint16_t seconds,
                                     const MacAddress& client)
    : writer_(buffer) {
  std::ranges::fill(buffer, 0);
  writer_.U8(kBootRequest);
  writer_.U8(kEthernet);
  writer_.U8(sizeof client);
  writer_.U8(0);  // Hops.
  writer_.Be32(transaction);
  writer_.Be16(seconds);
  // Ten bytes are written so far, so this skips 18 to reach offset 28; the later fill skips 202,
  // from 34 to 236.
  writer_.Fill(kClientAt - writer_.size());
  writer_.Bytes(client);
  writer_.Fill(kCookieAt - writer_.size());
  writer_.Be32(kMagicCookie);
}

void DhcpRequestWriter::Add(DhcpOption code, ByteSpan value) {
  // The third byte stays free for Finish, so the end mark fits even when options have been left
  // out.
  constexpr size_t kCodeLengthAndEnd = 3;
  if (value.size() + kCodeLengthAndEnd > writer_.remaining()) return;
  writer_.U8(ToUnderlying(code));
  writer_.U8(static_cast<uint8_t>(value.size()));
  writer_.Bytes(value);
}

void DhcpRequestWriter::Add(DhcpOption code, in_addr value) {
  std::array<uint8_t, sizeof value> bytes;
  StoreBe32(bytes.data(), value.s_addr);
  Add(code, bytes);
}

void DhcpRequestWriter::Add(DhcpType type) {
  Add(DhcpOption::kMessageType, std::array{ToUnderlying(type)});
}

void DhcpRequestWriter::Finish() { writer_.U8(ToUnderlying(DhcpOption::kEnd)); }

std::optional<DhcpReply> DhcpReply::Parse(ByteSpan message) {
  if (message.size() < kOptionsAt || message[kHardwareLengthAt] != sizeof(MacAddress) ||
      LoadBe32(&message[kCookieAt]) != kMagicCookie) {
    return std::nullopt;
  }
  DhcpReply reply;
  reply.options = message.subspan(kOptionsAt);
  const ByteSpan type = FindOption(reply.options, DhcpOption::kMessageType);
  // A plain BOOTP reply has no message type and is refused here, as is a type of any other length.
  if (type.size() != 1) return std::nullopt;
  reply.type = DhcpType{type[0]};
  reply.assigned = {LoadBe32(&message[kAssignedAt])};
  reply.relay_agent = {LoadBe32(&message[kRelayAgentAt])};
  CopyBytes(reply.client, message.subspan(kClientAt));
  return reply;
}

std::optional<uint32_t> DhcpReply::Number(DhcpOption code) const {
  const ByteSpan value = FindOption(options, code);
  if (value.size() != sizeof(uint32_t)) return std::nullopt;
  return LoadBe32(value.data());
}

std::optional<in_addr> DhcpReply::Address(DhcpOption code) const {
  const std::optional<uint32_t> number = Number(code);
  if (!number) return std::nullopt;
  return in_addr{*number};
}

}  // namespace zor
