// The product's SNMP variables, and the callback through which the agent reaches them.
#pragma once

#include "services/snmp/mib.h"

namespace zor {

// The selectors of the MIB's objects.
enum MibSelector : int {
  // Scalars, which are filled at start-up.
  kSysDescr,
  kSysContact,
  kSysName,
  kSysLocation,
  kProductName,
  kSoftwareDate,
  kSoftwareMajor,
  kSoftwareMinor,
  kSoftwarePatch,
  kSoftwareTag,
  kBoardMac,
  kBoardSerial,
  kBoardName,
  kBoardRevision,
  kBoardBuild,

  // Columns, which are computed.
  kFcDesc,
  kConfigured,
  kVordaActv,
  kPriDnActv,
  kSecDnActv,
  kVordaErr,
  kPriDnErr,
  kSecDnErr,
  kBrmlErr,
  kCardType,
  kCardIpAddr,
  kCardSts,
  kCardDepCnt,
  kCardProdStr,
  kFanSts,
  kFanTemp,
  kFanSpeed,
  kFanSpeedAux,
  kTpRef,
  kTpSwPt,
  kTpOff,
  kTpManOff,
  kTpStatus,
  kXptInUse,
  kRedXptCtl,
  kFltTx,
  kFltPres,

  kMibVariableCount,
  kFirstColumn = kFcDesc,
};

// Fills the scalars and loads the faults' transmit flags. Needs the flash and the NV store.
void snmp_hw_vars_init();

SnmpResult hardware_func(SnmpValue& value, SnmpAction action, int selector,
                         const SnmpInstance& instance);

}  // namespace zor
