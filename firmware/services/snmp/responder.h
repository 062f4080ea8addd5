// Answers SNMPv1 requests from a MIB. It owns no I/O and reads no clock: bytes in, bytes out.
#pragma once

#include <cstdint>

#include "services/snmp/message.h"
#include "services/snmp/mib.h"

namespace zor {

// About 27 KB: keep it off the stack. It serves one request at a time.
class SnmpResponder {
 public:
  // The tables must outlive the responder.
  void Attach(const SnmpMib& mib, snmp_var_func_t callback) {
    mib_ = mib;
    callback_ = callback;
  }

  // Returns the response, at the start of `buffer`. It is empty when none is due: for a request
  // that is malformed or not authorised, or whose answer does not fit. `uptime` is sysUpTime.
  ByteSpan Answer(ByteSpan datagram, uint32_t uptime, MutableByteSpan buffer);

  // Messages that were no request.
  uint32_t bad_types() const { return bad_types_; }

  SnmpCommunity read_only_community;
  SnmpCommunity read_write_community;

 private:
  struct Outcome {
    SnmpError status = SnmpError::kNone;
    int32_t index = 0;

    bool ok() const { return status == SnmpError::kNone; }
  };

  bool IsAuthorised();
  Outcome Process();
  Outcome Set();
  // Does `step` for each binding of the response, up to the first that fails.
  template <typename Step>
  Outcome Pass(Step step);
  Outcome WritePass(SnmpAction action);

  SnmpError Get(snmp_varbind_t& binding);
  SnmpError GetNext(snmp_varbind_t& binding);
  SnmpError CheckSet(const snmp_varbind_t& binding) const;
  SnmpError Read(const MibVariable& variable, snmp_varbind_t& binding);
  SnmpError Call(const MibVariable& variable, SnmpAction action, SnmpValue& value);

  SnmpMib mib_;
  snmp_var_func_t callback_ = nullptr;
  uint32_t uptime_ = 0;
  uint32_t bad_types_ = 0;
  snmp_pdu_t request_;
  snmp_pdu_t response_;
};

}  // namespace zor
