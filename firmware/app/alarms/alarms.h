// The frame's alarm contact. It is closed while an enabled alarm is active, or blinks if the only
// such alarm is a warning. Only the controller in control closes its contacts.
#pragma once

#include <cstdint>

namespace zor {

// The numbers are bits of an NV record.
enum tAlarms : uint32_t {
  kAlarmFrameOverTemp = 0,
  kAlarmCardOverTemp = 1,
  kAlarmFanMissing = 2,
  kAlarmRedundantXpt = 3,
  kAlarmHardwareFailure = 4,
  ALARM_MAX = 5,
};

enum class AlarmOutputMode : uint8_t { kOff, kBlink, kOn };

// Opens both contacts and loads the enables; without a record all are off. Needs the FPGA and NV.
void alarm_init();

// For whoever watches a condition, from any thread. All are ignored before alarm_init.
void alarm_activate(tAlarms alarm);
void alarm_clear(tAlarms alarm);
inline void alarm_set_active(tAlarms alarm, bool active) {
  active ? alarm_activate(alarm) : alarm_clear(alarm);
}

// Take effect at once, but are not stored. Return false for an unknown alarm or before alarm_init.
bool alarm_enable(uint32_t alarm);
bool alarm_disable(uint32_t alarm);
// Stores the enables. Returns false, having said so on the console, if that fails.
bool alarm_save_enables();

// Lists the alarms on the console, numbered from 1.
void alarm_show();

// Blinks, and follows a change of control. Call once a second.
void alarm_tick();

// Drives contact 0 or 1 directly. The next change of an alarm takes contact 0 back.
void alarm_set_output(uint32_t output, AlarmOutputMode mode);

}  // namespace zor
