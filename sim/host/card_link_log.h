// Writes every packet of the card links, both ways, in a text file: one a line, with its virtual
// time, its link and its card, its bytes in hex and what they say. docs/simulator.md has the
// format.
//
//   177.522464 to-card top 0 all all ff04130000040823 crosspoints 4<8
//   53.674851 to-card top 0 0x60 65 ff0201006063 status
//   53.674851 from-card top 0 0x60 65 ff0205006067 status new
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "sim/frame/backplane.h"
#include "sim/frame/card_link.h"
#include "sim/frame/card_packet.h"
#include "sim/rack.h"

namespace zor::sim {

class CardLinkLog : Pinned {
 public:
  // Watches the link of every controller of `rack`, which must outlive it. Throws Error if the
  // file cannot be written.
  CardLinkLog(const std::filesystem::path& path, Rack& rack);
  // Flushes.
  ~CardLinkLog();

  // Lines are buffered; this writes them out.
  void Flush();

 private:
  // The bytes of one direction of one link, cut into packets.
  struct Stream {
    std::string link;  // "top" or "bottom".
    CardLink::Direction direction;
    CardPacketFramer framer;
    std::vector<uint8_t> unwritten;  // Since the last line.
  };

  void Take(Stream& stream, ByteSpan bytes);
  // `bytes` are a packet, or bytes that belong to none.
  void Write(const Stream& stream, ByteSpan bytes, bool packet);
  void Place(int frame, int card);

  std::ofstream file_;
  Scheduler& scheduler_;
  std::vector<std::array<int, Backplane::kAddresses>> slots_;  // By frame and address; 0 for none.
  std::vector<CardLink*> links_;
  std::list<Stream> streams_;
  std::string buffer_;
};

}  // namespace zor::sim
