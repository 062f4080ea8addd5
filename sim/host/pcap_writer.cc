/*
 * Writes a pcap capture: the constructor puts out the file header, and Watch attaches a port whose
 * callback appends each frame it receives. WriteWords puts the highest byte first on any host;
 * readers tell the order from the magic number.
 */
#include "sim/host/pcap_writer.h"

#include "sim/core/error.h"
#include "sim/core/scheduler.h"

namespace zor::sim {
namespace {

constexpr uint32_t kMagic = 0xa1b2c3d4;
constexpr uint32_t kVersion = 0x00020004;
constexpr uint32_t kLongestFrame = 65535;
constexpr uint32_t kLinkTypeEthernet = 1;

}  // namespace

PcapWriter::PcapWriter(const std::filesystem::path& path) : file_(path, std::ios::binary) {
  WriteWords({kMagic, kVersion, 0, 0, kLongestFrame, kLinkTypeEthernet});
  if (!file_.flush()) throw Error("cannot write " + path.string());
}

void PcapWriter::Watch(EthernetSegment& segment) {
  // The callback keeps this and the segment by address, so neither may move or go away while the
  // port lives.
  ports_.emplace_back(segment, "capture", [this, &segment](std::span<const uint8_t> frame) {
    Write(segment.scheduler().now(), frame);
  });
}

void PcapWriter::Write(std::chrono::nanoseconds time, std::span<const uint8_t> frame) {
  const auto size = static_cast<uint32_t>(frame.size());
  // A time of 2.5 s becomes 2 and 500000. The size appears twice, as captured and as original
  // length, since nothing is cut.
  WriteWords(
      {static_cast<uint32_t>(time / 1s), static_cast<uint32_t>(time % 1s / 1us), size, size});
  file_.write(reinterpret_cast<const char*>(frame.data()), size);
  file_.flush();  // The file may be read while the rack runs.
}

void PcapWriter::WriteWords(std::initializer_list<uint32_t> words) {
  for (uint32_t word : words) {
    for (int shift : {24, 16, 8, 0}) file_.put(static_cast<char>(word >> shift));
  }
}

}  // namespace zor::sim
