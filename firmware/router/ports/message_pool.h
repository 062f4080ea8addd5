// The buffers in which messages travel from a port's input thread to its protocol thread, and
// replies to its output thread. One fixed pool serves every port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "router/ports/port_ids.h"

namespace zor {

inline constexpr int kMessageBuffers = 2048;
inline constexpr size_t kMessageHeaderRoom = 16;
inline constexpr size_t kMaxMessageLength = 242;

struct MessageHeader {
  ProtocolKind kind;
  PortId port;
  uint16_t subport;
  // Which of the port's successive clients sent the message, or is meant to get it.
  uint16_t client;
};

struct zor_mbuf {
  // Takes a copy of `message`, which must fit.
  void Assign(std::span<const uint8_t> message);
  std::span<const uint8_t> message() const { return {em_data.data(), em_len}; }

  zor_mbuf* link;
  bool in_use;
  MessageHeader header;
  uint32_t em_len;
  std::array<uint8_t, kMaxMessageLength> em_data;
};

// A first-in first-out list of buffers. It has no lock.
class MessageList {
 public:
  void Append(zor_mbuf& buffer);
  // Returns null when the list is empty.
  zor_mbuf* TakeFirst();
  int size() const { return size_; }

 private:
  zor_mbuf* first_ = nullptr;
  zor_mbuf* last_ = nullptr;
  int size_ = 0;
};

void zor_m_init();

// Returns an empty buffer, or null when all are in use.
zor_mbuf* zor_m_allocm();
void zor_m_freem(zor_mbuf* buffer);
int zor_m_in_use();

// Console displays: the pool's figures (returns 0), and the contents of every buffer in use.
int zor_m_stats();
void zor_m_dump();

}  // namespace zor
