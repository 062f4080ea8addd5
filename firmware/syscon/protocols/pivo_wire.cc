#include "syscon/protocols/pivo_wire.h"

#include <algorithm>
#include <utility>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace zor {
namespace {

constexpr uint8_t kSequencedFlag = 0x01;

ByteSpan AtMost(ByteSpan bytes, size_t count) { return bytes.first(std::min(bytes.size(), count)); }

}  // namespace

std::optional<TPivoDatagram> TPivoDatagram::Parse(ByteSpan bytes) {
  ByteReader in(bytes);
  TPivoDatagram datagram = {
      .sequenced = (in.U8() & kSequencedFlag) != 0, .sequence = in.U8(), .acknowledge = in.U8()};
  const size_t extension_size = in.U8();
  in.Skip(1 + extension_size);  // A reserved byte comes first.
  datagram.payload = in.rest();
  return in.ok() ? std::optional(datagram) : std::nullopt;
}

ByteSpan TPivoDatagram::Write(std::span<uint8_t, kMaxPivoDatagram> buffer) const {
  ByteWriter out(buffer);
  out.U8(sequenced ? kSequencedFlag : 0);
  out.U8(sequence);
  out.U8(acknowledge);
  out.Fill(2);  // No extension; reserved.
  out.Bytes(AtMost(payload, out.remaining()));
  return out.written();
}

TPivoMessage TPivoMessage::Parse(ByteSpan payload) {
  ByteReader in(payload);
  const auto type = static_cast<EPivoMessage>(in.U8());
  const size_t length = in.Be16();
  return {type, AtMost(in.rest(), length)};
}

void TPivoMessage::Write(MutableByteSpan buffer) const {
  ByteWriter out(buffer);
  out.U8(static_cast<uint8_t>(type));
  out.Be16(static_cast<uint16_t>(body.size()));
  out.Bytes(body);
}

std::optional<TPivoMessage> PivoMessageCollector::Feed(uint8_t byte) {
  if (received_ == bytes_.size()) {
    Reset();
    return std::nullopt;
  }
  bytes_[received_++] = byte;
  if (received_ < TPivoMessage::kHeaderSize + LoadBe16(&bytes_[1])) return std::nullopt;
  return TPivoMessage::Parse(std::span(bytes_).first(std::exchange(received_, 0)));
}

}  // namespace zor
