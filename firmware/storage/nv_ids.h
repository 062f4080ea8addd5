// The id of every record in the NV store. Ids are stored in flash: never renumber or reuse one.
// A record's layout belongs to its owner, who serialises it field by field.
#pragma once

#include <cstdint>

namespace zor {

using NvId = uint16_t;

inline constexpr NvId kNvInvalidId = 0;
// Id 1 is retired: boards in the field may still hold old network settings under it.
inline constexpr NvId kNvSnmpSettings = 2;
inline constexpr NvId kNvSerialPort1 = 17;  // 17 to 20: line settings of S1 to S4
inline constexpr NvId kNvPeerAddress = 23;
inline constexpr NvId kNvAutoFailover = 26;
inline constexpr NvId kNvLogFlags = 28;
inline constexpr NvId kNvSyslogPort = 29;
inline constexpr NvId kNvSyslogServer = 30;
inline constexpr NvId kNvLogFileName = 31;
inline constexpr NvId kNvFanMode = 32;
inline constexpr NvId kNvFanFixedSpeed = 33;
inline constexpr NvId kNvFanTolerance = 34;
inline constexpr NvId kNvAlarmEnables = 35;
inline constexpr NvId PRESET_XPT_FAN_MODE = 36;
inline constexpr NvId PRESET_XPT_FAN_SPEED = 37;
inline constexpr NvId PRESET_XPT_TARGET_TEMP = 38;
inline constexpr NvId PRESET_MULTICAST_IP = 39;
inline constexpr NvId kNvSnmpCommunities = 769;
inline constexpr NvId kNvFtpAccount = 770;
inline constexpr NvId kNvSnmpTrapCommunity = 771;
inline constexpr NvId kNvFrameName = 784;
inline constexpr NvId kNvFaultTransmitFlags = 800;
inline constexpr NvId kNvNetworkPreset0 = 6000;  // 6000 + n: preset of network port n
inline constexpr NvId kNvRouteSlot0 = 6300;      // 6300 + n: route slot n, 0 to 29

// Records that hold a password or a community. The cache dump hides their data.
inline constexpr NvId kNvSecretIds[] = {kNvSnmpCommunities, kNvFtpAccount, kNvSnmpTrapCommunity};

}  // namespace zor
