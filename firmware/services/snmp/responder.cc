#include "services/snmp/responder.h"

namespace zor {
namespace {

SnmpError ErrorOf(SnmpResult result) {
  switch (result) {
    case SnmpResult::kOk:
      return SnmpError::kNone;
    case SnmpResult::kNoSuchName:
      return SnmpError::kNoSuchName;
    case SnmpResult::kBadValue:
      return SnmpError::kBadValue;
    default:
      return SnmpError::kGenErr;
  }
}

}  // namespace

ByteSpan SnmpResponder::Answer(ByteSpan datagram, uint32_t uptime, MutableByteSpan buffer) {
  if (snmp_decode(datagram, request_) != SnmpDecodeResult::kOk || !IsAuthorised()) return {};
  uptime_ = uptime;
  const Outcome outcome = Process();

  // A refusal carries the bindings as they came.
  snmp_pdu_t& answer = outcome.ok() ? response_ : request_;
  if (outcome.status == SnmpError::kTooBig) answer.bindings.clear();
  answer.type = BerTag::kGetResponse;
  answer.error_status = outcome.status;
  answer.error_index = outcome.index;
  const int length = snmp_encode(answer, buffer);
  return length > 0 ? buffer.first(length) : ByteSpan{};
}

bool SnmpResponder::IsAuthorised() {
  const bool may_write = request_.community == read_write_community;
  switch (request_.type) {
    case BerTag::kGetRequest:
    case BerTag::kGetNextRequest:
      return may_write || request_.community == read_only_community;
    case BerTag::kSetRequest:
      return may_write;
    default:
      // Also a GetResponse: two agents that answered those would keep each other busy for ever.
      ++bad_types_;
      return false;
  }
}

template <typename Step>
SnmpResponder::Outcome SnmpResponder::Pass(Step step) {
  int32_t index = 0;
  for (snmp_varbind_t& binding : response_.bindings) {
    const Outcome outcome{step(binding), ++index};
    if (!outcome.ok()) return outcome;
  }
  return {};
}

SnmpResponder::Outcome SnmpResponder::Process() {
  if (request_.error_status == SnmpError::kTooBig) return {SnmpError::kTooBig};
  response_ = request_;
  if (request_.type == BerTag::kSetRequest) return Set();
  const bool next = request_.type == BerTag::kGetNextRequest;
  return Pass([&](snmp_varbind_t& binding) { return next ? GetNext(binding) : Get(binding); });
}

SnmpError SnmpResponder::Get(snmp_varbind_t& binding) {
  const std::optional<MibVariable> variable = mib_.Find(binding.name);
  if (!variable || variable->object->type == BerTag::kNull) return SnmpError::kNoSuchName;
  return Read(*variable, binding);
}

// A variable that cannot be read is passed over, so that it does not end a walk.
SnmpError SnmpResponder::GetNext(snmp_varbind_t& binding) {
  while (const std::optional<MibVariable> variable = mib_.FindNext(binding.name)) {
    variable->WriteName(binding.name);
    const SnmpError error = Read(*variable, binding);
    if (error == SnmpError::kNone || error == SnmpError::kNoSuchName) return error;
  }
  return SnmpError::kNoSuchName;
}

SnmpResponder::Outcome SnmpResponder::Set() {
  const Outcome checked = Pass([this](const snmp_varbind_t& binding) { return CheckSet(binding); });
  if (!checked.ok()) return checked;
  if (response_.bindings.size() == 1) return WritePass(SnmpAction::kSet);

  const Outcome tested = WritePass(SnmpAction::kTest);
  if (tested.ok()) return WritePass(SnmpAction::kCommit);
  WritePass(SnmpAction::kUndo);
  return tested;
}

SnmpError SnmpResponder::CheckSet(const snmp_varbind_t& binding) const {
  const std::optional<MibVariable> variable = mib_.Find(binding.name);
  if (!variable) return SnmpError::kNoSuchName;
  return binding.type == variable->object->type ? SnmpError::kNone : SnmpError::kBadValue;
}

// CheckSet has found every name, but a row may have ceased to exist since (a reload can remove
// it), so each is looked up again.
SnmpResponder::Outcome SnmpResponder::WritePass(SnmpAction action) {
  return Pass([&](snmp_varbind_t& binding) {
    const std::optional<MibVariable> variable = mib_.Find(binding.name);
    if (variable && variable->object->writable) return Call(*variable, action, binding.value);
    return action == SnmpAction::kUndo ? SnmpError::kNone : SnmpError::kNoSuchName;
  });
}

SnmpError SnmpResponder::Read(const MibVariable& variable, snmp_varbind_t& binding) {
  binding.type = variable.object->type;
  switch (variable.object->selector) {
    case kSelectRowIndex:
      binding.value.SetUnsigned(variable.index.front());
      return SnmpError::kNone;
    case kSelectSysObjectId:
      binding.value.SetWords(kEnterpriseOid.view());
      return SnmpError::kNone;
    case kSelectSysUpTime:
      binding.value.SetUnsigned(uptime_);
      return SnmpError::kNone;
    default:
      binding.value.clear();
      return Call(variable, SnmpAction::kGet, binding.value);
  }
}

SnmpError SnmpResponder::Call(const MibVariable& variable, SnmpAction action, SnmpValue& value) {
  const snmp_mib_object_t& object = *variable.object;
  const SnmpInstance instance = variable.Instance();
  if (object.hook) object.hook(value, action, object.selector, instance, SnmpHookPhase::kBefore);
  const SnmpResult result = callback_(value, action, object.selector, instance);
  if (object.hook) object.hook(value, action, object.selector, instance, SnmpHookPhase::kAfter);
  return ErrorOf(result);
}

}  // namespace zor
