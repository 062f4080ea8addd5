#include "board/front_panel/buzzer.h"

#include <cstdint>

#include "board/fpga/registers.h"
#include "kernel/mutex.h"
#include "kernel/time.h"

namespace zor {
namespace {

enum class Mode : uint8_t { kOff, kOn, kTimed };

kthread_mutex_t lock;
Mode mode;
uint64_t last_msec;  // of a timed sound

void Change(Mode new_mode, std::chrono::milliseconds time = {}) {
  MutexLock guard(lock);
  mode = new_mode;
  last_msec = tb_msec64() + time.count();
}

bool Sounding() {
  MutexLock guard(lock);
  if (mode == Mode::kTimed && tb_msec64() > last_msec) mode = Mode::kOff;
  return mode != Mode::kOff;
}

}  // namespace

void buzzerInit() {
  mode = Mode::kOff;
  kthread_mutex_init(lock);
}

void buzzerOn() { Change(Mode::kOn); }
void buzzerOff() { Change(Mode::kOff); }
void buzzerOnFor(std::chrono::milliseconds time) { Change(Mode::kTimed, time); }

void buzzerUpdate() { FpgaWrite(FPGA_BUZZER, Sounding()); }

}  // namespace zor
