// Requests to the SNMP agent of a running controller: any bytes, and sound messages that name the
// variables which a walk has found, with any instance and value.

#include "services/snmp/agent.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

using Numbers = std::vector<uint32_t>;

// The first byte of a message; any other makes the rest a datagram as it is.
constexpr BerTag kRequests[] = {BerTag::kGetRequest, BerTag::kGetNextRequest, BerTag::kSetRequest};
constexpr BerTag kValueTags[] = {BerTag::kNull,      BerTag::kInteger, BerTag::kOctetString,
                                 BerTag::kIpAddress, BerTag::kGauge,   BerTag::kObjectIdentifier};

std::string Element(BerTag tag, const std::string& contents) {
  return Bytes({static_cast<int>(tag), 0x82}) + Be16(contents.size()) + contents;
}

std::string Binding(const Numbers& name, const std::string& value = Element(BerTag::kNull, "")) {
  uint8_t buffer[kMaxOidLength * 6];
  BerWriter writer(buffer);
  writer.ObjectIdentifier(name);
  return Element(BerTag::kSequence, std::string(AsText(writer.written())) + value);
}

std::string Request(BerTag kind, const std::string& bindings) {
  const std::string zero = Element(BerTag::kInteger, Bytes({0}));
  return Element(BerTag::kSequence,
                 zero + Element(BerTag::kOctetString, kDefaultRwCommunity) +
                     Element(kind, zero + zero + zero + Element(BerTag::kSequence, bindings)));
}

// The first name in a response; empty if that reports an error.
Numbers FirstName(const std::string& response) {
  BerReader message(BerReader(AsBytes(response)).Contents(BerTag::kSequence));
  message.Element();
  message.Element();
  BerReader pdu(message.Contents(BerTag::kGetResponse));
  pdu.Integer();
  const bool failed = pdu.Integer() != 0;
  pdu.Integer();
  const ByteSpan bindings = pdu.Contents(BerTag::kSequence);
  Require(pdu.ok(), "the agent sent a malformed response");
  if (failed || bindings.empty()) return {};
  Oid name;
  BerReader(BerReader(bindings).Contents(BerTag::kSequence)).ObjectIdentifier(name);
  return {name.begin(), name.end()};
}

class SnmpFuzzer : public RackFuzzer {
 public:
  // Keeps the first instance of each column.
  SnmpFuzzer() : RackFuzzer(SlaveRack()) {
    for (Numbers name = {1, 3}; !(name = Next(name)).empty(); name.back() = INT32_MAX) {
      variables_.push_back(name);
    }
    rig.Require(variables_.size() > 10, "the walk found next to nothing");
  }

  void Run(Input input) override {
    for (Input& message : input.Messages()) {
      const uint8_t kind = message.Byte();
      port_.SendTo(kTopAddress, kSnmpPort,
                   kind < std::size(kRequests) ? Request(kRequests[kind], Bindings(message))
                                               : message.Rest());
      if (const auto response = port_.Receive(2ms)) FirstName(response->data);
    }
    Next({1, 3});
    port_.TakeAll();
  }

 private:
  Numbers Next(const Numbers& name) {
    port_.SendTo(kTopAddress, kSnmpPort, Request(BerTag::kGetNextRequest, Binding(name)));
    const auto response = port_.Receive();
    rig.Require(response.has_value(), "the agent no longer answers");
    return FirstName(response->data);
  }

  // Each is a variable, how many numbers to drop from its name and to add, and a value.
  std::string Bindings(Input& in) {
    std::string bindings;
    while (!in.empty()) {
      Numbers name = variables_[in.Be16() % variables_.size()];
      name.resize(name.size() - in.Byte() % 4);
      for (int added = in.Byte() % 4; added > 0; --added) {
        const uint8_t number = in.Byte();
        name.push_back(number < 0xfe ? number : number == 0xfe ? in.Be16() : in.Be32());
      }
      const BerTag tag = in.OneOf(kValueTags);
      bindings += Binding(name, Element(tag, tag == BerTag::kNull ? "" : in.Take(in.Byte())));
    }
    return bindings;
  }

  UdpPort& port_ = peer.Udp();
  std::vector<Numbers> variables_;
};

Strings Seeds() {
  constexpr int kVariables = 400;  // More than there are.
  Strings seeds = {"\xff" + Request(BerTag::kGetRequest, Binding({1, 3, 6, 1, 2, 1, 1, 1, 0}))};
  for (int i = 0; i < kVariables; ++i) {
    const auto request = [&](int kind, const std::string& rest) {
      return Bytes({kind}) + Be16(i) + rest;
    };
    seeds.push_back(
        Script({request(0, Bytes({0, 0, 0})), request(1, Bytes({1, 1, 2, 0})),
                request(2, Bytes({0, 0, 1, 1, 1})), request(2, Bytes({0, 0, 2, 9}) + "10.20.0.9"),
                request(2, Bytes({0, 0, 3, 4, 10, 20, 0, 9}))}));
  }
  return seeds;
}

const bool kRegistered = Register<SnmpFuzzer>({"snmp", 1600, 50000, Seeds});

}  // namespace
}  // namespace zor::test
