#include "board/console_device.h"

#include <array>

#include "base/assert.h"
#include "base/hook.h"
#include "board/cpm/polled_uart.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr uint32_t kConsoleBaud = 115200;

struct ConsoleDevice {
  void (*init)(uint32_t baud);
  void (*put)(uint8_t byte);
  uint8_t (*get)();
  bool (*kbhit)();
};

constexpr std::array<ConsoleDevice, 1> kDevices = {{
    {smc_cons_init, smc_cons_putc, smc_cons_getc, smc_cons_kbhit},
}};

Hook<void(uint8_t)> output_tap;
Hook<uint8_t()> getc_hook;
Hook<bool()> kbhit_hook;

const ConsoleDevice& DeviceOf(uint32_t id) {
  ZOR_ASSERT(id >> 16 < kDevices.size());
  return kDevices[id >> 16];
}

}  // namespace

void cninit(ConsoleUart uart) {
  switch (uart) {
    case ConsoleUart::kScc1:
      cn_uart_init(kConsoleBaud);
      return cn_set_device(cn_uart_putc);
    case ConsoleUart::kSmc1:
      smc_cons_init(kConsoleBaud);
      return cn_set_device(smc_cons_putc);
  }
  ZOR_ASSERT(0 && "Passed invalid console device");
}

void condev_init(uint32_t id) {
  DeviceOf(id).init(kConsoleBaud);
  output_tap.Set(nullptr);
  getc_hook.Set(nullptr);
  kbhit_hook.Set(nullptr);
}

void condev_putc(uint32_t id, uint8_t byte) {
  if (byte == '\n') condev_putc(id, '\r');
  DeviceOf(id).put(byte);
  output_tap(byte);
}

bool condev_kbhit(uint32_t id) { return DeviceOf(id).kbhit() || kbhit_hook(); }

uint8_t condev_getc(uint32_t id) {
  return getc_hook && kbhit_hook() ? getc_hook() : DeviceOf(id).get();
}

void condev_set_tap(void (*tap)(uint8_t byte)) { output_tap.Set(tap); }
void condev_set_getc_hook(uint8_t (*hook)()) { getc_hook.Set(hook); }
void condev_set_kbhit_hook(bool (*hook)()) { kbhit_hook.Set(hook); }

}  // namespace zor
