// Records the frames that the Ethernet segments deliver in a pcap file, stamped with
// virtual time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <span>

#include "sim/frame/ethernet_segment.h"

namespace zor::sim {

class PcapWriter {
 public:
  // Throws if the file cannot be written.
  explicit PcapWriter(const std::filesystem::path& path);

  void Watch(EthernetSegment& segment);

 private:
  void Write(std::chrono::nanoseconds time, std::span<const uint8_t> frame);
  void WriteWords(std::initializer_list<uint32_t> words);

  std::ofstream file_;
  std::list<EthernetPort> ports_;
};

}  // namespace zor::sim
