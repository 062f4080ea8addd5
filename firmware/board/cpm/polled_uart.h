// The two UARTs that can be the console, polled so that they work with interrupts masked: 8 data
// bits, no parity, 1 stop bit. A byte that the transmitter does not take within 5 s is dropped.
#pragma once

#include <cstdint>

namespace zor {

void smc_cons_init(uint32_t baud);
void smc_cons_putc(uint8_t byte);
bool smc_cons_kbhit();
// The next byte received; 0xff for a damaged one, and 0 when none is waiting.
uint8_t smc_cons_getc();

// SCC1 for output only. It shares the console's dual-port RAM, so it is SMC1 or this.
void cn_uart_init(uint32_t baud);
void cn_uart_putc(uint8_t byte);

}  // namespace zor
