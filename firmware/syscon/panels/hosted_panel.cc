// CHostedPanel's state and its view of the router. What keys do is in hosted_panel_keys.cc.
#include "syscon/panels/hosted_panel.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/element_at.h"
#include "syscon/config/config_file.h"
#include "syscon/config/router_holder.h"
#include "syscon/core/protocol.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/platform/periods.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

using enum EButtonType;

// While this time runs, the key pressed last shows its salvo whatever the router does; after it,
// IsSalvoShown goes by the protocol alone.
constexpr uint32_t kSalvoShownMs = 1000;

// The buttons that kSparseLegendPanel leaves out of every menu.
constexpr uint8_t kUnfittedKeys[] = {8, 9, 10, 12, 13, 14, 24, 25, 26, 27, 28, 29, 30, 31, 40, 46};

}  // namespace

// `button_text` is a pointer to a member of TButtonConfig, and CopyMenus reads through it which
// text to keep for each button. Everything else waits for Bind.
CHostedPanel::CHostedPanel(EPanelFamily family, ButtonText button_text)
    : family_(family), button_text_(button_text) {}

EPanelFamily CHostedPanel::FamilyOfType(int type) {
  const TPanelModel* const model = FindPanelModel(type);
  return model != nullptr ? model->family : EPanelFamily::kNone;
}

// ---- Life cycle ----

bool CHostedPanel::Bind(int address, int type, CProtocol* protocol, CProtocolManager* manager,
                        const CPanelConfig* config, CNameTable* names) {
  address_ = address;
  model_ = FindPanelModel(type);
  protocol_ = protocol;
  manager_ = manager;
  names_ = names;
  router_ = nullptr;
  shared_ = nullptr;
  online_ = false;
  refused_ = false;
  show_breakaway_ = true;
  for (CPanelKey& key : keys_) key.Init(EKeyKind::kPlain);
  // Tested only after the members are set, so after a false return the pointers may be null.
  // Nothing that uses model_, names_ or manager_ may run then.
  return protocol != nullptr && manager != nullptr && config != nullptr && names != nullptr &&
         FamilyOfType(type) == family_;
}

// Needs a Bind that returned true, because manager_, model_ and `config` are used here without a
// test.
bool CHostedPanel::ApplyConfig(const CPanelConfig* config) {
  router_ = manager_->GetLocalRouter();
  CopyMenus(*config);

  for (int i = 0; i < kSubpanels; ++i) {
    // Without a configured default, subpanel 0 starts on destination 0, subpanel 1 on destination
    // 1 and so on, each with all levels.
    Subpanel& subpanel = subpanels_[i] = {};
    subpanel.levels = kScAllLevels;
    subpanel.dest = static_cast<TSrcDest>(i);
    if (const TSubpanelConfig* const defaults = config->GetSubpanel(i)) {
      subpanel.levels = static_cast<TLevel>(defaults->levels);
      // The file counts destinations from 1: 3 becomes 2, while 0 and anything negative become -1.
      subpanel.dest = ToSrcDest(std::max<int>(defaults->dest, 0) - 1);
      subpanel.level_bit = LevelBit(LowestLevel(subpanel.levels & kScAllLevels));
    }
  }

  // Cleared first so that no input of an earlier configuration stays. The loop ends at the first
  // input that is null, so those after a gap are not read.
  joystick_.Clear(this);
  for (int i = 0; const TJoystickConfig* const input = config->GetJoystick(i); ++i) {
    joystick_.Add(i, input->mode, input->source, input->dest, static_cast<TLevel>(input->level));
  }
  return true;
}

void CHostedPanel::CopyMenus(const CPanelConfig& config) {
  areas_ = config.areas();
  for (int m = 0; m < kPanelMenus; ++m) {
    // Emptied before the null test, so a menu that is not configured ends up with blank buttons,
    // not with those of the last user.
    TMenuOf<Button>& menu = menus_[m] = {};
    const TMenuConfig* const configured = config.GetMenu(m);
    if (configured == nullptr) continue;
    menu.name = configured->name;
    menu.secondary_name = configured->secondary_name;
    for (int b = 0; const TButtonConfig& button : configured->buttons) {
      menu.buttons[b++] = {button, button.*button_text_};
    }
  }
  if (model_->type != kSparseLegendPanel) return;
  // Has to follow the copying, which would fill these keys again. As kFixed they get no scroll
  // range, and blanking them in every menu leaves them no function.
  for (const uint8_t key : kUnfittedKeys) {
    areas_[key] = EMenuArea::kFixed;
    for (TMenuOf<Button>& menu : menus_) menu.buttons[key] = {};
  }
}

// Destinations and levels of the subpanels stay as they are; only locks, presets and modes go.
// Both menu choices are zeroed before SelectMenu, since it recounts the keys of both areas.
void CHostedPanel::Reset() {
  primary_ = secondary_ = {};
  panel_lock_ = snapshot_ = program_mode_ = input_output_mode_ = false;
  protected_.fill(false);
  for (Subpanel& subpanel : subpanels_) {
    subpanel.locked = false;
    subpanel.preset = subpanel.second_source = kInvalidSrcDest;
  }
  last_salvo_key_.reset();
  SelectMenu(primary_, 0);
  // Buddies see this panel's first subpanel at once, in place of what was shared before.
  if (shared_ != nullptr) *shared_ = {subpanels_[0].dest, subpanels_[0].levels};
}

// ---- Keys and cells ----

int CHostedPanel::RemapKey(int position) const {
  // A position that the model's table does not cover stands for itself.
  const uint8_t* const key = ElementAt(model_->key_at_position, position);
  return key != nullptr ? *key : position;
}

int CHostedPanel::RemapUpdateKey(int position) const {
  return model_->updates_remapped ? RemapKey(position) : position;
}

// Reading clears the flag, so a refused press is reported once.
bool CHostedPanel::TakeRefusedFlag() { return std::exchange(refused_, false); }

EButtonType CHostedPanel::GetKeyButtonType(int i) const {
  return IsKey(i) ? keys_[i].button_type() : kNone;
}

void CHostedPanel::MarkKeyChanged(int i) {
  if (IsKey(i)) keys_[i].MarkChanged();
}

// Keys outside the two menu areas run the button of menu 0. `index` is not checked and must be
// below kPanelKeys. The result is a snapshot: after a menu change it still points to the button of
// the old menu.
CHostedPanel::Key CHostedPanel::ResolveKey(int index) {
  const EMenuArea area = areas_[index];
  int menu = 0;
  if (area == EMenuArea::kPrimary) menu = primary_.current;
  if (area == EMenuArea::kSecondary) menu = secondary_.current;
  Button& button = menus_[menu].buttons[index];
  return {index, area, button.type, button.value, button.subpanel, &button};
}

CHostedPanel::Subpanel* CHostedPanel::SubpanelOf(const Key& key) {
  return ElementAt(subpanels_, key.subpanel);
}

const CHostedPanel::Subpanel& CHostedPanel::ViewSubpanel(int index) const {
  // Static because a reference to it is returned.
  static constexpr Subpanel kMissing = {0, kInvalidSrcDest, false, kInvalidSrcDest, kInvalidSrcDest,
                                        0};
  const Subpanel* const subpanel = ElementAt(subpanels_, index);
  return subpanel != nullptr ? *subpanel : kMissing;
}

// ---- Menus and scrolling ----

void CHostedPanel::SelectMenu(MenuChoice& choice, int menu) {
  // Selecting 5 while 2 is current leaves 5 current and 2 previous. A number past the last menu
  // keeps the choice, but the steps below still run.
  if (menu < kPanelMenus) choice.previous = std::exchange(choice.current, menu);
  // CountScrollKey adds to what it finds, so the ranges must be emptied first. This also drops the
  // scroll offsets of both areas, not just of the one whose menu changes.
  ResetScrollGroups();
  for (int index = 0; index < kPanelKeys; ++index) CountScrollKey(ResolveKey(index));
  layout_changed_ = true;
}

void CHostedPanel::ResetScrollGroups() {
  const auto empty_range = [](int count) {
    return ScrollRange{
        .offset = 0, .key_count = 0, .first = kInvalidSrcDest, .limit = std::max(count - 1, 0)};
  };
  primary_groups_.fill({empty_range(names_->source_count()), empty_range(names_->dest_count())});
  secondary_groups_ = primary_groups_;
}

// Called once for each key after ResetScrollGroups. Types that are not sources are looked up as
// destinations, and those that are neither are dropped further down.
void CHostedPanel::CountScrollKey(const Key& key) {
  const bool source = IsOneOf(key.type, kSource, kSourcePreset, kSrcScrollDown);
  const ENameKind kind = source ? ENameKind::kSource : ENameKind::kDest;
  ScrollRange* const range = RangeOf(key, kind);
  if (range == nullptr || !IsScSource(key.value)) return;

  // A scroll-down key only sets the limit and does not count as a key of the range: a value of 40
  // makes the limit 40.
  if (IsOneOf(key.type, kSrcScrollDown, kDstScrollDown)) {
    range->limit = key.value != 0 ? key.value : names_->count(kind);
    return;
  }
  const bool dest =
      IsScDest(key.value) && IsOneOf(key.type, kDestination, kOutputMonitor1, kOutputMonitor2,
                                     kDestSrcTake, kDestSrcTakeClear);
  if (!source && !dest) return;
  ++range->key_count;
  range->first = std::min<int>(range->first, key.value);
  if (dest && range->limit < range->first) range->limit = range->key_count;
}

const CHostedPanel::ScrollRange* CHostedPanel::RangeOf(const Key& key, ENameKind kind) const {
  const ScrollGroup* const group = ElementAt(
      key.area == EMenuArea::kPrimary ? primary_groups_ : secondary_groups_, key.subpanel);
  // Needed because a fixed key would otherwise fall into the secondary groups, which the choice
  // above takes for everything not primary.
  if (key.area == EMenuArea::kFixed || group == nullptr) return nullptr;
  return kind == ENameKind::kSource ? &group->sources : &group->dests;
}

CHostedPanel::ScrollRange* CHostedPanel::RangeOf(const Key& key, ENameKind kind) {
  // The cast is sound because this overload runs only on a non-const object, and the range is a
  // member of it.
  return const_cast<ScrollRange*>(std::as_const(*this).RangeOf(key, kind));
}

CHostedPanel::Scrolled CHostedPanel::GetScrollOffset(const Key& key, ENameKind kind) const {
  const ScrollRange* const range = RangeOf(key, kind);
  if (range == nullptr || range->offset == 0) return {key.value, names_->count(kind), false};
  // With offset 8 and limit 15, a key of value 5 gives 13 of 16 and is offered; value 9 gives 17
  // and is not. An unscrolled key is measured against the count of names instead.
  return {key.value + range->offset, range->limit + 1, true};
}

// ---- The router ----

bool CHostedPanel::TakeCrosspoint(int source, int dest, TLevel levels) {
  // Nothing out of range has any level.
  levels = LevelsWhere(levels, [&](int level) {
    return names_->DestinationHasLevel(dest, level) && names_->SourceHasLevel(source, level);
  });
  // With no common level, nothing is sent to the protocol.
  if (levels == 0) return false;
  // Mapped only now, because the level tests above work on the panel's own numbers and the
  // protocol wants the system's.
  const TSrcDest physical_source = names_->MapToPhysical(ENameKind::kSource, source);
  const TSrcDest physical_dest = names_->MapToPhysical(ENameKind::kDest, dest);
  ScTrace(ScTraceCategory::kTake,
          "PANEL_XPT: Panel %x DST %d SRC %d L%x remapped to DST %d SRC %d L%x\n", address_,
          dest + 1, source + 1, levels, physical_dest + 1, physical_source + 1, levels);
  return protocol_->Take(physical_source, physical_dest, levels);
}

// Maps both ways: the destination to the system's number for the question, the source back to the
// panel's number for the answer.
TSrcDest CHostedPanel::GetRoutedSource(int dest, int level) const {
  const TSrcDest source = manager_->GetSource(names_->MapToPhysical(ENameKind::kDest, dest), level);
  return names_->MapToLogical(ENameKind::kSource, source);
}

TSrcDest CHostedPanel::GetRoutedSourceOnLevels(int dest, TLevel levels) const {
  levels = LevelsWhere(levels, [&](int level) { return names_->DestinationHasLevel(dest, level); });
  return GetRoutedSource(dest, LowestLevel(levels));
}

TSrcDest CHostedPanel::GetSubpanelSource(int dest, const Subpanel& subpanel) const {
  return GetRoutedSourceOnLevels(dest, subpanel.levels);
}

// 0b1100 gives 2. Zero is tested apart, since countr_zero would return the width of the mask for
// it.
int CHostedPanel::LowestLevel(TLevel levels) { return levels != 0 ? std::countr_zero(levels) : -1; }

TLevel CHostedPanel::LevelsInUse(const Subpanel& subpanel) const {
  if (subpanel.dest >= names_->dest_count()) return 0;
  return LevelsWhere(subpanel.levels,
                     [&](int level) { return names_->DestinationHasLevel(subpanel.dest, level); });
}

CHostedPanel::Route CHostedPanel::RouteOf(int source, int dest, TLevel levels) const {
  const TLevel carrying =
      LevelsWhere(levels, [&](int level) { return GetRoutedSource(dest, level) == source; });
  // Comes first so that an empty mask reads as kNone; in the comparison below, 0 would equal 0 and
  // read as kAllLevels. With levels 0b011 and the source on level 0 only, the result is
  // kSomeLevels.
  if (carrying == 0) return Route::kNone;
  return carrying == levels ? Route::kAllLevels : Route::kSomeLevels;
}

bool CHostedPanel::GetDestLock(int dest, TDestLock& value) const {
  return manager_->GetLock(names_->MapToPhysical(ENameKind::kDest, dest), value);
}

bool CHostedPanel::IsMonitorOutput(int dest) const {
  const TSrcDest physical = names_->MapToPhysical(ENameKind::kDest, dest);
  // router_ is null from Bind until ApplyConfig, so it is tested before use.
  return router_ != nullptr && IsScDest(physical) && router_->IsMonitorOutput(physical);
}

TSrcDest CHostedPanel::MonitorOf(const Key& key) const {
  if (router_ == nullptr) return kInvalidSrcDest;
  return router_->GetMonitorOutput(key.type == kOutputMonitor1 ? 0 : 1);
}

// ---- What both families show ----

ELockKind CHostedPanel::LockKindOf(const Key& key) {
  return key.type == kPanelLock ? ELockKind::kPanel : static_cast<ELockKind>(key.value);
}

// Locks add up from the widest to the narrowest: a panel lock also lights subpanel, destination
// and router keys, but a protected destination does not light a subpanel key.
bool CHostedPanel::IsLockShown(const Key& key) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  const bool locked = panel_lock_ || subpanel.locked;
  TDestLock lock = kDestFree;
  switch (LockKindOf(key)) {
    case ELockKind::kPanel:
      return panel_lock_;
    case ELockKind::kSubpanel:
      return locked;
    case ELockKind::kDestination:
      return locked || IsProtected(subpanel.dest);
    case ELockKind::kRouter:
      // The manager is asked only when no lock of the panel itself applies, and `lock` counts only
      // when the call succeeds.
      return locked || IsProtected(subpanel.dest) ||
             (GetDestLock(subpanel.dest, lock) && lock == kDestLocked);
    default:
      return false;
  }
}

int CHostedPanel::LevelOf(const Key& key) {
  // A kLevelMask key holds bits, the others a level number: mask 0b100 and number 2 both give 2.
  return key.type == kLevelMask ? LowestLevel(key.value) : key.value;
}

bool CHostedPanel::IsSalvoShown(const Key& key) {
  // Dropped before the comparison, so an expired press no longer lights the key. An empty optional
  // equals no index.
  if (HasPassed(kSalvoShownMs, last_salvo_time_)) last_salvo_key_.reset();
  return last_salvo_key_ == key.index || protocol_->IsSalvoActive(key.value);
}

const char* CHostedPanel::NameOf(ENameKind kind, int index) const {
  const char* const name = names_->GetName(kind, index);
  return name != nullptr ? name : "";
}

}  // namespace zor
