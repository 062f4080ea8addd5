// What keys do on every hosted panel. A press that a lock forbids sets the refused flag; one whose
// numbers are out of range does nothing at all.
#include <algorithm>

#include "syscon/core/protocol.h"
#include "syscon/panels/hosted_panel.h"

namespace zor {

using enum EButtonType;

// ---- Dispatch ----

void CHostedPanel::OnKey(int number, bool pressed, bool repeat) {
  // Key numbers arrive counted from 1 and become indexes from 0 here: with 32 keys, 32 gives index
  // 31 and 33 is dropped. online_ is tested first, so model_ is not read while the panel is
  // offline.
  if (online_ && number >= 1 && number <= model_->keys) HandleKey(number - 1, pressed, repeat);
}

// AdmitKey lets these types act again on auto-repeat. Toggles have to stay out, or a lock or shift
// key that is held down would flip to and fro.
bool CHostedPanel::IsScrollType(EButtonType type) {
  return IsOneOf(type, kSrcScrollUp, kDstScrollUp, kSrcScrollDown, kDstScrollDown,
                 kPreviousDestination, kNextDestination, kPreviousSource, kNextSource,
                 kPrevSourcePreset, kNextSourcePreset, kDestScrollKey, kSrcScrollKey);
}

std::optional<CHostedPanel::Key> CHostedPanel::AdmitKey(int index, bool pressed, bool repeat) {
  const Key key = ResolveKey(index);
  // Recorded before any test, so that releases, repeats and presses that the panel lock refuses
  // all count. IsEnabled relies on this to know which Enable keys are down.
  keys_[index].set_held(pressed);
  if (!pressed || (repeat && !IsScrollType(key.type))) return std::nullopt;
  // The key that lifts the panel lock must itself pass the lock, or no key could turn it off. Keys
  // of the same two types with another lock kind are refused like the rest.
  const bool unlocks =
      IsOneOf(key.type, kPanelLock, kLocks) && LockKindOf(key) == ELockKind::kPanel;
  if (panel_lock_ && !unlocks) {
    Refuse();
    return std::nullopt;
  }
  return key;
}

// Panel-wide types are finished here. The rest need a subpanel, and are dropped without a refusal
// when SubpanelOf finds none. CLegendKeyPanel overrides this to pick out its preset keys first.
void CHostedPanel::HandleKey(int index, bool pressed, bool repeat) {
  const std::optional<Key> key = AdmitKey(index, pressed, repeat);
  if (!key) return;
  switch (key->type) {
    case kNone:
      Refuse();
      return;
    case kPanelLock:
    case kLocks:
      return ToggleLock(*key);
    case kLastMenu:
      return SelectMenu(primary_, primary_.previous);
    case kPrimaryMenu:
      return SelectMenu(primary_, key->value);
    case kSecondaryMenu:
      return SelectMenu(secondary_, key->value);
    case kInputOutputMode:
      input_output_mode_ = !input_output_mode_;
      return;
    case kProgramMode:
      program_mode_ = !program_mode_;
      return;
    case kSrcScrollUp:
    case kSrcScrollDown:
      return Scroll(*key, ENameKind::kSource, key->type == kSrcScrollDown);
    case kDstScrollUp:
    case kDstScrollDown:
      return Scroll(*key, ENameKind::kDest, key->type == kDstScrollDown);
    case kSrcShift:
      return Shift(*key, ENameKind::kSource);
    case kDstShift:
      return Shift(*key, ENameKind::kDest);
    case kSystemSalvo:
      return FireSalvo(*key);
    case kOutputMonitor1:
    case kOutputMonitor2:
      return MonitorTake(*key);
    case kProgrammableDestination:
    case kProgrammableSource:
    case kProgrammablePreset:
      // In program mode the key learns instead of acting. Otherwise it falls through on purpose,
      // and acts on its subpanel with the value that it has learnt.
      if (program_mode_) return ProgrammableKey(*key);
      [[fallthrough]];
    default:
      if (Subpanel* const subpanel = SubpanelOf(*key)) HandleSubpanelKey(*key, *subpanel);
  }
}

void CHostedPanel::HandleSubpanelKey(const Key& key, Subpanel& subpanel) {
  switch (key.type) {
    case kSource:
      // Goes by the scrolled number, whereas a programmable source below uses its stored value
      // wherever the panel has scrolled to.
      return TakeSource(subpanel, GetScrollOffset(key, ENameKind::kSource).number);
    case kProgrammableSource:
      return TakeSource(subpanel, key.value);
    case kPreviousSource:
    case kNextSource:
      return TakeNeighbour(key, subpanel);
    case kProgrammablePreset:
      subpanel.preset = key.value;
      return;
    case kDestination:
    case kDestinationStatus:
      return SelectDestinationOffset(key, subpanel);
    case kDestSrcDisplay:
    case kProgrammableDestination:
      return SelectDestination(subpanel, key.value);
    case kPreviousDestination:
      return PreviousDestination(key, subpanel);
    case kNextDestination:
      return NextDestination(key, subpanel);
    case kLevel:
    case kLevelStatus:
      return ToggleLevel(subpanel, key.value);
    case kLevelMask:
      // The value is the mask plus one, and 0 stands for no mask: 4 toggles mask 3, the two lowest
      // bits.
      if (key.value != 0) ToggleLevelMask(subpanel, static_cast<TLevel>(key.value - 1));
      return;
    default:
      return;
  }
}

// ---- Guards ----

// Always false, for the caller to return.
bool CHostedPanel::Refuse() {
  refused_ = true;
  return false;
}

// Enable keys work as a chord: each key that now resolves to kEnable must be held at the same
// time. A panel without such a key is enabled.
bool CHostedPanel::IsEnabled() {
  for (int index = 0; index < kPanelKeys; ++index) {
    if (ResolveKey(index).type == kEnable && !keys_[index].held()) return false;
  }
  return true;
}

bool CHostedPanel::CheckEnabled() { return IsEnabled() || Refuse(); }

// A lock, a missing Enable or a protect flag is a refusal, while a destination that does not exist
// just gives false. Pass the destination whose route would change; for MonitorTake that is the
// monitor, not subpanel.dest.
bool CHostedPanel::CheckTakeAllowed(const Subpanel& subpanel, int dest) {
  if (subpanel.locked || !IsEnabled() || IsProtected(dest)) return Refuse();
  return IsScDest(dest);
}

// ---- Selections ----

TSharedSelection* CHostedPanel::SharedBy(const Subpanel& subpanel) const {
  // Only the first subpanel shares its selection. It is recognised by address, so callers must
  // pass a reference into subpanels_ and not a copy.
  return &subpanel == &subpanels_[0] ? shared_ : nullptr;
}

void CHostedPanel::AdoptSharedSelection(Subpanel& subpanel) {
  if (const TSharedSelection* const shared = SharedBy(subpanel)) {
    subpanel.dest = shared->dest;
    subpanel.levels = shared->levels;
  }
}

// Both copies are written, because TakeSource adopts the shared one first and would otherwise undo
// the new choice.
void CHostedPanel::SetDestination(Subpanel& subpanel, TSrcDest dest) {
  subpanel.dest = dest;
  if (TSharedSelection* const shared = SharedBy(subpanel)) shared->dest = dest;
}

void CHostedPanel::SelectDestination(Subpanel& subpanel, int dest) {
  if (subpanel.locked) {
    Refuse();
  } else if (dest < names_->dest_count()) {
    SetDestination(subpanel, static_cast<TSrcDest>(dest));
  }
}

void CHostedPanel::SelectDestinationOffset(const Key& key, Subpanel& subpanel) {
  SelectDestination(subpanel, GetScrollOffset(key, ENameKind::kDest).number);
}

// `bound` is one past the highest number to reach, or 0 for none. With bound 5, 3 gives 4 and 4
// stays; with bound 0 and 20 names, 19 wraps to 0.
TSrcDest CHostedPanel::StepUp(TSrcDest number, int bound, int count) {
  const int last = bound != 0 ? bound - 1 : count != 0 ? count - 1 : 1;
  if (number < last) return static_cast<TSrcDest>(number + 1);
  return bound != 0 ? number : TSrcDest{0};
}

// Here `bound - 1` is the lowest number to reach. With bound 5, 6 gives 5 and 4 stays; with bound
// 0 and 20 names, 0 wraps to 19. An empty table leaves 0 alone, as there is no last entry to wrap
// to.
TSrcDest CHostedPanel::StepDown(TSrcDest number, int bound, int count) {
  if (number > std::max(bound - 1, 0)) return static_cast<TSrcDest>(number - 1);
  return bound != 0 || count == 0 ? number : static_cast<TSrcDest>(count - 1);
}

void CHostedPanel::PreviousDestination(const Key& key, Subpanel& subpanel) {
  // Refuse returns false, so a locked subpanel sets the flag and skips the step.
  if (!subpanel.locked || Refuse()) {
    SetDestination(subpanel, StepDown(subpanel.dest, key.value, names_->dest_count()));
  }
}

void CHostedPanel::NextDestination(const Key& key, Subpanel& subpanel) {
  if (!subpanel.locked || Refuse()) {
    SetDestination(subpanel, StepUp(subpanel.dest, key.value, names_->dest_count()));
  }
}

void CHostedPanel::ToggleLevelMask(Subpanel& subpanel, TLevel levels) {
  // Each level in the mask flips by itself: levels 5 with mask 3 become 6.
  subpanel.levels ^= levels;
  if (TSharedSelection* const shared = SharedBy(subpanel)) shared->levels = subpanel.levels;
}

// Choosing the present preset again clears it. False means that the source is out of range and the
// preset is unchanged.
bool CHostedPanel::TogglePreset(Subpanel& subpanel, int source) const {
  if (source >= names_->source_count()) return false;
  subpanel.preset = subpanel.preset == source ? kInvalidSrcDest : static_cast<TSrcDest>(source);
  return true;
}

void CHostedPanel::StepPresetUp(Subpanel& subpanel, int bound) const {
  subpanel.preset = subpanel.preset == kInvalidSrcDest
                        ? TSrcDest{0}
                        : StepUp(subpanel.preset, bound, names_->source_count());
}

// Moves by one page of keys. With first 10, limit 30 and 8 keys, scrolling down gives offsets 8,
// 16 and then 0, as 24 is past the 20 numbers in the range. Scrolling up stops at 0 and does not
// wrap.
void CHostedPanel::Scroll(const Key& key, ENameKind kind, bool down) {
  ScrollRange* const range = RangeOf(key, kind);
  if (range == nullptr || range->key_count == 0) return;
  if (down) {
    range->offset += range->key_count;
    if (range->offset >= range->limit - range->first) range->offset = 0;
  } else {
    range->offset = std::max(range->offset - range->key_count, 0);
  }
}

void CHostedPanel::Shift(const Key& key, ENameKind kind) {
  ScrollRange* const range = RangeOf(key, kind);
  // Any offset other than 0, even one left by scrolling, goes back to 0; only from 0 does the key
  // jump by its value.
  if (range != nullptr && range->key_count != 0) range->offset = range->offset == 0 ? key.value : 0;
}

// The key learns the subpanel's destination or preset.
void CHostedPanel::ProgrammableKey(const Key& key) {
  // One press ends program mode, even when the subpanel has no valid preset and the key keeps its
  // earlier value.
  program_mode_ = false;
  const Subpanel* const subpanel = SubpanelOf(key);
  if (subpanel == nullptr) return;
  if (key.type == kProgrammableDestination) {
    key.button->value = subpanel->dest;
  } else if (IsScSource(subpanel->preset)) {
    key.button->value = subpanel->preset;
  }
}

// ---- Locks ----

void CHostedPanel::ToggleLock(const Key& key) {
  const ELockKind kind = LockKindOf(key);
  // Done before the subpanel is looked up, since the panel lock needs none.
  if (kind == ELockKind::kPanel) panel_lock_ = !panel_lock_;

  Subpanel* const subpanel = SubpanelOf(key);
  if (subpanel == nullptr) return;
  if (kind == ELockKind::kSubpanel) subpanel->locked = !subpanel->locked;
  if (kind == ELockKind::kRouter) LockDestination(subpanel->dest);
  if (kind == ELockKind::kDestination && IsScDest(subpanel->dest)) {
    protected_[subpanel->dest] = !protected_[subpanel->dest];
  }
}

void CHostedPanel::LockDestination(int dest) {
  TDestLock lock = kDestFree;
  // The request is the opposite of the present state, so nothing is sent when that state cannot be
  // had.
  if (!GetDestLock(dest, lock)) return;
  const TSrcDest physical = names_->MapToPhysical(ENameKind::kDest, dest);
  if (!protocol_->LockTake(physical, lock == kDestFree ? kDestLocked : kDestFree)) Refuse();
}

// ---- Takes ----

void CHostedPanel::TakeSource(Subpanel& subpanel, int source) {
  // Has to come before the check, which must test the destination that the take will really use.
  AdoptSharedSelection(subpanel);
  if (CheckTakeAllowed(subpanel, subpanel.dest) && source < names_->source_count()) {
    TakeCrosspoint(source, subpanel.dest, subpanel.levels);
  }
}

void CHostedPanel::TakeNeighbour(const Key& key, Subpanel& subpanel) {
  const int current = GetSubpanelSource(subpanel.dest, subpanel);
  const int wanted = key.type == kNextSource ? current + 1 : current - 1;
  // `current` is tested as well, because Previous could step back into range from a number outside
  // it: with 20 sources, 20 would give 19.
  if (wanted < 0 || std::max(current, wanted) >= names_->source_count()) return;
  // The amount scrolled is added to the neighbour: with source 6 routed and a scroll of 8, Next
  // asks for 7 + 8 = 15. TakeSource tests the upper limit again, since the sum may pass it.
  const int offset = GetScrollOffset(key, ENameKind::kSource).number - key.value;
  TakeSource(subpanel, wanted + offset);
}

// A monitor's "source" is the destination that it is to watch.
void CHostedPanel::MonitorTake(const Key& key) {
  if (router_ == nullptr) {
    Refuse();
    return;
  }
  const Subpanel* const subpanel = SubpanelOf(key);
  const TSrcDest monitor = MonitorOf(key);
  if (subpanel == nullptr || !IsScDest(monitor) || !CheckTakeAllowed(*subpanel, monitor)) return;
  const int watched = GetScrollOffset(key, ENameKind::kDest).number;
  if (watched < names_->dest_count()) TakeCrosspoint(watched, monitor, subpanel->levels);
}

void CHostedPanel::FireSalvo(const Key& key) {
  // A salvo that was refused or failed leaves the record of the last one as it was.
  if (!FireSystemSalvo(key.value)) return;
  last_salvo_key_ = key.index;
  last_salvo_time_ = CPlatformServices::GetTickMs();
}

bool CHostedPanel::FireSystemSalvo(int salvo) { return CheckEnabled() && protocol_->Salvo(salvo); }

}  // namespace zor
