#include "services/snmp/message.h"

#include <array>

#include "base/numbers.h"

namespace zor {
namespace {

bool IsRequestOrResponse(BerTag type) {
  return type >= BerTag::kGetRequest && type <= BerTag::kSetRequest;
}

// Returns false for a string that is too long, which leaves the reader in order.
bool ReadValue(BerReader& in, snmp_varbind_t& binding) {
  binding.type = in.PeekTag();
  switch (binding.type) {
    case BerTag::kInteger:
      binding.value.SetInteger(in.Integer());
      break;
    case BerTag::kTimeTicks:
      binding.value.SetUnsigned(in.Unsigned(binding.type));
      break;
    case BerTag::kNull:
      in.Null();
      break;
    case BerTag::kOctetString: {
      const ByteSpan contents = in.Contents(binding.type);
      binding.value.SetBytes(contents);
      return contents.size() <= SnmpValue::kCapacity;
    }
    default:
      in.Fail();
  }
  return true;
}

bool ReadBindings(BerReader list, snmp_pdu_t& pdu) {
  bool fits = true;
  while (fits && !list.empty()) {
    fits = !pdu.bindings.full();
    if (!fits) break;
    pdu.bindings.resize(pdu.bindings.size() + 1);
    BerReader binding(list.Contents(BerTag::kSequence));
    binding.ObjectIdentifier(pdu.bindings.back().name);
    fits = ReadValue(binding, pdu.bindings.back());
    binding.ExpectEnd();
    if (!binding.ok()) return false;
  }
  if (!fits) {
    pdu.error_status = SnmpError::kTooBig;
    pdu.error_index = 0;
  }
  return true;
}

bool ReadPdu(BerReader in, snmp_pdu_t& pdu) {
  pdu.request_id = in.Integer();
  pdu.error_status = SnmpError{in.Integer()};
  pdu.error_index = in.Integer();
  const BerReader list(in.Contents(BerTag::kSequence));
  in.ExpectEnd();
  return in.ok() && ReadBindings(list, pdu);
}

void WriteValue(BerWriter& out, BerTag type, const SnmpValue& value) {
  switch (type) {
    case BerTag::kInteger:
      return out.Integer(value.AsInteger());
    case BerTag::kOctetString:
    case BerTag::kIpAddress:
      return out.String(type, value.bytes());
    case BerTag::kObjectIdentifier:
      return out.ObjectIdentifier(value.words());
    case BerTag::kCounter:
    case BerTag::kGauge:
    case BerTag::kTimeTicks:
    case BerTag::kUnsigned:
      return out.Unsigned(type, value.AsUnsigned());
    case BerTag::kNull:
    case BerTag::kNoSuchObject:
    case BerTag::kNoSuchInstance:
    case BerTag::kEndOfMibView:
      return out.Null(type);
    default:
      return out.Fail();
  }
}

void WriteBindings(BerWriter& out, std::span<const snmp_varbind_t> bindings) {
  const size_t list = out.Open(BerTag::kSequence);
  for (const snmp_varbind_t& binding : bindings) {
    const size_t pair = out.Open(BerTag::kSequence);
    out.ObjectIdentifier(binding.name);
    WriteValue(out, binding.type, binding.value);
    out.Close(pair);
  }
  out.Close(list);
}

void WriteTrapFields(BerWriter& out, const snmp_pdu_t& pdu) {
  std::array<uint8_t, sizeof(uint32_t)> address;
  StoreBe32(address.data(), pdu.agent_address.s_addr);
  out.ObjectIdentifier(pdu.enterprise);
  out.String(BerTag::kIpAddress, address);
  out.Integer(ToUnderlying(pdu.generic_trap));
  out.Integer(pdu.specific_trap);
  out.Unsigned(BerTag::kTimeTicks, pdu.time_stamp);
}

void WriteRequestFields(BerWriter& out, const snmp_pdu_t& pdu) {
  constexpr int32_t kUnset = -1;
  out.Integer(pdu.request_id);
  for (const int32_t field : {ToUnderlying(pdu.error_status), pdu.error_index}) {
    out.Integer(field == kUnset ? 0 : field);
  }
}

}  // namespace

// A message is one sequence, and the datagram holds nothing after it.
SnmpDecodeResult snmp_decode(ByteSpan datagram, snmp_pdu_t& pdu) {
  pdu.bindings.clear();
  BerReader whole(datagram);
  BerReader message(whole.Contents(BerTag::kSequence));
  pdu.version = message.Integer();
  if (pdu.version != kSnmpVersion1) return SnmpDecodeResult::kWrongVersion;
  pdu.community = AsText(message.String(SnmpCommunity::capacity()));
  const BerElement body = message.Element();
  pdu.type = body.tag;
  message.ExpectEnd();
  whole.ExpectEnd();
  const bool sound = whole.ok() && message.ok() &&
                     (!IsRequestOrResponse(pdu.type) || ReadPdu(BerReader(body.contents), pdu));
  return sound ? SnmpDecodeResult::kOk : SnmpDecodeResult::kMalformed;
}

int snmp_encode(const snmp_pdu_t& pdu, MutableByteSpan buffer) {
  const bool trap = pdu.type == BerTag::kTrap;
  if (trap && pdu.version != kSnmpVersion1) return kSnmpBadTrapVersion;
  if (!trap && !IsRequestOrResponse(pdu.type)) return kSnmpBadPduType;

  BerWriter out(buffer);
  const size_t message = out.Open(BerTag::kSequence);
  if (!out.ok()) return kSnmpNoRoomForHeader;
  out.Integer(pdu.version);
  if (!out.ok()) return kSnmpNoRoomForVersion;
  out.String(BerTag::kOctetString, AsBytes(pdu.community));
  if (!out.ok()) return kSnmpNoRoomForCommunity;

  const size_t body = out.Open(pdu.type);
  if (trap) {
    WriteTrapFields(out, pdu);
  } else {
    WriteRequestFields(out, pdu);
  }
  WriteBindings(out, pdu.bindings);
  out.Close(body);
  out.Close(message);
  return out.ok() ? static_cast<int>(out.written().size()) : kSnmpBadPduContents;
}

}  // namespace zor
