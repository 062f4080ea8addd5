// What a display panel's displays and lamps show.
#include <utility>

#include "base/element_at.h"
#include "syscon/panels/display_panel.h"
#include "syscon/platform/periods.h"

namespace zor {
namespace {

using enum EButtonType;

// Longer names are cut to this many characters by ShowName.
constexpr size_t kShownNameLength = 8;
// The limit that RenderTemporaryPreset sets on a preset that is not taken.
constexpr uint32_t kPresetShownMs = 5000;
constexpr std::string_view kNoSuchSource = "Srce???";
constexpr std::string_view kNoSuchDest = "Dest???";

}  // namespace

// ---- Displays ----

void CDisplayPanel::RenderDisplays() {
  // Drawing in index order decides which display uses up a trigger when several could.
  for (int k = 0; k < model().displays; ++k) RenderDisplay(displays_[k], keys_[k]);
}

void CDisplayPanel::RenderDisplay(Display& display, CPanelKey& cell) {
  const Content content = display.content;
  // Handled before the subpanel check, because RenderEntry deals with a missing subpanel in its
  // own way.
  if (content == Content::kEntry || content == Content::kEntryOrPreset) {
    return RenderEntry(display, cell);
  }
  const Subpanel* const subpanel = ElementAt(subpanels_, display.subpanel);
  // A display may be configured with no subpanel, index -1, and is then blank.
  if (subpanel == nullptr) return cell.Clear();
  const bool temporary = model().type == kPresetPanel;
  const TLevel common_levels = subpanel->levels & display.levels;

  switch (content) {
    case Content::kDestination:
      return ShowDestination(cell, *subpanel);
    case Content::kDestinationOrPreset:
      return temporary ? RenderTemporaryPreset(display, cell) : ShowDestination(cell, *subpanel);
    case Content::kPreset:
      if (temporary) return RenderTemporaryPreset(display, cell);
      return ShowName(cell, ENameKind::kSource, subpanel->preset);
    case Content::kPresetOrError:
      // The order matters: not_found_ is cleared only if a take was pending. Both flags are used
      // up here, so the error is set for one drawing and the next one goes back to the preset.
      if (std::exchange(take_trigger_, false) && std::exchange(not_found_, false)) {
        return cell.SetText(kNoSuchSource);
      }
      return ShowName(cell, ENameKind::kSource, subpanel->preset);
    case Content::kRoutedSource: {
      // With many destinations each display has its own destination and is limited to its own
      // levels. Otherwise it follows the selection of the subpanel.
      const int dest = HasManyDestinations() ? display.dest : subpanel->dest;
      const TLevel levels = HasManyDestinations() ? common_levels : subpanel->levels;
      return ShowRouted(cell, dest, GetRoutedSourceOnLevels(dest, levels), input_output_mode_);
    }
    case Content::kLevelSource:
      return ShowRouted(cell, subpanel->dest,
                        GetRoutedSource(subpanel->dest, LowestLevel(common_levels)), false);
    default:
      return cell.SetText(display.text != nullptr ? display.text : "");
  }
}

// A preset is shown until it is taken, for a few seconds at most, and is then dropped.
void CDisplayPanel::RenderTemporaryPreset(Display& display, CPanelKey& cell) {
  // Indexed directly, which relies on RenderDisplay having checked the subpanel.
  Subpanel& subpanel = subpanels_[display.subpanel];
  const bool shows_dest = display.content == Content::kDestinationOrPreset;
  const TSrcDest routed = GetSubpanelSource(subpanel.dest, subpanel);
  // Kept in the display between drawings. It has a value only while the preset is being shown.
  std::optional<uint32_t>& since = display.preset_shown_since;

  // Another press restarts the full time.
  if (std::exchange(preset_trigger_, false)) since = CPlatformServices::GetTickMs();
  // Without a pending take, not_found_ is left for whoever it concerns.
  const bool failed = take_trigger_ && std::exchange(not_found_, false);
  // A source display waits until the routed source equals the preset, so the trigger can stay set
  // over several drawings. A display that shows the destination does not wait for the route.
  const bool taken = take_trigger_ && (shows_dest || (!failed && routed == subpanel.preset));
  if (taken) take_trigger_ = false;
  if (failed || taken || (since && HasPassed(kPresetShownMs, *since))) {
    since.reset();
  }

  if (since) return ShowName(cell, ENameKind::kSource, subpanel.preset);
  // Dropped from the subpanel and not just hidden, so a later take cannot use a source that is no
  // longer shown. This happens at every drawing without a running timer.
  subpanel.preset = kInvalidSrcDest;
  if (failed) return cell.SetText(kNoSuchSource);
  if (shows_dest) return ShowDestination(cell, subpanel);
  ShowRouted(cell, subpanel.dest, routed, input_output_mode_);
}

void CDisplayPanel::RenderEntry(const Display& display, CPanelKey& cell) const {
  const Entry* const entry = ElementAt(entries_, display.subpanel);
  if (display.content == Content::kEntryOrPreset) {
    // Also protects the direct index into subpanels_ below.
    if (entry == nullptr) return;
    const Subpanel& subpanel = subpanels_[display.subpanel];
    // With nothing typed the preset is shown, even if not_found_ is set.
    if (!destination_mode_ && entry->text.empty()) {
      return ShowName(cell, ENameKind::kSource, subpanel.preset);
    }
    if (destination_mode_ && list_destination_shown_ && model().type == kMultiDestKeypadPanel) {
      return ShowDestination(cell, subpanel);
    }
  }
  // Text survives a failed kTake, so the error covers it until a key that adds text resets
  // not_found_.
  if (not_found_) return cell.SetText(destination_mode_ ? kNoSuchDest : kNoSuchSource);
  cell.SetText(entry != nullptr ? entry->text.view() : "");
}

void CDisplayPanel::ShowName(CPanelKey& cell, ENameKind kind, int number) const {
  // A number past the last name, such as an unset preset, gives a blank cell.
  cell.SetText(
      BoundedText(number < names().count(kind) ? NameOf(kind, number) : "", kShownNameLength));
}

// A destination without a name leaves the cell as it is.
void CDisplayPanel::ShowDestination(CPanelKey& cell, const Subpanel& subpanel) const {
  if (subpanel.dest >= names().dest_count()) {
    cell.Clear();
  } else if (input_output_mode_ && subpanel.levels != 0) {
    cell.Printf("O/P %d", subpanel.dest + 1);
  } else if (names().GetName(ENameKind::kDest, subpanel.dest) != nullptr) {
    ShowName(cell, ENameKind::kDest, subpanel.dest);
  }
}

// What a monitor output carries is a destination.
void CDisplayPanel::ShowRouted(CPanelKey& cell, int dest, TSrcDest source, bool as_number) const {
  const ENameKind kind = IsMonitorOutput(dest) ? ENameKind::kDest : ENameKind::kSource;
  // Shown 1-based, so index 4 reads "I/P 5". An unset source fails this test and ends up blank
  // through ShowName.
  if (as_number && source < names().count(kind)) {
    cell.Printf(kind == ENameKind::kDest ? "O/P %d" : "I/P %d", source + 1);
  } else {
    ShowName(cell, kind, source);
  }
}

// ---- Lamps ----

void CDisplayPanel::RenderLamps() {
  // Keys are done in index order, and level keys can change level_bit on the way. A source key
  // ahead of them follows the change one drawing later.
  for (int index = 0; index < model().first_plain_key; ++index) {
    keys_[index].SetLamp(LampOf(ResolveKey(index)));
  }
}

ELamp CDisplayPanel::LampOf(const Key& key) {
  if (key.type == kSource) return SourceLamp(key);
  return IsLit(key) ? ELamp::kOn : ELamp::kOff;
}

ELamp CDisplayPanel::SourceLamp(const Key& key) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  const Scrolled source = GetScrollOffset(key, ENameKind::kSource);
  TLevel levels = LevelsInUse(subpanel);
  // Without breakaway display, source lamps follow just the lowest level in use. That applies only
  // while level_bit is set and still among the selected levels; otherwise all levels in use are
  // compared.
  if (!show_breakaway_ && (subpanel.levels & subpanel.level_bit) != 0) {
    levels = LevelBit(LowestLevel(levels));
  }
  const Route route =
      source.offered() ? RouteOf(source.number, subpanel.dest, levels) : Route::kNone;
  if (route == Route::kNone) return ELamp::kOff;
  // A source routed on only some of the levels counts as fully on when breakaway is not shown.
  return route == Route::kSomeLevels && show_breakaway_ ? ELamp::kPartly : ELamp::kOn;
}

// Not a pure query: for level keys it goes through LightLevel, which may change the subpanel.
bool CDisplayPanel::IsLit(const Key& key) {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  // Compares the number that the key stands for after scrolling, so the same key can go dark when
  // its page is shifted. A number that is not offered never lights it.
  const auto offers = [&](ENameKind kind, int number) {
    const Scrolled choice = GetScrollOffset(key, kind);
    return choice.offered() && choice.number == number;
  };

  switch (key.type) {
    case kPanelLock:
    case kLocks:
      return IsLockShown(key);
    case kLastMenu:
      return primary_.previous == primary_.current;
    case kPrimaryMenu:
      return key.value == primary_.current;
    case kSecondaryMenu:
      return key.value == secondary_.current;
    case kInputOutputMode:
      return input_output_mode_;
    case kProgramMode:
      return program_mode_;
    case kDestinationMode:
      return destination_mode_;
    case kDestination:
      return offers(ENameKind::kDest, subpanel.dest);
    case kSourcePreset:
    case kSourcePresetDisplay:
      return offers(ENameKind::kSource, subpanel.preset);
    case kOutputMonitor1:
    case kOutputMonitor2:
      // The source routed to a monitor output is itself a destination number, so it is compared
      // with what the key offers as a destination. Level 0 stands for the whole output.
      return offers(ENameKind::kDest, GetRoutedSource(MonitorOf(key), 0));
    case kTakeLevelPreset:
      // Lit for any preset, whichever level the key takes.
      return subpanel.preset != kInvalidSrcDest;
    case kLevel:
    case kLevelMask:
      return LightLevel(key);
    case kLevelStatus:
      return HasLevel(subpanel.levels, key.value);
    case kEnable:
      return keys_[key.index].held();
    case kSrcShift:
      return GetScrollOffset(key, ENameKind::kSource).shifted;
    case kDstShift:
      return GetScrollOffset(key, ENameKind::kDest).shifted;
    default:
      return false;
  }
}

// The lowest level that has ever been lit becomes the one that source lamps follow.
bool CDisplayPanel::LightLevel(const Key& key) {
  Subpanel* const subpanel = SubpanelOf(key);
  const TLevel bit = LevelBit(LevelOf(key));
  // A level that is switched off does not reset level_bit, which is why SourceLamp checks it
  // against the selected levels.
  if (subpanel == nullptr || (subpanel->levels & bit) == 0) return false;
  // Zero means that no level has been lit yet. After 0b0100, lighting 0b0010 lowers the value, and
  // lighting 0b1000 later leaves it at 0b0010.
  if (subpanel->level_bit == 0 || bit < subpanel->level_bit) subpanel->level_bit = bit;
  return true;
}

}  // namespace zor
