// The I/O transport: carries SCSI-style requests from block media to the channel drivers that own
// the hardware. A caller runs ioxpt_action, ioxpt_arm and ioxpt_wait; the channel may complete the
// request before or after it is armed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/pinned.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"

namespace zor {

enum class ScsiOp : uint8_t { kReadCapacity = 0x25, kRead10 = 0x28, kWrite10 = 0x2a };

// A ten-byte command block.
struct ScsiCommand {
  static ScsiCommand Make(ScsiOp op, uint32_t block = 0, uint16_t count = 0);

  ScsiOp op() const { return static_cast<ScsiOp>(bytes[0]); }
  uint32_t block() const;
  uint16_t count() const;

  std::array<uint8_t, 10> bytes;
};

// The answer to READ CAPACITY. It never leaves the processor, so it is in the processor's order.
struct DriveCapacity {
  uint32_t last_sector;
  uint32_t sector_size;
  uint32_t cylinders;
  uint32_t heads;
  uint32_t sectors_per_track;
};

using ioxpt_seg_t = std::span<uint8_t>;

inline constexpr int kIoxptDeviceError = -1;
inline constexpr int kIoxptUnrecognised = -2;

struct ioxpt_scb_t {
  ScsiCommand cdb;
  std::span<const ioxpt_seg_t> segments;
  int status = 0;       // Non-zero after a device error.
  uint32_t actual = 0;  // Blocks transferred; bytes for READ CAPACITY.
};

// The caller's, until ioxpt_wait has returned.
struct ioxpt_req_t {
  uint8_t channel;
  ioxpt_scb_t* scb;
  int status = 0;  // Non-zero when the channel refused the request.
  bool armed = false;
  bool completed = false;
  kthread_mutex_t mutex{};  // Guards the two flags.
  semaphore completion{};
  ioxpt_req_t* next = nullptr;  // For the channel's queue.
};

struct ioxpt_channel_t {
  // Takes on a request, to complete it now or later. Returns 0.
  int (*start)(void* context, ioxpt_req_t& request);
  void* context;
};

void ioxpt_init();
// Registers a channel for good. Returns its number, or -1 when all 16 are taken.
int ioxpt_attach(ioxpt_channel_t& channel, void* context);

// Hands the request to its channel. -1 when there is no such channel: do not wait then.
int ioxpt_action(ioxpt_req_t& request);
// Returns the semaphore that the completion posts.
semaphore* ioxpt_arm(ioxpt_req_t& request);
// Waits for an armed request. Returns 0 when it has completed, else -1.
int ioxpt_wait(ioxpt_req_t& request);
// For channels, which must not touch the request afterwards.
void ioxpt_complete(ioxpt_req_t& request);

// Holds the token that allows one media request in flight in the whole system.
class IoxptToken : Pinned {
 public:
  IoxptToken();
  ~IoxptToken();
};

}  // namespace zor
