#include "app/mib/var_proxy.h"

#include <algorithm>

namespace zor {
namespace {

bool IsScalar(const SnmpInstance& instance) { return instance.empty() || instance.front() == 0; }

}  // namespace

std::string_view WrittenText(const SnmpValue& value) { return BoundedText(AsText(value.bytes())); }

SnmpResult VarProxy::Set(const SnmpValue& value, const SnmpInstance& instance) {
  const SnmpResult tested = TestAndStore(value, instance);
  return tested == SnmpResult::kOk ? Commit(value, instance) : tested;
}

bool VarProxy::IsWithinBounds(int32_t value) const {
  const std::span<const Range> bounds = GetBounds();
  return bounds.empty() || rangeListSnap(value, /*snap_up=*/true, range_t::kClamp, bounds) == value;
}

void VarProxyInt::Init(int32_t value, Range bounds) {
  bounds_ = bounds;
  value_ = CheckValue(value) ? value : 0;
}

SnmpResult VarProxyInt::Get(SnmpValue& value, const SnmpInstance& instance) const {
  if (!IsScalar(instance)) return SnmpResult::kNoSuchName;
  value.SetInteger(value_);
  return SnmpResult::kOk;
}

SnmpResult VarProxyIntRW::TestAndStore(const SnmpValue& value, const SnmpInstance&) {
  return CheckValue(value.AsInteger()) ? SnmpResult::kOk : SnmpResult::kBadValue;
}

SnmpResult VarProxyIntRW::Commit(const SnmpValue& value, const SnmpInstance&) {
  value_ = value.AsInteger();
  return SnmpResult::kOk;
}

bool VarProxyStr::CheckValue(std::string_view text) const {
  return std::ranges::all_of(BoundedText(text.data(), std::min(text.size(), kCapacity)),
                             [this](char c) { return IsWithinBounds(static_cast<uint8_t>(c)); });
}

SnmpResult VarProxyStr::Get(SnmpValue& value, const SnmpInstance& instance) const {
  if (!IsScalar(instance)) return SnmpResult::kNoSuchName;
  value.SetText(text_);
  return SnmpResult::kOk;
}

SnmpResult VarProxyStrRW::TestAndStore(const SnmpValue& value, const SnmpInstance& instance) {
  if (!IsScalar(instance)) return SnmpResult::kNoSuchName;
  // The whole value is measured: bytes after a zero byte would not be kept, but they were sent.
  if (value.bytes().size() > candidate_.capacity()) return SnmpResult::kBadValue;
  const std::string_view text = WrittenText(value);
  if (!CheckValue(text)) return SnmpResult::kBadValue;
  candidate_ = text;
  return SnmpResult::kOk;
}

SnmpResult VarProxyStrRW::Commit(const SnmpValue&, const SnmpInstance&) {
  text_ = candidate_.view();
  return SnmpResult::kOk;
}

void VarProxyStrRW::Echo(SnmpValue& value) const { value.SetText(text_); }

SnmpResult VarProxyColumn::Get(SnmpValue& value, const SnmpInstance& instance) const {
  if (instance.empty()) return SnmpResult::kNoSuchName;
  if (access_.get_integer != nullptr) {
    value.SetInteger(access_.get_integer(instance.front()));
  } else {
    access_.get_text(instance.front(), value);
  }
  return SnmpResult::kOk;
}

SnmpResult VarProxyColumn::TestAndStore(const SnmpValue& value, const SnmpInstance& instance) {
  if (instance.empty() || access_.write == nullptr) return SnmpResult::kNoSuchName;
  const bool integer = access_.get_integer != nullptr;
  const int32_t measure = integer ? value.AsInteger() : static_cast<int32_t>(value.bytes().size());
  if ((integer && !value.IsNumber()) || measure < access_.bounds.low ||
      measure > access_.bounds.high) {
    return SnmpResult::kBadValue;
  }
  const bool possible = access_.may_write == nullptr || access_.may_write(instance.front());
  return possible ? SnmpResult::kOk : SnmpResult::kFailed;
}

SnmpResult VarProxyColumn::Commit(const SnmpValue& value, const SnmpInstance& instance) {
  if (instance.empty() || access_.write == nullptr) return SnmpResult::kNoSuchName;
  return access_.write(instance.front(), value) ? SnmpResult::kOk : SnmpResult::kFailed;
}

}  // namespace zor
