// Which UART is the console, and how keys are read from it. The telnet console feeds its keys in
// through the two input hooks.
#pragma once

#include <cstdint>

namespace zor {

enum class ConsoleUart { kScc1 = 0, kSmc1 = 1 };

// Sets the UART up at 115200 baud and sends all console output to it.
void cninit(ConsoleUart uart);

// `id` is (device << 16) | unit. There is one device, the SMC1 UART.
inline constexpr uint32_t kSerialConsole = 0;

// Sets the device up and clears the three hooks.
void condev_init(uint32_t id);
// Writes to the device alone, past the kernel's console.
void condev_putc(uint32_t id, uint8_t byte);
bool condev_kbhit(uint32_t id = kSerialConsole);
// The next key, one from the hooks first; 0 when none is waiting.
uint8_t condev_getc(uint32_t id = kSerialConsole);

// Null clears a hook.
void condev_set_tap(void (*tap)(uint8_t byte));
void condev_set_getc_hook(uint8_t (*hook)());
void condev_set_kbhit_hook(bool (*hook)());

}  // namespace zor
