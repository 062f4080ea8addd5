// The FPGA's interrupt: frame pulses, card-link receive and the UART channels. The hooks run in
// the level-12 interrupt thread; set them before initFpgaInterrupts().
#pragma once

#include <cstdint>

#include "base/hook.h"

namespace zor {

// Bytes are waiting on card link 0 or 1; the hook must drain the link's receive FIFO.
extern Hook<void(uint8_t link)> card_link_receive_hook;

// A frame of the reference begins; currentRef50() or currentRef60() already gives its index.
extern Hook<void()> ref50_sync_hook;
extern Hook<void()> ref60_sync_hook;

// The point, later in the frame, at which its takes are decided.
extern Hook<void()> ref50_decide_hook;
extern Hook<void()> ref60_decide_hook;

// Attaches fpgaInterrupt() and unmasks the FPGA's events. Controller 0 becomes frame-sync master.
void initFpgaInterrupts();

// The service routine: handles every pending event once, in a fixed order.
void fpgaInterrupt(void* unused);

}  // namespace zor
