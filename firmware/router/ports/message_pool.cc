#include "router/ports/message_pool.h"

#include <algorithm>

#include "base/assert.h"
#include "base/bytes.h"
#include "base/printed_address.h"
#include "kernel/console.h"
#include "kernel/mutex.h"
#include "kernel/trace.h"

namespace zor {
namespace {

std::array<zor_mbuf, kMessageBuffers> buffers;
MessageList free_buffers;
kthread_mutex_t pool_mutex;

}  // namespace

void zor_mbuf::Assign(std::span<const uint8_t> message) {
  ZOR_ASSERT(message.size() <= em_data.size());
  em_len = static_cast<uint32_t>(CopyBytes(em_data, message));
}

void MessageList::Append(zor_mbuf& buffer) {
  buffer.link = nullptr;
  (size_++ == 0 ? first_ : last_->link) = &buffer;
  last_ = &buffer;
}

zor_mbuf* MessageList::TakeFirst() {
  if (size_ == 0) return nullptr;
  --size_;
  zor_mbuf* buffer = first_;
  first_ = buffer->link;
  return buffer;
}

void zor_m_init() {
  for (zor_mbuf& buffer : buffers) free_buffers.Append(buffer);
}

zor_mbuf* zor_m_allocm() {
  const MutexLock lock(pool_mutex);
  zor_mbuf* buffer = free_buffers.TakeFirst();
  if (buffer == nullptr) {
    tracePrintf(kTraceOutOfBuffers, "zor_m_allocm: failed\n");
    return nullptr;
  }
  buffer->in_use = true;
  buffer->em_len = 0;
  return buffer;
}

void zor_m_freem(zor_mbuf* buffer) {
  const MutexLock lock(pool_mutex);
  ZOR_ASSERT(buffer->in_use);
  buffer->in_use = false;
  free_buffers.Append(*buffer);
}

int zor_m_in_use() { return kMessageBuffers - free_buffers.size(); }

int zor_m_stats() {
  printf("total number of buffers: %d\n", kMessageBuffers);
  printf("         buffers in use: %d\n", zor_m_in_use());
  printf("            buffer size: %d\n", static_cast<int>(kMessageHeaderRoom + kMaxMessageLength));
  return 0;
}

void zor_m_dump() {
  const MutexLock lock(pool_mutex);
  for (const zor_mbuf& buffer : buffers) {
    if (!buffer.in_use) continue;
    printf("m: 0x%08x m->em_data: 0x%08x m->em_len: %d\n", PrintedAddress(&buffer),
           PrintedAddress(buffer.em_data.data()), static_cast<int>(buffer.em_len));
    PrintHexRows(buffer.message());
  }
}

}  // namespace zor
