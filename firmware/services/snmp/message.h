// SNMPv1 messages (RFC 1157), and their translation from and to bytes.
#pragma once

#include <cstdint>

#include "base/fixed_string.h"
#include "net/address.h"
#include "services/snmp/ber.h"
#include "services/snmp/value.h"

namespace zor {

inline constexpr int32_t kSnmpVersion1 = 0;
inline constexpr size_t kSnmpMessageSize = 1024;
inline constexpr size_t kSnmpMaxBindings = 16;

using SnmpCommunity = FixedString<15>;

enum class SnmpError : int32_t {
  kNone = 0,
  kTooBig = 1,
  kNoSuchName = 2,
  kBadValue = 3,
  kGenErr = 5,
};

enum class GenericTrap : int32_t { kColdStart = 0, kEnterpriseSpecific = 6 };

struct snmp_varbind_t {
  Oid name;
  BerTag type{};
  SnmpValue value;
};

// About 13 KB: keep it off the stack.
struct snmp_pdu_t {
  int32_t version = kSnmpVersion1;
  SnmpCommunity community;
  BerTag type{};

  // Of all but traps. The index counts the bindings from 1.
  int32_t request_id = 0;
  SnmpError error_status = SnmpError::kNone;
  int32_t error_index = 0;

  // Of traps.
  Oid enterprise;
  in_addr agent_address;
  GenericTrap generic_trap{};
  int32_t specific_trap = 0;
  uint32_t time_stamp = 0;

  FixedVector<snmp_varbind_t, kSnmpMaxBindings> bindings;
};

enum class SnmpDecodeResult { kOk = 0, kMalformed = -1, kWrongVersion = 1 };

// Reads a message of any PDU type; of a trap, or of one that is unknown, only up to the type.
// Values may be INTEGER, OCTET STRING, NULL or TimeTicks. At a binding too many or a string too
// long it stops and sets the error status to kTooBig. The community is left to the caller.
SnmpDecodeResult snmp_decode(ByteSpan datagram, snmp_pdu_t& pdu);

// What snmp_encode could not write.
enum SnmpEncodeError : int {
  kSnmpBadTrapVersion = -2,
  kSnmpBadPduType = -3,
  kSnmpNoRoomForHeader = -4,
  kSnmpNoRoomForVersion = -5,
  kSnmpNoRoomForCommunity = -6,
  kSnmpBadPduContents = -7,
};

// Returns the length of the message, or an SnmpEncodeError.
int snmp_encode(const snmp_pdu_t& pdu, MutableByteSpan buffer);

}  // namespace zor
