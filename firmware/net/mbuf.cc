#include "net/mbuf.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/assert.h"
#include "base/bytes.h"
#include "kernel/checking_lock.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/priority_floor.h"

namespace zor {
namespace {

// The data areas lie in DMA memory, one to a block. The headers hold pointers and stay outside.
constexpr int kBlockSize = 2048;
constexpr int kDataOffset = kBlockSize - kPacketDataSize;

constexpr int kReservedBuffers = 16;

std::array<mbuf, kMaxPacketBuffers> headers;
uint8_t* blocks;
lock_t pool_lock;
PacketQueue free_list;

}  // namespace

int link_header_reserve;

void PacketQueue::Push(mbuf* packet) {
  packet->nextpkt = nullptr;
  (head_ == nullptr ? head_ : tail_->nextpkt) = packet;
  tail_ = packet;
  ++size_;
}

mbuf* PacketQueue::Pop() {
  mbuf* packet = head_;
  if (packet == nullptr) return nullptr;
  head_ = std::exchange(packet->nextpkt, nullptr);
  --size_;
  return packet;
}

void PacketQueue::FreeAll() {
  while (mbuf* packet = Pop()) m_free_chain(packet);
}

void m_init(int count, uint32_t low, uint32_t high) {
  ZOR_ASSERT(count <= kMaxPacketBuffers);
  const uint32_t size = count * kBlockSize;
  blocks =
      ram_pointer(low < high ? pmem_alloc(size, kBlockSize, BusAddress(low), BusAddress(high - 1))
                             : pmem_alloc_any(size, kBlockSize));
  ZOR_ASSERT_AS(blocks != nullptr, "m != NULL");
  lock_init(&pool_lock);
  for (mbuf& buffer : std::span(headers).first(count)) free_list.Push(&buffer);
}

mbuf* m_get() {
  const PriorityFloor floor;
  NestedLockGuard lock(&pool_lock);
  mbuf* buffer = free_list.Pop();
  if (buffer == nullptr) return nullptr;
  *buffer = {};
  buffer->data = m_data_area(buffer).data();
  return buffer;
}

mbuf* m_get_with_headroom(int header_bytes) {
  mbuf* buffer = m_get();
  if (buffer != nullptr) buffer->data += link_header_reserve + header_bytes;
  return buffer;
}

void m_free_chain(mbuf* chain) {
  if (chain == nullptr) return;
  const PriorityFloor floor;
  NestedLockGuard lock(&pool_lock);
  while (chain != nullptr) {
    // A second free would hand one buffer to two owners, and show much later and elsewhere.
    ZOR_ASSERT(chain->data != nullptr);
    chain->data = nullptr;
    free_list.Push(std::exchange(chain, chain->next));
  }
}

int m_free_count() { return free_list.size(); }

bool m_may_hold(int held) { return m_free_count() >= kReservedBuffers + held; }

void m_trim(mbuf* buffer, int n) {
  if (n >= 0 && n < buffer->len) buffer->data += n;
  buffer->len = std::max(n >= 0 ? buffer->len - n : buffer->len + n, 0);
}

std::span<uint8_t> m_prepend(mbuf* buffer, int n) {
  ZOR_ASSERT(buffer->data - m_data_area(buffer).data() >= n);
  buffer->data -= n;
  buffer->len += n;
  return buffer->bytes().first(n);
}

void m_append_chain(mbuf* chain, mbuf* other) {
  while (chain->next != nullptr) chain = chain->next;
  chain->next = other;
}

int m_chain_buffers(const mbuf* chain) {
  int count = 0;
  for (; chain != nullptr; chain = chain->next) ++count;
  return count;
}

int m_copy_out(const mbuf* chain, int offset, std::span<uint8_t> out) {
  size_t copied = 0;
  for (; chain != nullptr && copied < out.size(); chain = chain->next) {
    const int skipped = std::min(offset, chain->len);
    offset -= skipped;
    copied += CopyBytes(out.subspan(copied), chain->bytes().subspan(skipped));
  }
  return static_cast<int>(copied);
}

mbuf* m_from_ptr(const uint8_t* pointer) { return &headers[(pointer - blocks) / kBlockSize]; }

std::span<uint8_t> m_data_area(const mbuf* buffer) {
  return {blocks + (buffer - headers.data()) * kBlockSize + kDataOffset, kPacketDataSize};
}

void m_dump(const char* title, const mbuf* buffer) {
  constexpr int kMostShown = 256;
  constexpr int kBytesPerLine = 32;
  printf("%s: %p = { %p, %d }\n", title, buffer, buffer->data, buffer->len);
  const int shown = std::min(buffer->len, kMostShown);
  for (int start = 0; start < shown; start += kBytesPerLine) {
    const auto line = buffer->bytes().subspan(start, std::min(kBytesPerLine, shown - start));
    printf("%04x:", start);
    for (size_t i = 0; i < kBytesPerLine; ++i) {
      if (i % 2 == 0) putchar(' ');
      i < line.size() ? printf("%02x", line[i]) : printf("  ");
    }
    printf("  ");
    for (const uint8_t byte : line) putchar(byte > ' ' && byte <= '~' ? byte : '.');
    putchar('\n');
  }
}

}  // namespace zor
