// Media on the I/O transport: turns sector transfers into requests, and runs the thread that finds
// the CompactFlash card and mounts it as "cflash".
#pragma once

#include <cstdint>

#include "storage/media.h"

namespace zor {

struct iomedia_t {
  zor::media media;
  uint8_t channel;
  int slot;  // In the file system handler.
};

// Starts the thread "iomedia", which waits for iomedia_release.
void iomedia_start();
// Tells the thread that the disk controller's channels exist.
void iomedia_release();
// Adds the medium on a transport channel, as slot "ata0" and then "ata1", the card's. Further
// calls do nothing.
void iomedia_attach(uint8_t channel);

// Waits, without a time limit, until a FAT volume has been mounted. Returns 1.
int iomedia_wait_mounted();
void iomedia_signal_mounted();

// The transfer routine of these media. One request is in flight in the whole system.
int media_action(media& medium, uint32_t sector, uint8_t* buffer, uint32_t count, MediaOp op);

}  // namespace zor
