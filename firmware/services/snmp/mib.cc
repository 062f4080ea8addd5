#include "services/snmp/mib.h"

#include <algorithm>

namespace zor {
namespace {

using IndexRanges = std::span<const SnmpIndexRange>;

bool StartsWith(OidView name, OidView prefix) {
  return name.size() >= prefix.size() && std::ranges::equal(name.first(prefix.size()), prefix);
}

// Copies from `suffix` for as long as its numbers lie in their ranges.
SnmpInstance ValidStart(IndexRanges ranges, OidView suffix) {
  SnmpInstance index;
  for (size_t i = 0; i < std::min(ranges.size(), suffix.size()); ++i) {
    if (suffix[i] < ranges[i].minimum || suffix[i] > ranges[i].maximum) break;
    index.push_back(suffix[i]);
  }
  return index;
}

std::optional<SnmpInstance> ExactIndex(IndexRanges ranges, OidView object, OidView name) {
  if (!StartsWith(name, object) || name.size() != object.size() + ranges.size()) return {};
  const SnmpInstance index = ValidStart(ranges, name.subspan(object.size()));
  return index.size() == ranges.size() ? std::optional(index) : std::nullopt;
}

// Turns the last number on like an odometer; those that are at their maximum fall off.
bool Advance(IndexRanges ranges, SnmpInstance& index) {
  while (!index.empty() && index.back() == ranges[index.size() - 1].maximum) index.pop_back();
  if (index.empty()) return false;
  ++index.back();
  return true;
}

std::optional<SnmpInstance> NextIndex(IndexRanges ranges, OidView object, OidView name) {
  SnmpInstance index;
  if (StartsWith(name, object)) {
    const OidView suffix = name.subspan(object.size());
    index = ValidStart(ranges, suffix);
    const size_t valid = index.size();
    // Where the name stops or falls short, the least instance that starts like it comes after it.
    const bool passed =
        valid == ranges.size() || (valid < suffix.size() && suffix[valid] > ranges[valid].maximum);
    if (passed && !Advance(ranges, index)) return std::nullopt;
  } else if (std::ranges::lexicographical_compare(object, name)) {
    return std::nullopt;
  }
  while (index.size() < ranges.size()) index.push_back(ranges[index.size()].minimum);
  return index;
}

// The first object of which `match` gives an instance. One group's name may begin with another's,
// so no group is the last word on a name.
std::optional<MibVariable> Search(const SnmpMib& mib, OidView name, auto match) {
  for (size_t number = 0; number < mib.groups.size(); ++number) {
    const snmp_mib_group_t& group = mib.groups[number];
    const OidView parent = group.oid.view();
    if (!StartsWith(name, parent) && std::ranges::lexicographical_compare(parent, name)) continue;

    const bool last = number + 1 == mib.groups.size();
    const size_t end = last ? mib.objects.size() : mib.groups[number + 1].first_object;
    const IndexRanges ranges = std::span(group.indexes).first(group.index_count);
    for (size_t row = group.first_object; row < end; ++row) {
      const snmp_mib_object_t& object = mib.objects[row];
      if (const auto index = match(ranges, object.oid.view(), name)) {
        return MibVariable{&group, &object, *index};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void MibVariable::WriteName(Oid& name) const {
  name.clear();
  for (const uint32_t number : object->oid.view()) name.push_back(number);
  for (const uint32_t number : index) name.push_back(number);
}

SnmpInstance MibVariable::Instance() const {
  SnmpInstance instance = index;
  for (size_t i = 0; i < instance.size(); ++i) instance[i] -= group->indexes[i].base;
  return instance;
}

std::optional<MibVariable> SnmpMib::Find(OidView name) const {
  const std::optional<MibVariable> variable = Search(*this, name, ExactIndex);
  return variable && variable->Exists() ? variable : std::nullopt;
}

// Each turn moves past the name before, so the end of the MIB ends the search.
std::optional<MibVariable> SnmpMib::FindNext(OidView name) const {
  std::optional<MibVariable> variable = Search(*this, name, NextIndex);
  while (variable && !variable->Exists()) {
    Oid passed;
    variable->WriteName(passed);
    variable = Search(*this, passed, NextIndex);
  }
  return variable;
}

}  // namespace zor
