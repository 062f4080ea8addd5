#include "app/mib/variables.h"

#include <array>

#include "app/mib/columns.h"
#include "app/mib/faults.h"
#include "app/mib/var_proxy.h"
#include "base/numbers.h"
#include "base/version.h"
#include "board/flash/flash.h"
#include "kernel/boot_environment.h"
#include "kernel/console.h"
#include "net/address.h"
#include "storage/boot_flash.h"

namespace zor {
namespace {

constexpr std::string_view kProduct = "ZOR-FC";
constexpr std::string_view kSupportContact = "helpme@zor.example";
constexpr Range kNumberBounds = {1, 10000};

// Whether a manager may write one is for the object table to say.
VarProxyStrRW description, contact, name, location, product, date, tag;
VarProxyIntRW major_version, minor_version, patch_version, board_build;
VarProxyStrRW mac, serial_number, board_name, board_revision;

// In the order of MibSelector.
constexpr std::array<VarProxy*, kFirstColumn> kScalars = {
    &description, &contact,       &name,          &location,       &product,
    &date,        &major_version, &minor_version, &patch_version,  &tag,
    &mac,         &serial_number, &board_name,    &board_revision, &board_build,
};

VarProxy& varTable(int selector) {
  return selector < kFirstColumn ? *kScalars[selector] : MibColumn(MibSelector(selector));
}

// The factory leaves it in the header of the flash's image directory.
MacAddress ReadBoardMac() {
  constexpr uint32_t kOffsetInHeader = 62;
  MacAddress address{};
  const RawFlashRegion flash;
  if (flash >= 0 && flash_comp_offset() >= 0) {
    bf_seek(flash, flash_comp_offset() + kOffsetInHeader);
    bf_read(flash, address);
  }
  return address;
}

std::string_view BootVariable(const char* variable) {
  const char* value = bootenv_get(variable);
  return value != nullptr ? value : "unknown";
}

}  // namespace

void snmp_hw_vars_init() {
  description.Init(kProduct);
  contact.Init(kSupportContact);
  name.Init(kProduct);
  location.Init("Unknown");

  product.Init(kProduct);
  date.Init(kBuildDate);
  major_version.Init(kVersionMajor, kNumberBounds);
  minor_version.Init(kVersionMinor, kNumberBounds);
  patch_version.Init(0, kNumberBounds);
  tag.Init(kBuildTag);

  mac.Init(AsText(ReadBoardMac()));
  serial_number.Init(BootVariable("SN"));
  board_name.Init(BootVariable("BRD"));
  board_revision.Init(BootVariable("BRDREV"));
  board_build.Init(LeadingSigned(BootVariable("BRDBLD")), kNumberBounds);

  snmp_flt_tx_load();
}

SnmpResult hardware_func(SnmpValue& value, SnmpAction action, int selector,
                         const SnmpInstance& instance) {
  if (selector < 0 || selector >= kMibVariableCount) {
    printf("hardware_func index err: Index in therequest %d , varTableSize %d\n", selector,
           kMibVariableCount);
    return SnmpResult::kNoSuchName;
  }
  VarProxy& variable = varTable(selector);
  switch (action) {
    case SnmpAction::kGet:
      return variable.Get(value, instance);
    case SnmpAction::kTest:
      return variable.TestAndStore(value, instance);
    case SnmpAction::kCommit:
    case SnmpAction::kSet: {
      const SnmpResult result = action == SnmpAction::kSet ? variable.Set(value, instance)
                                                           : variable.Commit(value, instance);
      if (result == SnmpResult::kOk) variable.Echo(value);
      return result;
    }
    case SnmpAction::kUndo:
      variable.Undo();
      return SnmpResult::kOk;
  }
  printf("error: unknown action %d\n", ToUnderlying(action));
  return SnmpResult::kNoSuchName;
}

}  // namespace zor
