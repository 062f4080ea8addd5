#include "board/cpm/command.h"

#include "arch/cpu.h"
#include "board/address_map.h"
#include "kernel/mutex.h"

namespace zor {
namespace {

constexpr BusAddress kCpcr = kImmr + 0x119c0;
constexpr uint32_t kBusy = 0x10000;

kthread_mutex_t command_mutex;

void WaitUntilFree() {
  while (bus_read32(kCpcr) & kBusy) cpu_relax();
}

}  // namespace

void cpm_command_init() { WaitUntilFree(); }

int cpm_command(uint32_t command) {
  MutexLock lock(command_mutex);
  cpm_command_unlocked(command);
  return 0;
}

void cpm_command_unlocked(uint32_t command) {
  bus_write32(kCpcr, command);
  WaitUntilFree();
}

}  // namespace zor
