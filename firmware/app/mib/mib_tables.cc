#include "app/mib/mib_tables.h"

#include <algorithm>

#include "app/fans/zor_fan_controller.h"
#include "app/mib/columns.h"
#include "app/mib/faults.h"
#include "app/mib/variables.h"
#include "board/fpga/timing_planes.h"
#include "router/model/card_positions.h"
#include "router/router_types.h"

namespace zor {
namespace {

constexpr MibOid kSystem = {1, 3, 6, 1, 2, 1, 1};
constexpr MibOid kSoftware(kProductsOid, {24, 2});
constexpr MibOid kBoard(kProductsOid, {24, 3});
constexpr MibOid kStatus(kControllerOid, {3});
constexpr MibOid kCards(kStatus, {10, 1});
constexpr MibOid kFans(kStatus, {11, 1});
constexpr MibOid kPlanes(kStatus, {12, 1});
constexpr MibOid kCrosspoints(kStatus, {13, 1});
constexpr MibOid kFaults(kControllerOid, {4, 1, 1});

constexpr BerTag kInteger = BerTag::kInteger;
constexpr BerTag kString = BerTag::kOctetString;
constexpr bool kWritable = true;

constexpr snmp_mib_object_t snmp_mib_objects[] = {
    {{kSystem, {1}}, kString, kSysDescr},
    {{kSystem, {2}}, BerTag::kObjectIdentifier, kSelectSysObjectId},
    {{kSystem, {3}}, BerTag::kTimeTicks, kSelectSysUpTime},
    {{kSystem, {4}}, kString, kSysContact, kWritable},
    {{kSystem, {5}}, kString, kSysName, kWritable},
    {{kSystem, {6}}, kString, kSysLocation, kWritable},

    {{kSoftware, {1}}, kString, kProductName},
    {{kSoftware, {2}}, kString, kSoftwareDate},
    {{kSoftware, {3}}, kInteger, kSoftwareMajor},
    {{kSoftware, {4}}, kInteger, kSoftwareMinor},
    {{kSoftware, {5}}, kInteger, kSoftwarePatch},
    {{kSoftware, {6}}, kString, kSoftwareTag},

    {{kBoard, {1}}, kString, kBoardMac},
    {{kBoard, {2}}, kString, kBoardSerial},
    {{kBoard, {3}}, kString, kBoardName},
    {{kBoard, {4}}, kString, kBoardRevision},
    {{kBoard, {5}}, kInteger, kBoardBuild},

    {{kStatus, {1}}, kString, kFcDesc, kWritable},
    {{kStatus, {2}}, kInteger, kConfigured},
    {{kStatus, {3}}, kInteger, kVordaActv},
    {{kStatus, {4}}, kInteger, kPriDnActv},
    {{kStatus, {5}}, kInteger, kSecDnActv},
    {{kStatus, {6}}, kInteger, kVordaErr},
    {{kStatus, {7}}, kInteger, kPriDnErr},
    {{kStatus, {8}}, kInteger, kSecDnErr},
    {{kStatus, {9}}, kInteger, kBrmlErr},

    {{kCards, {1}}, kInteger, kSelectRowIndex},
    {{kCards, {2}}, kInteger, kCardType},
    {{kCards, {3}}, kString, kCardIpAddr},
    {{kCards, {4}}, kInteger, kCardSts},
    {{kCards, {5}}, kInteger, kCardDepCnt},
    {{kCards, {6}}, kString, kCardProdStr},

    {{kFans, {1}}, kInteger, kSelectRowIndex},
    {{kFans, {2}}, kInteger, kFanSts},
    {{kFans, {3}}, kInteger, kFanTemp},
    {{kFans, {4}}, kInteger, kFanSpeed},
    {{kFans, {5}}, kInteger, kFanSpeedAux},

    {{kPlanes, {1}}, kInteger, kSelectRowIndex},
    {{kPlanes, {2}}, kInteger, kTpRef},
    {{kPlanes, {3}}, kInteger, kTpSwPt},
    {{kPlanes, {4}}, kInteger, kTpOff},
    {{kPlanes, {5}}, kInteger, kTpManOff},
    {{kPlanes, {6}}, kInteger, kTpStatus},

    {{kCrosspoints, {1}}, kInteger, kSelectRowIndex},
    {{kCrosspoints, {2}}, kInteger, kXptInUse, kWritable},
    {{kCrosspoints, {3}}, kInteger, kRedXptCtl, kWritable},

    {{kFaults, {1}}, kInteger, kSelectRowIndex},
    {{kFaults, {2}}, kInteger, kFltTx, kWritable},
    {{kFaults, {3}}, kInteger, kFltPres},
};

static_assert(std::ranges::is_sorted(snmp_mib_objects, std::ranges::lexicographical_compare,
                                     [](const snmp_mib_object_t& object) {
                                       return object.oid.view();
                                     }));

// The objects under `parent`, which are scalars or the columns of a table with rows from 1.
consteval snmp_mib_group_t Group(const MibOid& parent, uint32_t rows = 0,
                                 bool (*row_exists)(const SnmpInstance&) = nullptr) {
  size_t first = 0;
  while (!std::ranges::equal(snmp_mib_objects[first].oid.view(), MibOid(parent, {1}).view())) {
    ++first;
  }
  return {parent,
          first,
          {SnmpIndexRange{.minimum = std::min(rows, 1u), .maximum = rows}},
          1,
          row_exists};
}

constexpr uint32_t kControllersPerFrame = 2;

constexpr snmp_mib_group_t snmp_mib_groups[] = {
    Group(kSystem),
    Group(kSoftware),
    Group(kBoard),
    Group(kStatus),
    Group(kCards, kCardPositions + kControllersPerFrame),
    Group(kFans, kFanCount),
    Group(kPlanes, kTimingPlanes),
    Group(kCrosspoints, kSignalsPerFrame,
          [](const SnmpInstance& row) { return HasRedundancyMode(row.front()); }),
    Group(kFaults, kFaultCount),
};

}  // namespace

SnmpMib ProductMib() { return {snmp_mib_groups, snmp_mib_objects}; }

size_t snmpMibGroupCount() { return std::size(snmp_mib_groups); }

size_t snmpMibRowCount() { return std::size(snmp_mib_objects); }

}  // namespace zor
