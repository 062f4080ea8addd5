/*
 * Encodes SNMPv1 requests as BER bytes, decodes responses and traps, and exchanges them with the
 * agent over UDP. Encoding works from the inside out, since an element's length precedes its
 * contents: Element wraps strings that are already encoded. Decoding works from the outside in:
 * each Take call cuts one element off the front of a view, so the order of the calls has to follow
 * the order of the fields. The views point into the datagram, which must outlive them. Get, Set
 * and Walk all go through Exchange.
 */
#include "tests/support/snmp_manager.h"

#include <sstream>

namespace zor::test {
namespace {

enum Tag : uint8_t { kInteger = 2, kString = 4, kNull = 5, kOid = 6, kSequence = 0x30 };
constexpr uint8_t kTimeTicks = 0x43;
constexpr int kRequestId = 0x1234;

// Sizes from 0x80 up take the long form, 0x82 and two length bytes: 300 becomes 82 01 2C. Contents
// must stay below 65536 bytes, as there is no longer form.
std::string Element(uint8_t tag, std::string_view contents) {
  std::string element(1, tag);
  if (contents.size() >= 0x80) element += {'\x82', static_cast<char>(contents.size() >> 8)};
  return element + static_cast<char>(contents.size()) + std::string(contents);
}

// Gives the shortest two's complement form that keeps the sign. 300 becomes 01 2C; 128 becomes 00
// 80, because 80 alone would read as -128.
std::string Integer(int64_t value) {
  std::string bytes(1, value);
  while (value < -128 || value > 127) bytes.insert(0, 1, value >>= 8);
  return Element(kInteger, bytes);
}

std::string Name(const std::string& text) {
  std::vector<uint32_t> numbers;
  std::istringstream fields(text);
  for (std::string field; std::getline(fields, field, '.');) numbers.push_back(std::stoul(field));
  // BER packs the first two numbers into one, so "1.3" becomes 43. A name with a single number
  // throws here.
  numbers.at(1) += 40 * numbers[0];
  std::string bytes;
  // Base 128, highest group first, with the top bit set on all groups but the last: 311 becomes 82
  // 37.
  for (size_t i = 1; i < numbers.size(); ++i) {
    std::string groups(1, numbers[i] & 0x7f);
    while (numbers[i] >>= 7) groups.insert(0, 1, numbers[i] | 0x80);
    bytes += groups;
  }
  return Element(kOid, bytes);
}

std::string Value(const SnmpData& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) return Integer(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return Element(kString, *text);
  return Element(kNull, "");
}

// Removes an element from `bytes` and returns its contents.
std::string_view Take(std::string_view& bytes) {
  size_t length = static_cast<uint8_t>(bytes.at(1));
  // In the long form the low bits of the first length byte say how many length bytes follow: 0x82
  // makes a header of 4.
  const size_t header = 2 + (length < 0x80 ? 0 : length - 0x80);
  if (header > 2) length = 0;
  for (size_t i = 2; i < header; ++i) length = length << 8 | static_cast<uint8_t>(bytes.at(i));
  const std::string_view contents = bytes.substr(header, length);
  // Also catches contents that are cut short: the substr above merely clamps, while this one
  // throws when it starts past the end.
  bytes = bytes.substr(header + length);
  return contents;
}

int64_t TakeNumber(std::string_view& bytes) {
  const std::string_view contents = Take(bytes);
  // The signed first byte carries the sign: FF 38 gives -1 * 256 + 56 = -200.
  int64_t value = static_cast<int8_t>(contents.at(0));
  for (const uint8_t byte : contents.substr(1)) value = value * 256 + byte;
  return value;
}

std::string TakeName(std::string_view& bytes) {
  std::string text;
  uint32_t number = 0;
  for (const uint8_t byte : Take(bytes)) {
    number = number << 7 | (byte & 0x7f);
    if (byte & 0x80) continue;
    // Undoes the packing of the first two numbers: 43 gives "1" and then ".3".
    if (text.empty()) {
      text = std::to_string(number / 40);
      number %= 40;
    }
    text += "." + std::to_string(number);
    number = 0;
  }
  return text;
}

std::vector<SnmpBinding> TakeBindings(std::string_view& bytes) {
  std::vector<SnmpBinding> bindings;
  for (std::string_view list = Take(bytes); !list.empty();) {
    std::string_view pair = Take(list);
    // The name has to be taken first, which leaves the value's tag at the front of `pair`.
    SnmpBinding& binding = bindings.emplace_back(SnmpBinding{TakeName(pair)});
    if (pair.at(0) == kInteger || pair[0] == kTimeTicks) {
      // Time ticks have their own tag but the same contents as an integer. NULL leaves the value
      // as monostate, and other tags keep their raw bytes.
      binding.value = TakeNumber(pair);
    } else if (pair[0] != kNull) {
      binding.value = std::string(Take(pair));
    }
  }
  return bindings;
}

// The contents of the PDU.
std::string_view Unwrap(std::string_view message, std::string& community) {
  message = Take(message);
  // Drops the version, which stands before the community.
  Take(message);
  community = Take(message);
  return Take(message);
}

}  // namespace

std::string MakeSnmpRequest(SnmpVerb verb, std::string_view community,
                            const std::vector<SnmpBinding>& bindings, int version) {
  std::string list;
  for (const auto& [name, value] : bindings) list += Element(kSequence, Name(name) + Value(value));
  // The two zeros are the error status and error index, which a request leaves at 0.
  const std::string pdu = Integer(kRequestId) + Integer(0) + Integer(0) + Element(kSequence, list);
  return Element(kSequence, Integer(version) + Element(kString, community) +
                                Element(static_cast<uint8_t>(verb), pdu));
}

SnmpResponse ParseSnmpResponse(std::string_view message) {
  std::string community;
  std::string_view pdu = Unwrap(message, community);
  Take(pdu);
  // Braces evaluate from left to right, so status, index and bindings are taken in wire order;
  // function arguments would not promise that.
  return {static_cast<int>(TakeNumber(pdu)), static_cast<int>(TakeNumber(pdu)), TakeBindings(pdu)};
}

SnmpTrap ParseSnmpTrap(std::string_view message) {
  SnmpTrap trap;
  std::string_view pdu = Unwrap(message, trap.community);
  trap.enterprise = TakeName(pdu);
  // Drops the agent's address; the Take after the specific number drops the time stamp.
  Take(pdu);
  trap.generic = TakeNumber(pdu);
  trap.specific = TakeNumber(pdu);
  Take(pdu);
  trap.bindings = TakeBindings(pdu);
  return trap;
}

void PrintTo(const SnmpResponse& response, std::ostream* out) {
  *out << "status " << response.status << " at " << response.index << ':';
  for (const SnmpBinding& binding : response.bindings) {
    *out << ' ' << binding.name << " = ";
    std::visit(
        [out](const auto& value) {
          // decltype of a reference parameter keeps the const and the reference, so both must be
          // in the type compared.
          if constexpr (std::is_same_v<decltype(value), const std::monostate&>) {
            *out << "NULL";
          } else {
            *out << value;
          }
        },
        binding.value);
  }
}

std::optional<SnmpResponse> SnmpManager::Exchange(std::string_view datagram) {
  port_.SendTo(agent, 161, datagram);
  const std::optional<UdpDatagram> answer = port_.Receive(1s);
  return answer ? std::optional(ParseSnmpResponse(answer->data)) : std::nullopt;
}

SnmpData SnmpManager::Get(const std::string& name) {
  const auto response = Exchange(MakeSnmpRequest(SnmpVerb::kGet, community, {{name}}));
  // No answer and a NULL value look the same to the caller. An answer without bindings throws.
  return response ? response->bindings.at(0).value : SnmpData{};
}

int SnmpManager::Set(const std::vector<SnmpBinding>& bindings) {
  const auto response = Exchange(MakeSnmpRequest(SnmpVerb::kSet, community, bindings));
  return response ? response->status : -1;
}

// Asks for the name after `from`, then for the one after each answer. An SNMPv1 agent reports the
// end of its names as kNoSuchName, which ends the walk, as does silence.
std::vector<SnmpBinding> SnmpManager::Walk(std::string from) {
  std::vector<SnmpBinding> found;
  for (;;) {
    const auto response = Exchange(MakeSnmpRequest(SnmpVerb::kGetNext, community, {{from}}));
    if (!response || response->status != kNoError) return found;
    found.push_back(response->bindings.at(0));
    from = found.back().name;
  }
}

std::vector<SnmpTrap> SnmpManager::TakeTraps() {
  std::vector<SnmpTrap> traps;
  for (const UdpDatagram& datagram : trap_port_.TakeAll()) {
    traps.push_back(ParseSnmpTrap(datagram.data));
  }
  return traps;
}

// Empties the same port as TakeTraps, so the community and bindings of these traps are gone
// afterwards.
std::vector<int> SnmpManager::TakeTrapCodes() {
  std::vector<int> codes;
  for (const SnmpTrap& trap : TakeTraps()) codes.push_back(trap.specific);
  return codes;
}

}  // namespace zor::test
