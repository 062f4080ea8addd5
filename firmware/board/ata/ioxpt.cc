#include "board/ata/ioxpt.h"

#include <algorithm>

#include "base/byte_order.h"

namespace zor {
namespace {

constexpr size_t kMaxChannels = 16;
constexpr size_t kBlockOffset = 2;
constexpr size_t kCountOffset = 7;

kthread_mutex_t table_mutex;
std::array<ioxpt_channel_t*, kMaxChannels> channels;
semaphore token;

ioxpt_channel_t* FindChannel(uint8_t number) {
  const MutexLock lock(table_mutex);
  return number < channels.size() ? channels[number] : nullptr;
}

// Taking the mutex also makes sure that the channel has let go of a completed request.
bool IsCompleted(ioxpt_req_t& request) {
  const MutexLock lock(request.mutex);
  return request.completed;
}

}  // namespace

ScsiCommand ScsiCommand::Make(ScsiOp op, uint32_t block, uint16_t count) {
  ScsiCommand command{{static_cast<uint8_t>(op)}};
  StoreBe32(&command.bytes[kBlockOffset], block);
  StoreBe16(&command.bytes[kCountOffset], count);
  return command;
}

uint32_t ScsiCommand::block() const { return LoadBe32(&bytes[kBlockOffset]); }
uint16_t ScsiCommand::count() const { return LoadBe16(&bytes[kCountOffset]); }

void ioxpt_init() {
  kthread_mutex_init(table_mutex);
  sema_init(token, 1);
}

int ioxpt_attach(ioxpt_channel_t& channel, void* context) {
  const MutexLock lock(table_mutex);
  const auto slot = std::ranges::find(channels, nullptr);
  if (slot == channels.end()) return -1;
  channel.context = context;
  *slot = &channel;
  return static_cast<int>(slot - channels.begin());
}

int ioxpt_action(ioxpt_req_t& request) {
  kthread_mutex_init(request.mutex);
  const ioxpt_channel_t* channel = FindChannel(request.channel);
  if (channel == nullptr) return -1;
  request.armed = false;
  request.completed = false;
  return channel->start(channel->context, request);
}

semaphore* ioxpt_arm(ioxpt_req_t& request) {
  sema_init(request.completion, 0);
  const MutexLock lock(request.mutex);
  request.armed = true;
  if (request.completed) sema_post(request.completion);
  return &request.completion;
}

int ioxpt_wait(ioxpt_req_t& request) {
  if (request.armed && !IsCompleted(request)) sema_wait(request.completion, "procure");
  return IsCompleted(request) ? 0 : -1;
}

void ioxpt_complete(ioxpt_req_t& request) {
  const MutexLock lock(request.mutex);
  request.completed = true;
  if (request.armed) sema_post(request.completion);
}

IoxptToken::IoxptToken() { sema_wait(token, "procure"); }
IoxptToken::~IoxptToken() { sema_post(token); }

}  // namespace zor
