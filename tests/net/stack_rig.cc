/*
 * Starts the network stack on the simulated board and plays a raw host on unit 0's Ethernet
 * segment. The send calls wrap one another down to the port, and by default sleep afterwards so
 * that the stack can react. What the stack transmits comes back through a callback, which answers
 * ARP requests itself if told to and queues the other frames in frames_, where the take calls find
 * them oldest first. Run has to come first, since it records the unit's hardware address that
 * outgoing frames need.
 */
#include "tests/net/stack_rig.h"

#include "kernel/timer.h"
#include "net/units.h"

namespace zor::test {

std::string ArpPacket(uint16_t operation, Ipv4 sender, Ipv4 target) {
  return Be16(1) + Be16(kIpv4EtherType) + "\x06\x04" + Be16(operation) + std::string(kHostMac) +
         Be32(sender.value) + std::string(6, '\0') + Be32(target.value);
}

IpPacket EchoRequest(Ipv4 source, Ipv4 destination, const std::string& data) {
  std::string message = Be32(0x08000000) + Be32(0x12340001) + data;
  message.replace(2, 2, Be16(InternetChecksum(message)));
  return {source, destination, kIcmpProtocol, message};
}

std::string WithHeaderBytes(std::string bytes, size_t offset, const std::string& replacement) {
  bytes.replace(offset, replacement.size(), replacement);
  // The field is zeroed first because the sum covers it. The header length is read after the
  // replacement, so a changed length nibble counts: 0x46 sums 24 bytes.
  bytes.replace(10, 2, Be16(0));
  bytes.replace(10, 2, Be16(InternetChecksum(bytes.substr(0, (bytes[0] & 0xf) * 4))));
  return bytes;
}

StackRig::StackRig(sim::RackOptions options)
    : KernelRig(Firmware::kKernelOnly, std::move(options)),
      port_(rack().device<sim::EthernetSegment>(0), "raw host",
            [this](ByteSpan frame) { Receive(std::string(AsText(frame))); }) {}

void StackRig::Run(const std::function<void()>& body, Time limit) {
  KernelRig::Run(
      [&] {
        // An empty address marks the first body, so later runs keep the same stack.
        if (own_mac_.empty()) {
          StartBareStack(driver);
          own_mac_ = AsText(get_mac_address(0));
        }
        body();
      },
      limit);
}

void StackRig::Receive(std::string frame) {
  const bool is_arp_request = Be16At(frame, 12) == kArpEtherType && Be16At(frame, 20) == 1;
  if (is_arp_request && answer_arp) {
    // Replies in the name of whichever address was asked for. It must not settle, as that would
    // sleep inside the port's callback.
    SendRaw(kArpEtherType, ArpPacket(2, Ipv4(Be32At(frame, 38)), kOwn), false);
  } else {
    frames_.push_back(std::move(frame));
  }
}

void StackRig::Settle() { kthread_sleep_ms(2); }

void StackRig::SendFrame(const std::string& frame, bool settle) {
  port_.Send(AsBytes(frame));
  if (settle) Settle();
}

void StackRig::SendRaw(uint16_t type, const std::string& payload, bool settle) {
  SendFrame(EthernetFrame(own_mac_, kHostMac, type, payload), settle);
}

void StackRig::Send(const IpPacket& packet, bool settle) {
  SendRaw(kIpv4EtherType, packet.Encode(), settle);
}

void StackRig::SendUdp(uint16_t port, const std::string& data, Ipv4 to) {
  Send(UdpDatagram{kHost, 7, to, port, data}.Encode());
}

std::optional<std::string> StackRig::TakeFrame() {
  if (frames_.empty()) return std::nullopt;
  std::string frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

std::optional<IpPacket> StackRig::TakePacket() {
  const std::optional<std::string> frame = TakeFrame();
  return frame ? IpPacket::Decode(std::string_view(*frame).substr(14)) : std::nullopt;
}

bool StackRig::AnswersPing() {
  // Drops old frames, or an earlier reply could pass for the new one.
  Forget();
  Send(EchoRequest(kHost, kOwn));
  while (const std::optional<IpPacket> reply = TakePacket()) {
    if (reply->protocol == kIcmpProtocol) return true;
  }
  return false;
}

}  // namespace zor::test
