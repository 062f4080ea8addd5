// The SiI0680 PCI ATA controller. The CompactFlash socket is on its second channel.
#pragma once

#include "base/hook.h"

namespace zor {

// Finds and resets the controller and attaches both channels to the I/O transport, as its
// channels 0 and 1. Without `dma` all transfers run by PIO. Does nothing when the chip is absent.
void sii0680_attach(bool dma);

// Called at the end of that.
extern Hook<void()> sii0680_channels_attached;

}  // namespace zor
