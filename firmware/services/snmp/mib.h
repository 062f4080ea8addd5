// How an application describes its variables to the agent: a table of objects, a table that sorts
// them into groups with the same indexes, and one callback through which values pass.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "services/snmp/ber.h"
#include "services/snmp/value.h"

namespace zor {

// A short object identifier, for constant tables.
class MibOid {
 public:
  constexpr MibOid(std::initializer_list<uint32_t> numbers) { Append(numbers); }
  // One that goes on from `parent`.
  constexpr MibOid(const MibOid& parent, std::initializer_list<uint32_t> numbers) : MibOid(parent) {
    Append(numbers);
  }

  constexpr OidView view() const { return {numbers_.data(), size_}; }

 private:
  constexpr void Append(std::initializer_list<uint32_t> numbers) {
    for (const uint32_t number : numbers) numbers_[size_++] = number;
  }

  std::array<uint32_t, 18> numbers_{};
  size_t size_ = 0;
};

// The maker's subtree, and the value of sysObjectID.
inline constexpr MibOid kEnterpriseOid = {1, 3, 6, 1, 4, 1, 99917};

inline constexpr size_t kSnmpMaxIndexes = 3;

// Which row of a table: the numbers that follow the object's name, less their bases. The one
// instance of a scalar is {0}.
using SnmpInstance = FixedVector<uint32_t, kSnmpMaxIndexes>;

// A Set of one variable is kSet. A Set of several is kTest for each, which must change nothing,
// and then kCommit for each or, if a test failed, kUndo.
enum class SnmpAction { kGet = 0, kTest = 1, kCommit = 2, kUndo = 3, kSet = 4 };

enum class SnmpResult { kOk = 0, kNoSuchName = -1, kBadValue = -2, kFailed = -3 };

// kGet fills `value`; the other actions are given the manager's.
using snmp_var_func_t = SnmpResult (*)(SnmpValue& value, SnmpAction action, int selector,
                                       const SnmpInstance& instance);

enum class SnmpHookPhase { kBefore = 1, kAfter = 2 };
using SnmpAccessHook = void (*)(SnmpValue& value, SnmpAction action, int selector,
                                const SnmpInstance& instance, SnmpHookPhase phase);

// Selectors of objects that the agent answers itself; those from 0 up go to the callback.
inline constexpr int kSelectRowIndex = -1;
inline constexpr int kSelectSysObjectId = -2;
inline constexpr int kSelectSysUpTime = -3;

struct snmp_mib_object_t {
  MibOid oid;
  BerTag type;
  int selector;
  bool writable = false;
  SnmpAccessHook hook = nullptr;  // Called around the callback.
};

// Every instance within the ranges is taken to exist, unless its group says that its row does
// not: a Get or Set of it then answers noSuchName, and a GetNext passes it over.
struct SnmpIndexRange {
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t base = 0;
};

struct snmp_mib_group_t {
  MibOid oid;           // Of the objects' parent.
  size_t first_object;  // The group runs up to the next one's.
  std::array<SnmpIndexRange, kSnmpMaxIndexes> indexes{};
  size_t index_count = 1;
  // Optional: whether the row of `instance` exists, which may change at any time. Without it,
  // every row within the ranges does.
  bool (*row_exists)(const SnmpInstance& instance) = nullptr;
};

// One instance of one object.
struct MibVariable {
  const snmp_mib_group_t* group;
  const snmp_mib_object_t* object;
  SnmpInstance index;  // As in its name, with the bases.

  void WriteName(Oid& name) const;
  SnmpInstance Instance() const;
  bool Exists() const { return group->row_exists == nullptr || group->row_exists(Instance()); }
};

struct SnmpMib {
  std::span<const snmp_mib_group_t> groups;
  std::span<const snmp_mib_object_t> objects;  // In the order of their names.

  // The variable of exactly that name, and the first one whose name sorts after it. Neither is
  // one whose row does not exist.
  std::optional<MibVariable> Find(OidView name) const;
  std::optional<MibVariable> FindNext(OidView name) const;
};

}  // namespace zor
