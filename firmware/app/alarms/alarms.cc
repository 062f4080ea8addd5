/*
 * Tracks which alarms are active and which are enabled, and shows them on two outputs driven
 * through FPGA registers. A change to either set recomputes the first output's mode from the
 * alarms that are in both; the second takes its mode from alarm_set_output alone. alarm_tick makes
 * the outputs blink and follow whether this controller is in control. Until alarm_init has run,
 * changes are refused and ticks do nothing.
 */
#include "app/alarms/alarms.h"

#include <algorithm>
#include <array>

#include "base/assert.h"
#include "base/byte_order.h"
#include "board/fpga/registers.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/mutex.h"
#include "kernel/priority_floor.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

struct AlarmKind {
  const char* name;
  AlarmOutputMode shown_as;
};

constexpr AlarmKind kAlarms[ALARM_MAX] = {
    {"Frame Over Temp ", AlarmOutputMode::kOn}, {"Card Over Temp ", AlarmOutputMode::kOn},
    {"Fan missing", AlarmOutputMode::kOn},      {"Redundant XPT used", AlarmOutputMode::kBlink},
    {"Hardware failure", AlarmOutputMode::kOn},
};

// One output. closed_ mirrors the last value written, so Drive touches the register only on a
// change; Open writes regardless, to make the two agree at the start.
class AlarmOutput {
 public:
  explicit constexpr AlarmOutput(FpgaRegister reg) : register_(reg) {}

  void Open() { Write(false); }

  void SetMode(AlarmOutputMode mode) {
    mode_ = mode;
    // Blinking starts with the closed half, so a new alarm shows at once and not a tick later.
    phase_ = true;
    Drive();
  }

  void Tick() {
    if (mode_ == AlarmOutputMode::kBlink) phase_ = !phase_;
    // Needed for steady modes too, since control can pass to or from this controller between
    // ticks.
    Drive();
  }

 private:
  void Drive() {
    const bool closed = mode_ != AlarmOutputMode::kOff && phase_ && IsInControl();
    if (closed != closed_) Write(closed);
  }

  void Write(bool closed) {
    FpgaWrite(register_, closed);
    closed_ = closed;
  }

  FpgaRegister register_;
  AlarmOutputMode mode_ = AlarmOutputMode::kOff;
  bool phase_ = true;
  bool closed_ = false;
};

using AlarmSet = uint32_t;  // Bit n stands for alarm n.
using EnablesRecord = std::array<uint8_t, sizeof(AlarmSet)>;
constexpr AlarmSet kAllAlarms = (1 << ALARM_MAX) - 1;

// The card link raises an alarm too, so the lock is held at its priority.
kthread_mutex_t mutex;
bool initialised = false;
AlarmSet active = 0;
AlarmSet enabled = 0;
std::array outputs = {AlarmOutput(FPGA_ALARM_OUT), AlarmOutput(FPGA_ALARM_OUT1)};

bool Holds(AlarmSet set, uint32_t alarm) { return set >> alarm & 1; }

// std::max relies on the enumerators of AlarmOutputMode rising in urgency.
AlarmOutputMode MostUrgentMode() {
  AlarmOutputMode mode = AlarmOutputMode::kOff;
  for (uint32_t alarm = 0; alarm < ALARM_MAX; ++alarm) {
    if (Holds(active & enabled, alarm)) mode = std::max(mode, kAlarms[alarm].shown_as);
  }
  return mode;
}

// False means an unknown alarm or a call before alarm_init. Setting a bit to what it already is
// succeeds, and leaves a running blink undisturbed.
bool Change(AlarmSet& set, uint32_t alarm, bool on) {
  if (alarm >= ALARM_MAX || !initialised) return false;
  const UrgentMutexLock lock(mutex);
  if (Holds(set, alarm) != on) {
    set ^= 1 << alarm;
    outputs[0].SetMode(MostUrgentMode());
  }
  return true;
}

void alarm_outputs_tick() {
  for (AlarmOutput& output : outputs) output.Tick();
}

}  // namespace

void alarm_init() {
  for (AlarmOutput& output : outputs) output.Open();
  // Bytes that the read leaves unfilled stay zero, which means disabled.
  EnablesRecord record{};
  nvRead(record, kNvAlarmEnables);
  enabled = LoadBe32(record.data()) & kAllAlarms;
  initialised = true;
}

void alarm_activate(tAlarms alarm) {
  ZOR_ASSERT(alarm < ALARM_MAX);
  Change(active, alarm, true);
}

void alarm_clear(tAlarms alarm) {
  ZOR_ASSERT(alarm < ALARM_MAX);
  Change(active, alarm, false);
}

bool alarm_enable(uint32_t alarm) { return Change(enabled, alarm, true); }

bool alarm_disable(uint32_t alarm) { return Change(enabled, alarm, false); }

// Enabling and disabling change memory only; this is what stores them for the next alarm_init.
bool alarm_save_enables() {
  EnablesRecord record;
  StoreBe32(record.data(), enabled);
  if (nvWrite(record, kNvAlarmEnables) >= 0) return true;
  puts("Error in saving alarm enable settings");
  return false;
}

void alarm_show() {
  puts("Alarm Status:");
  for (int alarm = 0; alarm < int{ALARM_MAX}; ++alarm) {
    // Numbers are shown from 1, but alarm_enable and alarm_disable count from 0.
    printf("%d: %-20.20s = %s [%s]\n", alarm + 1, kAlarms[alarm].name,
           Holds(active, alarm) ? "Active" : "In-active",
           Holds(enabled, alarm) ? "Enabled" : "Disabled");
  }
  puts("");
}

void alarm_tick() {
  if (!initialised) return;
  const UrgentMutexLock lock(mutex);
  alarm_outputs_tick();
}

// On output 0 the mode lasts only until an alarm or its enabling next changes.
void alarm_set_output(uint32_t output, AlarmOutputMode mode) {
  if (output >= outputs.size()) return;
  const UrgentMutexLock lock(mutex);
  outputs[output].SetMode(mode);
}

}  // namespace zor
