#include "net/ip/icmp.h"

#include <utility>

#include "kernel/rationed_print.h"
#include "net/ifmgr.h"
#include "net/ip/ip.h"

namespace zor {
namespace {

constexpr int kHeaderSize = 8;
constexpr int kChecksumOffset = 2;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;

bool IsAnswerable(const mbuf* packet, const IpHeader& header) {
  if (header.PayloadLength() < kHeaderSize) {
    rationed_printf("icmp_input: too short\n");
    return false;
  }
  if (packet->next != nullptr) return false;
  const auto message = packet->bytes().subspan(header.header_length);
  if (in_cksum(message) != kChecksumGood) {
    rationed_printf("icmp_input: checksum error\n");
    return false;
  }
  return message[0] == kEchoRequest && Ifmgr::Instance().Lookup_addr(header.destination) != nullptr;
}

}  // namespace

void icmp_input(mbuf* packet, IpHeader header) {
  if (!IsAnswerable(packet, header)) return m_free_chain(packet);
  m_trim(packet, header.header_length);
  packet->data[0] = kEchoReply;
  StoreChecksum(packet->bytes(), kChecksumOffset);
  std::swap(header.source, header.destination);
  ip_output(packet, header);
}

}  // namespace zor
