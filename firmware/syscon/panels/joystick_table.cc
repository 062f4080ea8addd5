/*
 * Turns changes of an input word into crosspoint takes on the panel. OnChange finds the inputs
 * that differ from the last word, and OnInput takes at once for a direct input or finds the group
 * of a momentary one. Press and Release keep each group's closed inputs in order, so that the
 * newest decides the source, and Restore puts back what was remembered before the first closed.
 * Clear must come first, as it sets the panel and empties the table that Add fills.
 */
#include "syscon/panels/joystick_table.h"

#include <algorithm>

#include "base/element_at.h"
#include "syscon/panels/hosted_panel.h"
#include "syscon/platform/periods.h"

namespace zor {
namespace {

constexpr TLevel kMaxLevelMask = 7;

// For so long after a release the router may not have confirmed the restored sources yet.
constexpr uint32_t kRestoreTimeMs = 500;

}  // namespace

void CJoystickTable::Clear(CHostedPanel* panel) {
  panel_ = panel;
  inputs_.fill({});
  groups_.clear();
  // An input that is still closed counts as newly closed at the next OnChange.
  last_word_ = 0;
}

void CJoystickTable::Add(int index, EJoystickMode mode, TSrcDest source, TSrcDest dest,
                         TLevel levels) {
  Input* const input = ElementAt(inputs_, index);
  if (input == nullptr || dest == kInvalidSrcDest || levels > kMaxLevelMask) return;
  *input = {mode, {source, dest, levels}};
  if (mode == EJoystickMode::kMomentary && FindGroup(input->crosspoint) == nullptr) {
    Group group{};
    group.dest = dest;
    group.levels = levels;
    groups_.push_back(group);
  }
}

CJoystickTable::Group* CJoystickTable::FindGroup(const TCrosspoint& crosspoint) {
  for (Group& group : groups_) {
    if (group.dest == crosspoint.dest && group.levels == crosspoint.levels) return &group;
  }
  return nullptr;
}

void CJoystickTable::OnChange(uint8_t word) {
  if (panel_ == nullptr) return;
  for (uint8_t index = 0; index < kJoystickInputs; ++index) {
    if ((word ^ last_word_) >> index & 1) OnInput(index, word >> index & 1);
  }
  last_word_ = word;
}

void CJoystickTable::OnInput(uint8_t index, bool active) {
  const Input& input = inputs_[index];
  if (input.mode == EJoystickMode::kDirect && active) Take(input.crosspoint);
  if (input.mode != EJoystickMode::kMomentary) return;
  if (Group* const group = FindGroup(input.crosspoint)) {
    active ? Press(*group, index) : Release(*group, index);
  }
}

void CJoystickTable::Press(Group& group, uint8_t index) {
  // Just after a release, the panel may still report the joystick's own source, so the sources
  // remembered earlier are kept.
  const bool restoring = group.released && !HasPassed(kRestoreTimeMs, group.release_time);
  if (group.active.empty() && !restoring) {
    for (int level = 0; level < kScLevels; ++level) {
      group.remembered[level] = panel_->GetRoutedSource(group.dest, level);
    }
  }
  group.active.push_back(index);
  Take(inputs_[index].crosspoint);
}

void CJoystickTable::Release(Group& group, uint8_t index) {
  uint8_t* const entry = std::ranges::find(group.active, index);
  if (entry == group.active.end()) return;
  // Worked out before the erase. If 2 and then 5 closed, opening 5 takes 2 again, but opening 2
  // changes nothing.
  const bool on_air = index == group.active.back();
  group.active.erase(entry);
  if (group.active.empty()) {
    Restore(group);
  } else if (on_air) {
    Take(inputs_[group.active.back()].crosspoint);
  }
}

void CJoystickTable::Restore(Group& group) {
  // One take for each distinct source: levels 7 with remembered sources 4, 4, 9 give source 4 on
  // mask 3, then 9 on mask 4. The lowest level always matches itself, so the loop ends.
  for (TLevel left = group.levels; left != 0;) {
    const TSrcDest source = group.remembered[CHostedPanel::LowestLevel(left)];
    const TLevel levels =
        LevelsWhere(left, [&](int level) { return group.remembered[level] == source; });
    Take({source, group.dest, levels});
    left &= ~levels;
  }
  group.released = true;
  group.release_time = CPlatformServices::GetTickMs();
}

void CJoystickTable::Take(const TCrosspoint& crosspoint) {
  panel_->TakeCrosspoint(crosspoint.source, crosspoint.dest, crosspoint.levels);
}

}  // namespace zor
