#include "app/mib/faults.h"

#include <array>
#include <utility>

#include "app/alarms/alarms.h"
#include "app/mib/mib_tables.h"
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "router/control/control_state.h"
#include "router/fault_hooks.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr uint32_t kFaultCategory = 1;
constexpr uint32_t kCodeOfRowZero = 998;
constexpr MibOid kTrapEnterprise(kControllerOid, {5, 1});

constexpr uint32_t kInControlRow = 1;
constexpr uint32_t kSpareRow2 = 2;
constexpr uint32_t kSpareRow3 = 3;
constexpr uint32_t kRedundantXptRow = 106;
constexpr uint32_t kNotInControlRow = 139;

// The rows of one fault of several like things.
struct FaultRows {
  uint32_t first_row;
  int first_number;
  int last_number;
};
// The last two card rows are also the first two fans'. Managers know them so.
constexpr FaultRows kCardMissingRows{4, 1, 74};
constexpr FaultRows kFanMissingRows{76, 1, 10};
constexpr FaultRows kFanSpeedRows{86, 1, 10};
constexpr FaultRows kFanTemperatureRows{96, 1, 10};
constexpr FaultRows kInputCardRows{107, 0, 31};

// A 32-bit word for each row; 1 sends.
using TransmitRecord = std::array<uint8_t, kFaultCount * sizeof(uint32_t)>;

std::array<bool, kFaultCount> transmit_flags;
std::array<bool, kFaultCount> present_flags;

bool IsRow(uint32_t index) { return index >= 1 && index <= kFaultCount; }

void Report(uint32_t row, bool raised) {
  snmp_send_trap({kFaultCategory, row, kCodeOfRowZero + 2 * row + (raised ? 0 : 1)});
}

void Report(const FaultRows& rows, int number, bool raised) {
  if (number < rows.first_number || number > rows.last_number) return;
  Report(rows.first_row + (number - rows.first_number), raised);
}

void ReportFan(const FaultRows& rows, int fan, bool ok) {
  if (IsInControl()) Report(rows, fan, !ok);
}

}  // namespace

void ConnectFaultSenders() {
  snmp_fault_hook.Set(snmp_internal_send_trap);
  control_reported_hook.Set(snmpSetControlFault);
  router_faults.card_presence.Set(snmpSetCardFault);
  router_faults.input_card_fault.Set(snmpSetInputCardFault);
  router_faults.redundant_xpt_fault.Set(snmpSetRedundantXptFault);
  router_faults.redundant_xpt_alarm.Set(
      [](bool active) { alarm_set_active(kAlarmRedundantXpt, active); });
}

void snmpSetControlFault(bool taking) {
  Report(kInControlRow, taking);
  Report(kNotInControlRow, !taking);
}

void snmpSetFault2(bool raised) { Report(kSpareRow2, raised); }
void snmpSetFault3(bool raised) { Report(kSpareRow3, raised); }
void snmpSetCardFault(int slot, bool present) { Report(kCardMissingRows, slot, !present); }
void snmpSetFanPresenceFault(int fan, bool ok) { ReportFan(kFanMissingRows, fan, ok); }
void snmpSetFanSpeedFault(int fan, bool ok) { ReportFan(kFanSpeedRows, fan, ok); }
void snmpSetFanTempFault(int fan, bool ok) { ReportFan(kFanTemperatureRows, fan, ok); }
void snmpSetRedundantXptFault(bool in_use) { Report(kRedundantXptRow, in_use); }
void snmpSetInputCardFault(int card, bool raised) { Report(kInputCardRows, card, raised); }

int snmp_internal_send_trap(const SnmpFaultMessage& message) {
  if (message.category != kFaultCategory) {
    printf("*** %s: error, invalid fault cat %d\n", __func__, static_cast<int>(message.category));
    return 0;
  }
  snmp_flt_present_set(message.index, message.code % 2 == 0);
  if (snmp_flt_tx_enabled(message.index)) {
    snmp_send_enterprise_trap(GenericTrap::kEnterpriseSpecific, static_cast<int32_t>(message.code),
                              kTrapEnterprise.view());
  }
  return 0;
}

void snmp_flt_tx_load() {
  TransmitRecord record{};
  const bool stored = nvReadSize(record, kNvFaultTransmitFlags) == int{record.size()};
  ByteReader words(record);
  for (bool& flag : transmit_flags) flag = !stored || words.Be32() == 1;
}

bool snmp_flt_tx_enabled(uint32_t index) { return IsRow(index) && transmit_flags[index - 1]; }

bool snmp_flt_tx_store(uint32_t index, bool enabled) {
  if (!IsRow(index)) return false;
  const bool before = std::exchange(transmit_flags[index - 1], enabled);
  TransmitRecord record;
  ByteWriter words(record);
  for (const bool flag : transmit_flags) words.Be32(flag);
  if (nvWrite(record, kNvFaultTransmitFlags) == 0) return true;
  transmit_flags[index - 1] = before;
  return false;
}

void snmp_flt_present_set(uint32_t index, bool present) {
  if (IsRow(index)) present_flags[index - 1] = present;
}

bool snmp_flt_present_get(uint32_t index) { return IsRow(index) && present_flags[index - 1]; }

}  // namespace zor
