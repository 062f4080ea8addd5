// The PHY of a network socket, as its management bus shows it. It answers reads at address 16.
#pragma once

#include <cstdint>

namespace zor::sim {

class Phy {
 public:
  enum class Link { kDown, k10, k100, k1000 };

  void set_link(Link link) { link_ = link; }
  // A silent PHY leaves the data line to its pull-up.
  void set_silent(bool silent) { silent_ = silent; }

  // Takes the data line's level at a rising clock edge. Returns the level that the line has from
  // now on unless the processor drives it.
  bool ClockRises(bool data);

 private:
  uint16_t Register(unsigned number) const;

  Link link_ = Link::k1000;
  bool silent_ = false;
  uint64_t history_ = 0;  // the latest bits on the line
  uint16_t answer_ = 0;
  int answer_bits_ = 0;  // still to send, the turnaround bit included
};

}  // namespace zor::sim
