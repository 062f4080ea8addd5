/*
 * Turns frames into bytes and cuts the controller's bytes back into frames. Received bytes gather
 * one at a time until the size told by the start byte is reached. A frame whose sum agrees goes to
 * the listeners in the order they were added; other bytes are only counted.
 */
#include "tests/support/vorda_wire.h"

#include <numeric>
#include <utility>

namespace zor::test {
namespace {

uint8_t SumAfterStart(const std::vector<uint8_t>& bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin() + 1, bytes.end(), 0));
}

// The size of the frame that `bytes` begin, as far as they tell; 0 when they begin none.
size_t FrameSize(const std::vector<uint8_t>& bytes) {
  // The length byte counts what follows it, so five data bytes give 5 + 3 = 8 and a frame of 10
  // bytes. A lone FD returns 2, to wait for the length; a length below 3 has no room for command,
  // address and sum.
  if (bytes[0] == 0xfd) return bytes.size() < 2 ? 2 : bytes[1] < 3 ? 0 : bytes[1] + 2U;
  if (bytes[0] == 0xfa) return 4;
  if (bytes[0] == 0xfb) return 8;
  if (bytes[0] == 0xfc) return 14;
  return bytes[0] == 0xfe ? 256 : 0;
}

}  // namespace

std::vector<uint8_t> VordaFrame::Encode(uint8_t start) const {
  if (start == 0) start = data.empty() ? 0xfa : data.size() == 4 ? 0xfb : 0xfd;
  std::vector<uint8_t> bytes = {start};
  if (start == 0xfd) bytes.push_back(static_cast<uint8_t>(data.size() + 3));
  bytes.push_back(command);
  bytes.push_back(address);
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.push_back(SumAfterStart(bytes));
  return bytes;
}

std::ostream& operator<<(std::ostream& out, const VordaFrame& frame) {
  out << std::hex << "[" << int{frame.command} << " @" << int{frame.address};
  for (const int byte : frame.data) out << " " << byte;
  return out << "]" << std::dec;
}

VordaWire::VordaWire(Rig& rig, const std::string& port, Position position)
    : rig_(rig), port_((position == Position::kTop ? rig.top() : rig.bottom()).serial(port)) {
  // A byte that comes after this object is gone finds the weak pointer expired and is dropped.
  port_.OnOutput([weak = std::weak_ptr(self_)](ByteSpan bytes) {
    if (const auto self = weak.lock()) {
      for (const uint8_t byte : bytes) (*self)->Receive(byte);
    }
  });
}

void VordaWire::Drain() {
  while (port_.backlog() != 0) rig_.RunFor(1ms);
  rig_.RunFor(5ms);  // What the UART has taken may still be on its way.
}

void VordaWire::Receive(uint8_t byte) {
  partial_.push_back(byte);
  // A size of 0 passes the test below at once, so a stray byte is counted as bad and the next one
  // starts afresh.
  const size_t size = FrameSize(partial_);
  if (partial_.size() < size) return;
  std::vector<uint8_t> bytes = std::exchange(partial_, {});
  bytes.pop_back();
  if (size == 0 || byte != SumAfterStart(bytes)) {
    bad_bytes_ += bytes.size() + 1;
    return;
  }
  const auto body = bytes.begin() + (bytes[0] == 0xfd ? 2 : 1);
  const VordaFrame frame = {body[0], body[1], {body + 2, bytes.end()}};
  for (const Listener& listener : listeners_) listener(frame);
}

}  // namespace zor::test
