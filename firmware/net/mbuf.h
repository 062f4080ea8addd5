// The fixed pool of packet buffers. A buffer travels between the Ethernet controller and the
// protocols without being copied; whoever is handed one owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zor {

struct ether_softc;
struct ifnet;

inline constexpr int kMaxPacketBuffers = 256;
inline constexpr int kPacketDataSize = 2016;

enum MbufFlags : uint16_t {
  kMbufPacketHeader = 4,  // `packet_length` is valid
  kMbufLoopedBack = 8,    // sent by this host, not received from the wire
  kMbufNeverRepeated =
      16,  // nobody would send it again, so a later packet must not oust it from ARP
};

struct mbuf {
  mbuf* next;     // the rest of the same packet
  mbuf* nextpkt;  // the next packet of a queue
  int len;        // bytes at `data`
  uint8_t* data;
  uint16_t flags;
  int packet_length;  // of the whole chain
  ether_softc* receiver;
  ifnet* mh_if;  // the interface the packet arrived on or leaves by

  // Where the data belongs, while the buffer waits in IP or TCP reassembly.
  uint32_t position;
  bool is_last;

  std::span<uint8_t> bytes() const { return {data, static_cast<size_t>(len)}; }
};

// A first-in, first-out queue of packets. It has no lock of its own.
class PacketQueue {
 public:
  void Push(mbuf* packet);
  mbuf* Pop();  // null when empty
  void FreeAll();
  int size() const { return size_; }

 private:
  mbuf* head_ = nullptr;
  mbuf* tail_ = nullptr;
  int size_ = 0;
};

// The room that senders leave for the link header. Drivers raise it as they start.
extern int link_header_reserve;

// Creates the pool in physical memory: between `low` and `high` when low < high, else anywhere.
void m_init(int count, uint32_t low, uint32_t high);

// An empty buffer, or null when the pool has none.
mbuf* m_get();

// As `m_get`, with room in front for the link header and `header_bytes` more.
mbuf* m_get_with_headroom(int header_bytes);

// Returns every buffer of a chain to the pool. Accepts null.
void m_free_chain(mbuf* chain);

int m_free_count();

// Whether a queue that may never drain, and holds `held` buffers, may keep another. This saves a
// reserve without which nothing could be received or sent, and no queue gets all of the rest.
bool m_may_hold(int held);

// Cuts `n` bytes off the front of the first buffer, or -n off its end.
void m_trim(mbuf* buffer, int n);

// Extends the data by `n` bytes at the front, which must be free, and returns those bytes.
std::span<uint8_t> m_prepend(mbuf* buffer, int n);

void m_append_chain(mbuf* chain, mbuf* other);
int m_chain_buffers(const mbuf* chain);

// Copies from `offset` bytes into the chain until it ends or `out` is full. Returns the count.
int m_copy_out(const mbuf* chain, int offset, std::span<uint8_t> out);

// The buffer whose data area holds `pointer`.
mbuf* m_from_ptr(const uint8_t* pointer);
inline uint8_t* m_data_ptr(const mbuf* buffer) { return buffer->data; }

// The whole data area, which starts on a cache line.
std::span<uint8_t> m_data_area(const mbuf* buffer);

void m_dump(const char* title, const mbuf* buffer);

}  // namespace zor
