// The objects that stand behind the MIB's variables: stored numbers and texts, and columns whose
// values are computed at each request. Only the agent's thread uses them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/fixed_string.h"
#include "base/range.h"
#include "services/snmp/mib.h"

namespace zor {

// Read-only, unless a class says otherwise.
class VarProxy {
 public:
  virtual SnmpResult Get(SnmpValue& value, const SnmpInstance& instance) const = 0;

  // TestAndStore changes nothing that Get could show. Commit is given the same arguments.
  virtual SnmpResult TestAndStore(const SnmpValue&, const SnmpInstance&) {
    return SnmpResult::kNoSuchName;
  }
  virtual SnmpResult Commit(const SnmpValue&, const SnmpInstance&) { return SnmpResult::kOk; }
  virtual void Undo() {}
  SnmpResult Set(const SnmpValue& value, const SnmpInstance& instance);
  // After a written value is kept: makes the answer's `value` what was kept, where that differs.
  virtual void Echo(SnmpValue&) const {}

  // The numbers or characters that are allowed; all of them when the list is empty.
  virtual std::span<const Range> GetBounds() const { return {}; }

 protected:
  ~VarProxy() = default;

  bool IsWithinBounds(int32_t value) const;
};

class VarProxyInt : public VarProxy {
 public:
  // A value out of bounds becomes 0.
  void Init(int32_t value, Range bounds = {0, 0});
  bool CheckValue(int32_t value) const { return IsWithinBounds(value); }

  SnmpResult Get(SnmpValue& value, const SnmpInstance& instance) const override;
  std::span<const Range> GetBounds() const override { return {&bounds_, 1}; }

 protected:
  int32_t value_ = 0;

 private:
  Range bounds_{};
};

class VarProxyIntRW final : public VarProxyInt {
 public:
  SnmpResult TestAndStore(const SnmpValue& value, const SnmpInstance& instance) override;
  SnmpResult Commit(const SnmpValue& value, const SnmpInstance& instance) override;
};

class VarProxyStr : public VarProxy {
 public:
  static constexpr size_t kCapacity = 32;

  // Keeps the first 32 bytes, zeros included.
  void Init(std::string_view text) { text_ = CheckValue(text) ? text : "bad string"; }
  bool CheckValue(std::string_view text) const;

  SnmpResult Get(SnmpValue& value, const SnmpInstance& instance) const override;

 protected:
  FixedString<kCapacity> text_;
};

// A written text of up to 31 bytes is kept until the next restart, up to its first zero byte; a
// longer one is refused, zeros or not.
class VarProxyStrRW final : public VarProxyStr {
 public:
  SnmpResult TestAndStore(const SnmpValue& value, const SnmpInstance& instance) override;
  SnmpResult Commit(const SnmpValue& value, const SnmpInstance& instance) override;
  void Echo(SnmpValue& value) const override;

 private:
  FixedString<kCapacity - 1> candidate_;
};

// How a column is read and written. Rows count from 1; that of a scalar is 0.
struct ColumnAccess {
  // One of these two.
  int32_t (*get_integer)(uint32_t row) = nullptr;
  void (*get_text)(uint32_t row, SnmpValue& value) = nullptr;

  // Of a writable column. `write` returns whether it worked; `may_write`, which is optional, tells
  // beforehand whether it can.
  Range bounds{};  // Of the number, or of the text's length.
  bool (*write)(uint32_t row, const SnmpValue& value) = nullptr;
  bool (*may_write)(uint32_t row) = nullptr;
};

class VarProxyColumn final : public VarProxy {
 public:
  constexpr VarProxyColumn(const ColumnAccess& access) : access_(access) {}

  SnmpResult Get(SnmpValue& value, const SnmpInstance& instance) const override;
  SnmpResult TestAndStore(const SnmpValue& value, const SnmpInstance& instance) override;
  SnmpResult Commit(const SnmpValue& value, const SnmpInstance& instance) override;

 private:
  ColumnAccess access_;
};

// What stands before the first zero byte of a written string.
std::string_view WrittenText(const SnmpValue& value);

}  // namespace zor
