#include "syscon/config/router_map.h"

#include <algorithm>
#include <bit>

#include "base/byte_writer.h"

namespace zor {

void CRouterMap::ReverseEntry::Claim(int logical_number, int logical_level) {
  if (level_plus_one != 0) {
    shared = true;
    return;
  }
  level_plus_one = static_cast<uint8_t>(logical_level + 1);
  number = static_cast<TSrcDest>(logical_number);
}

std::optional<CRouterMap::Logical> CRouterMap::ReverseEntry::Get() const {
  if (level_plus_one == 0) return std::nullopt;
  return Logical{number, level_plus_one - 1};
}

void CRouterMap::Reset() {
  for (auto& levels : inputs_) levels.fill(kInvalidSrcDest);
  for (auto& levels : input_levels_) levels.fill(0);
  for (auto& levels : outputs_) levels.fill(kInvalidSrcDest);
  for (auto& levels : output_levels_) levels.fill(0);
  for (auto& levels : source_of_input_) levels.fill({});
  for (auto& levels : dest_of_output_) levels.fill({});
  monitor_inputs_.fill(kInvalidSrcDest);
  monitor_outputs_.fill(kInvalidSrcDest);
}

void CRouterMap::SetSourceMapping(int source, int level, int input, TLevel physical_levels) {
  const int physical_level = LowestLevel(physical_levels);
  if (!IsScSource(source) || !IsScLevel(level) || !IsScSource(input) || physical_level < 0) return;
  inputs_[source][level] = static_cast<TSrcDest>(input);
  input_levels_[source][level] = static_cast<uint8_t>(physical_level + 1);
  source_of_input_[input][physical_level].Claim(source, level);
}

void CRouterMap::SetDestMapping(int dest, int level, int output, TLevel physical_levels) {
  const int physical_level = LowestLevel(physical_levels);
  if (!IsScDest(dest) || !IsScLevel(level) || !IsScDest(output) || physical_level < 0) return;
  outputs_[dest][level] = static_cast<TSrcDest>(output);
  output_levels_[dest][level] = static_cast<uint8_t>(physical_level + 1);
  dest_of_output_[output][physical_level].Claim(dest, level);
}

TSrcDest CRouterMap::GetPhysicalSource(int source, int level) const {
  return IsScSource(source) && IsScLevel(level) ? inputs_[source][level] : kInvalidSrcDest;
}

TSrcDest CRouterMap::GetPhysicalDest(int dest, int level) const {
  return IsScDest(dest) && IsScLevel(level) ? outputs_[dest][level] : kInvalidSrcDest;
}

int CRouterMap::GetPhysicalDestLevel(int dest, int level) const {
  return IsScDest(dest) && IsScLevel(level) ? output_levels_[dest][level] : 0;
}

std::optional<CRouterMap::Logical> CRouterMap::FindLogicalSource(int input,
                                                                 int physical_level) const {
  if (!IsScSource(input) || !IsScLevel(physical_level)) return std::nullopt;
  return source_of_input_[input][physical_level].Get();
}

std::optional<CRouterMap::Logical> CRouterMap::FindLogicalDest(int output,
                                                               int physical_level) const {
  if (!IsScDest(output) || !IsScLevel(physical_level)) return std::nullopt;
  return dest_of_output_[output][physical_level].Get();
}

bool CRouterMap::SourceIsOn(int source, int level, int input, int physical_level) const {
  return inputs_[source][level] == input && input_levels_[source][level] == physical_level + 1;
}

bool CRouterMap::DestIsOn(int dest, int level, int output, int physical_level) const {
  return outputs_[dest][level] == output && output_levels_[dest][level] == physical_level + 1;
}

std::optional<TSrcDest> CRouterMap::FindOnLevel(const ReverseEntry& entry, int level, int count,
                                                FunctionRef<bool(int)> is_on) {
  const std::optional<Logical> first = entry.Get();
  if (!first) return std::nullopt;
  if (first->level == level) return first->number;
  if (!entry.shared) return std::nullopt;
  for (int number = 0; number < count; ++number) {
    if (is_on(number)) return static_cast<TSrcDest>(number);
  }
  return std::nullopt;
}

std::optional<TSrcDest> CRouterMap::FindLogicalSource(int input, int physical_level,
                                                      int level) const {
  if (!IsScSource(input) || !IsScLevel(physical_level) || !IsScLevel(level)) return std::nullopt;
  return FindOnLevel(source_of_input_[input][physical_level], level, kScSources,
                     [&](int source) { return SourceIsOn(source, level, input, physical_level); });
}

std::optional<TSrcDest> CRouterMap::FindLogicalDest(int output, int physical_level,
                                                    int level) const {
  if (!IsScDest(output) || !IsScLevel(physical_level) || !IsScLevel(level)) return std::nullopt;
  return FindOnLevel(dest_of_output_[output][physical_level], level, kScDests,
                     [&](int dest) { return DestIsOn(dest, level, output, physical_level); });
}

void CRouterMap::ForEachLogicalDest(int output, int physical_level,
                                    FunctionRef<void(Logical)> each) const {
  const auto first = FindLogicalDest(output, physical_level);
  if (!first) return;
  each(*first);
  if (!dest_of_output_[output][physical_level].shared) return;
  for (int dest = 0; dest < kScDests; ++dest) {
    for (int level = 0; level < kScLevels; ++level) {
      const bool is_first = dest == first->number && level == first->level;
      if (!is_first && DestIsOn(dest, level, output, physical_level)) {
        each({static_cast<TSrcDest>(dest), level});
      }
    }
  }
}

void CRouterMap::SetMonitorInput(int level, TSrcDest dest) {
  if (IsScLevel(level)) monitor_inputs_[level] = dest;
}

void CRouterMap::SetMonitorOutput(int level, TSrcDest dest) {
  if (IsScLevel(level)) monitor_outputs_[level] = dest;
}

TSrcDest CRouterMap::GetMonitorInput(int level) const {
  return IsScLevel(level) ? monitor_inputs_[level] : kInvalidSrcDest;
}

TSrcDest CRouterMap::GetMonitorOutput(int level) const {
  return IsScLevel(level) ? monitor_outputs_[level] : kInvalidSrcDest;
}

bool CRouterMap::IsMonitorOutput(int dest) const {
  return IsScDest(dest) && std::ranges::find(monitor_outputs_, dest) != monitor_outputs_.end();
}

Sha256Digest CRouterMap::Digest() const {
  Sha256 digest;
  const auto add = [&](TSrcDest number, uint8_t level) {
    std::array<uint8_t, 3> bytes;
    ByteWriter writer(bytes);
    writer.Be16(number);
    writer.U8(level);
    digest.Update(bytes);
  };
  // The way back too, as the first mapping of an input or output depends on the file's order.
  for (int source = 0; source < kScSources; ++source) {
    for (int level = 0; level < kScLevels; ++level) {
      add(inputs_[source][level], input_levels_[source][level]);
      const ReverseEntry& back = source_of_input_[source][level];
      add(back.number, back.level_plus_one);
    }
  }
  for (int dest = 0; dest < kScDests; ++dest) {
    for (int level = 0; level < kScLevels; ++level) {
      add(outputs_[dest][level], output_levels_[dest][level]);
      const ReverseEntry& back = dest_of_output_[dest][level];
      add(back.number, back.level_plus_one);
    }
  }
  for (int level = 0; level < kScLevels; ++level) {
    add(monitor_inputs_[level], 0);
    add(monitor_outputs_[level], 0);
  }
  return digest.Finish();
}

int CRouterMap::LowestLevel(TLevel levels) {
  const int lowest = std::countr_zero(levels);
  return IsScLevel(lowest) ? lowest : -1;
}

}  // namespace zor
