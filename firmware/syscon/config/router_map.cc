#include "syscon/config/router_map.h"

#include <algorithm>
#include <bit>

namespace zor {

void CRouterMap::ReverseEntry::ClaimIfFree(int logical_number, int logical_level) {
  if (level_plus_one != 0) return;
  level_plus_one = static_cast<uint8_t>(logical_level + 1);
  number = static_cast<TSrcDest>(logical_number);
}

std::optional<CRouterMap::Logical> CRouterMap::ReverseEntry::Get() const {
  if (level_plus_one == 0) return std::nullopt;
  return Logical{number, level_plus_one - 1};
}

void CRouterMap::Reset() {
  for (auto& levels : inputs_) levels.fill(kInvalidSrcDest);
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
  source_of_input_[input][physical_level].ClaimIfFree(source, level);
}

void CRouterMap::SetDestMapping(int dest, int level, int output, TLevel physical_levels) {
  const int physical_level = LowestLevel(physical_levels);
  if (!IsScDest(dest) || !IsScLevel(level) || !IsScDest(output) || physical_level < 0) return;
  outputs_[dest][level] = static_cast<TSrcDest>(output);
  output_levels_[dest][level] = static_cast<uint8_t>(physical_level + 1);
  dest_of_output_[output][physical_level].ClaimIfFree(dest, level);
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

int CRouterMap::LowestLevel(TLevel levels) {
  const int lowest = std::countr_zero(levels);
  return IsScLevel(lowest) ? lowest : -1;
}

}  // namespace zor
