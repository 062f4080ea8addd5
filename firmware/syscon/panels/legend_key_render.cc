// What each type of button shows on a legend key.
#include <algorithm>

#include "base/element_at.h"
#include "base/fixed_string.h"
#include "base/numbers.h"
#include "syscon/panels/legend_key_panel.h"

namespace zor {
namespace {

using enum EButtonType;
using Label = FixedString<CPanelKey::kTextLength>;

// The flash values that scroll and shift keys show.
constexpr uint8_t kArrowUp = 0;
constexpr uint8_t kArrowDown = 1;

// As the setting for kFunctionActive, this turns the separate breakaway colour off in RouteColour.
constexpr uint8_t kWhite = 255;

// By ELockKind, and by button type from kPreviousDestination on.
constexpr std::array<std::string_view, 5> kLockLabels = {"LOCK SUBPN", "LOCK DEST", "LOCK REMT",
                                                         "LOCK PROT", "PANELLOCK"};
constexpr std::array<std::string_view, 6> kStepLabels = {"PREV DEST ", "NEXT DEST ", "PREV SRCE ",
                                                         "NEXT SRCE ", "PREV PSRC ", "NEXT PSRC "};

// False, and the cell untouched, when the button has none.
bool ShowLegend(CPanelKey& cell, std::string_view legend) {
  if (!legend.empty()) cell.SetText(legend);
  return !legend.empty();
}

// Numbers are shown from 1 with at least three digits: source 4 gives "INPUT 005 ", ten
// characters.
void ShowInput(CPanelKey& cell, int source) { cell.Printf("INPUT %-3.3d ", source + 1); }

// The head of `name` with `rest` after it; all of it when there is no rest.
void ShowPair(CPanelKey& cell, const char* name, std::string_view rest) {
  // The head is exactly five characters, cut or padded on the left: "CAMERA 1" with "VT 3" gives
  // "CAMERVT 3", and "VT1" gives "  VT1" as its head. `rest` is copied into a Label because a
  // string_view need not end in the null that %s needs.
  rest.empty() ? cell.SetText(name) : cell.Printf("%5.5s%s", name, Label(rest).c_str());
}

Label Keep(std::string_view text, bool (*wanted)(int)) {
  Label kept;
  for (const char c : text) {
    if (wanted(c)) kept.Append(c);
  }
  return kept;
}

// Shortens a name to fit a key's second line: "MAIN OUT 12" becomes "MAI12".
Label Abbreviate(std::string_view name) {
  constexpr size_t kLength = CPanelKey::kTextLength - CPanelKey::kFirstLineLength;
  constexpr size_t kTail = 2;
  Label text(name);
  // Each step runs only while the text is still too long, so a name loses no more than it must.
  // "VT-1 A" becomes "VT-1A" and keeps its hyphen, as five characters fit.
  if (text.size() > kLength) text = Keep(text, [](int c) { return c != ' '; });
  if (text.size() > kLength) text = Keep(text, IsAlnum);
  if (text.size() <= kLength) return text;
  // The last two characters are kept because names in a series often differ only in a number at
  // the end.
  Label ends(text.view().substr(0, kLength - kTail));
  ends.Append(text.view().substr(text.size() - kTail));
  return ends;
}

}  // namespace

// Render writes the text or flash first and returns a colour by meaning; CodeOf then turns that
// into the code set in the panel's configuration.
void CLegendKeyPanel::RenderKey(int index) {
  const Key key = ResolveKey(index);
  CPanelKey& cell = keys_[index];
  cell.set_button_type(key.type);
  cell.SetColour(CodeOf(Render(key, cell)));
}

// Types are grouped by what they show, not by what pressing them does: monitor keys go with
// destinations, for instance, because they offer a destination to watch. A type not named here
// goes to RenderFunction, which leaves unknown ones dark.
CLegendKeyPanel::Colour CLegendKeyPanel::Render(const Key& key, CPanelKey& cell) {
  switch (key.type) {
    case kSource:
    case kSourcePreset:
    case kSourcePresetDisplay:
    case kProgrammableSource:
    case kProgrammablePreset:
      return RenderSource(key, cell);
    case kDestination:
    case kProgrammableDestination:
    case kOutputMonitor1:
    case kOutputMonitor2:
      return RenderDestination(key, cell);
    case kDestinationStatus:
      return RenderDestinationStatus(key, cell);
    case kDestSrcTake:
    case kDestSrcDisplay:
    case kDestSrcTakeClear:
      return RenderDestAndSource(key, cell);
    case kLevel:
    case kLevelMask:
      return RenderLevel(key, cell);
    case kLevelStatus:
      return RenderLevelStatus(key, cell);
    case kCurrentSourceDisplay:
    case kCurrentDstSrcDisplay:
      return RenderCurrentSource(key, cell);
    case kCurrentDestinationDisplay:
      return RenderCurrentDestination(key, cell);
    case kTake:
    case kTakeClear:
      return RenderTake(key, cell);
    case kTakeLevelPreset:
      return RenderLevelTake(key, cell);
    case kLastMenu:
    case kPrimaryMenu:
    case kSecondaryMenu:
      return RenderMenu(key, cell);
    default:
      return RenderFunction(key, cell);
  }
}

// ---- Keys that are labelled with what they do ----

void CLegendKeyPanel::ShowLabel(const Key& key, CPanelKey& cell, std::string_view text) const {
  // Outside a pass with render_texts_ set, the cell keeps its earlier text. Use this only for
  // labels that stay the same until the layout changes; text that follows routing has to be
  // written on each pass.
  if (render_texts_ && !ShowLegend(cell, key.text())) cell.SetText(text);
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderFunction(const Key& key, CPanelKey& cell) {
  // Writes the label if one is due and hands the colour on, so the colour is up to date on each
  // pass even when the text is left alone.
  const auto labelled = [&](std::string_view text, Colour colour) {
    ShowLabel(key, cell, text);
    return colour;
  };
  const auto mode = [](bool on) { return on ? Colour::kFunctionActive : Colour::kFunction; };

  switch (key.type) {
    case kPanelLock:
    case kLocks: {
      // ElementAt gives null for a lock kind beyond the table, and the label is then blank.
      const std::string_view* const label = ElementAt(kLockLabels, ToUnderlying(LockKindOf(key)));
      return labelled(label != nullptr ? *label : "",
                      IsLockShown(key) ? Colour::kLocked : Colour::kUnlocked);
    }
    case kSrcScrollUp:
    case kDstScrollUp:
    case kSrcScrollDown:
    case kDstScrollDown:
      // Scroll and shift keys show an arrow through the flash value, so they have no label and do
      // not depend on render_texts_.
      cell.SetFlash(IsOneOf(key.type, kSrcScrollUp, kDstScrollUp) ? kArrowUp : kArrowDown);
      return Colour::kFunction;
    case kSrcShift:
    case kDstShift: {
      const ENameKind kind = key.type == kSrcShift ? ENameKind::kSource : ENameKind::kDest;
      // The arrow points down while a press would shift the key's range away from its start, and
      // up once it is shifted. A key in the fixed area shows up in either case.
      const bool can_shift = key.area != EMenuArea::kFixed && !GetScrollOffset(key, kind).shifted;
      cell.SetFlash(can_shift ? kArrowDown : kArrowUp);
      return Colour::kFunction;
    }
    case kPreviousDestination:
    case kNextDestination:
    case kPreviousSource:
    case kNextSource:
    case kPrevSourcePreset:
    case kNextSourcePreset:
      // The index is not checked, so these six types must stay consecutive in EButtonType and in
      // the order of kStepLabels.
      return labelled(kStepLabels[ToUnderlying(key.type) - ToUnderlying(kPreviousDestination)],
                      Colour::kFunction);
    case kSystemSalvo:
      // Salvos are numbered from 1 on the key: value 0 shows "SALVO  1".
      return labelled(Format<Label::capacity()>("SALVO  %d", key.value + 1),
                      IsSalvoShown(key) ? Colour::kSalvoActive : Colour::kSalvo);
    case kEnable:
      // The colour follows the same held state that AdmitKey records and IsEnabled tests, so it
      // shows which Enable keys count as down.
      return labelled("ENAB", cell.held() ? Colour::kPresetChosen : Colour::kFunction);
    case kProgramMode:
      return labelled("PROGMODE", mode(program_mode_));
    case kInputOutputMode:
      return labelled("Ip/Op MODE", mode(input_output_mode_));
    case kTakeSnapshot:
      return labelled("TAKE SNAP ", Colour::kSalvo);
    case kPlaySnapshot:
      return labelled("PLAY SNAP ", snapshot_ ? Colour::kSalvoActive : Colour::kSalvo);
    default:
      return labelled("", Colour::kDark);
  }
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderMenu(const Key& key, CPanelKey& cell) const {
  // A last-menu key has no menu of its own and follows primary_.previous, the menu that pressing
  // it would select.
  const int number = key.type == kLastMenu ? primary_.previous : key.value;
  const auto* const menu = ElementAt(menus_, number);
  if (menu == nullptr) {
    cell.Clear();
    return Colour::kDark;
  }
  const bool secondary = key.type == kSecondaryMenu;
  Label name(BoundedText(secondary ? menu->secondary_name : menu->name));
  // A menu without a name is shown by its number from 1: number 2 gives "Menu  3". A legend on the
  // key still goes before either, through ShowLabel.
  if (name.empty()) name.AppendFormat("Menu  %d", number + 1);
  ShowLabel(key, cell, name);
  // A secondary key is compared with the open secondary menu, and the other two types with the
  // open primary one, so the same number can be lit on one and not on the other.
  const bool open = number == (secondary ? secondary_ : primary_).current;
  return open ? Colour::kFunctionActive : Colour::kFunction;
}

// ---- Sources and destinations ----

std::optional<int> CLegendKeyPanel::ShowChoice(const Key& key, CPanelKey& cell,
                                               ENameKind kind) const {
  // What a key has learnt neither scrolls nor goes by the legend.
  const bool learns =
      IsOneOf(key.type, kProgrammableSource, kProgrammablePreset, kProgrammableDestination);
  const int count = names().count(kind);
  // A learnt value is used as it stands, with the whole table as its limit and never marked as
  // shifted.
  const Scrolled choice = learns ? Scrolled{key.value, count, false} : GetScrollOffset(key, kind);
  // The legend describes the choice that the key has when unshifted. Once the range has moved it
  // would be wrong, so the name is shown instead.
  if (!learns && !choice.shifted && ShowLegend(cell, key.text())) return choice.number;
  if (choice.number >= count || !choice.offered()) {
    cell.Clear();
    return std::nullopt;
  }
  cell.SetText(NameOf(kind, choice.number));
  return choice.number;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderSource(const Key& key, CPanelKey& cell) const {
  const std::optional<int> source = ShowChoice(key, cell, ENameKind::kSource);
  if (!source) return Colour::kDark;
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  // Source keys take at once, so their colour shows what is routed. The preset types only compare
  // the source with the subpanel's preset.
  if (IsOneOf(key.type, kSource, kProgrammableSource)) return RouteColour(*source, subpanel);
  return *source == subpanel.preset ? Colour::kPresetChosen : Colour::kPreset;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RouteColour(int source, const Subpanel& subpanel) const {
  // A level that carries nothing, or a source without that level, is no breakaway.
  const TLevel levels = LevelsWhere(LevelsInUse(subpanel), [&](int level) {
    // If the destination has source 4 on level 0 and nothing on level 1, only level 0 is compared,
    // and the key for source 4 shows as fully routed.
    return names().SourceHasLevel(GetRoutedSource(subpanel.dest, level), level);
  });
  const Route route = RouteOf(source, subpanel.dest, levels);
  if (route == Route::kNone) return Colour::kSource;
  // With the breakaway colour set to white, a source routed on some levels only looks the same as
  // one routed on all of them.
  const bool breakaway = route == Route::kSomeLevels && CodeOf(Colour::kFunctionActive) != kWhite;
  return breakaway ? Colour::kFunctionActive : Colour::kSourceRouted;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderDestination(const Key& key, CPanelKey& cell) const {
  const bool monitor = IsOneOf(key.type, kOutputMonitor1, kOutputMonitor2);
  // Without a monitor destination the key has nothing to switch, so it is blank whatever its
  // legend says.
  if (monitor && MonitorOf(key) == kInvalidSrcDest) {
    cell.Clear();
    return Colour::kDark;
  }
  const std::optional<int> dest = ShowChoice(key, cell, ENameKind::kDest);
  if (!dest) return Colour::kDark;
  // What is routed to a monitor is the number of the destination it watches, as MonitorTake sets
  // it, so it can be compared with *dest. Level 0 stands for the whole monitor.
  const int chosen = monitor ? GetRoutedSource(MonitorOf(key), 0) : ViewSubpanel(key.subpanel).dest;
  return *dest == chosen ? Colour::kDestChosen : Colour::kDest;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderDestinationStatus(const Key& key,
                                                                 CPanelKey& cell) const {
  if (key.subpanel < 0) return Colour::kDark;
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  if (subpanel.levels != 0) {
    // The destination's name is cut to five characters to leave room for the source that it
    // carries on the subpanel's levels.
    ShowPair(cell, NameOf(ENameKind::kDest, key.value),
             NameOf(ENameKind::kSource, GetSubpanelSource(key.value, subpanel)));
  }
  return key.value == subpanel.dest ? Colour::kDestChosen : Colour::kDest;
}

// The source on the first line, and its destination on the second.
CLegendKeyPanel::Colour CLegendKeyPanel::RenderDestAndSource(const Key& key,
                                                             CPanelKey& cell) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  const int dest = GetScrollOffset(key, ENameKind::kDest).number;
  const bool exists = dest < names().dest_count();
  // A destination past the table is not looked up; the key then shows placeholders on both lines.
  const TSrcDest source = exists ? GetSubpanelSource(dest, subpanel) : kInvalidSrcDest;
  // The source is padded to ten characters so that the destination starts on the second line. The
  // placeholder is ten long for the same reason.
  cell.Printf("%-10s%s", IsScSource(source) ? NameOf(ENameKind::kSource, source) : " SRC  --- ",
              Abbreviate(exists ? NameOf(ENameKind::kDest, dest) : " DST ").c_str());
  return dest == subpanel.dest ? Colour::kDestChosen : Colour::kDest;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderCurrentSource(const Key& key,
                                                             CPanelKey& cell) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  // For kCurrentSourceDisplay the key's value names the destination to report on, so it stays on
  // that one. The other type follows the subpanel's selection.
  const TSrcDest source =
      GetSubpanelSource(key.type == kCurrentSourceDisplay ? key.value : subpanel.dest, subpanel);
  if (input_output_mode_ && IsScSource(source)) {
    ShowInput(cell, source);
  } else if (const char* const name = names().GetName(ENameKind::kSource, source)) {
    // The legend is added after the first five characters of the name here, whereas on most other
    // keys it replaces the name.
    ShowPair(cell, name, key.text());
  } else {
    cell.Clear();
    return Colour::kDark;
  }
  return Colour::kStatus;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderCurrentDestination(const Key& key,
                                                                  CPanelKey& cell) const {
  const TSrcDest dest = ViewSubpanel(key.subpanel).dest;
  if (input_output_mode_ && IsScDest(dest)) {
    // Destination 11 shows "O/PUT 012 ", the same width as an input number.
    cell.Printf("O/PUT %-3.3d ", dest + 1);
  } else if (const char* const name = names().GetName(ENameKind::kDest, dest)) {
    ShowPair(cell, name, key.text());
  } else {
    cell.Clear();
  }
  return Colour::kStatus;
}

// ---- Levels ----

CLegendKeyPanel::Colour CLegendKeyPanel::RenderLevel(const Key& key, CPanelKey& cell) const {
  const int level = LevelOf(key);
  if (level < 0) return Colour::kDark;
  if (!ShowLegend(cell, key.text())) {
    if (level >= names().level_count()) {
      cell.Printf("Level %d", level + 1);
      return Colour::kLevel;
    }
    cell.SetText(NameOf(ENameKind::kLevel, level));
  }
  return HasLevel(ViewSubpanel(key.subpanel).levels, level) ? Colour::kLevelChosen : Colour::kLevel;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderLevelStatus(const Key& key, CPanelKey& cell) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  if (!ShowLegend(cell, key.text())) {
    if (key.value >= names().level_count()) {
      cell.Clear();
      return Colour::kDark;
    }
    // A mask of one bit asks about this level alone, whatever levels the subpanel has selected.
    // The selection affects only the colour below.
    const TSrcDest source = GetRoutedSourceOnLevels(subpanel.dest, LevelBit(key.value));
    if (input_output_mode_ && IsScSource(source)) {
      ShowInput(cell, source);
    } else {
      cell.SetText(names().GetName(ENameKind::kSource, source));
    }
  }
  return HasLevel(subpanel.levels, key.value) ? Colour::kLevelChosen : Colour::kLevel;
}

// ---- Take keys ----

CLegendKeyPanel::Colour CLegendKeyPanel::RenderTake(const Key& key, CPanelKey& cell) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  if (!ShowLegend(cell, key.text())) {
    // This is the source that the destination carries now, not the preset that a press would take.
    const TSrcDest source = GetSubpanelSource(subpanel.dest, subpanel);
    if (!IsScSource(source)) {
      cell.SetText("TAKE");
    } else if (input_output_mode_) {
      ShowInput(cell, source);
    } else {
      cell.Printf("TAKE %s", NameOf(ENameKind::kSource, source));
    }
  }
  // Armed means only that a preset is chosen. Locks and Enable keys are not looked at until the
  // key is pressed.
  return subpanel.preset != kInvalidSrcDest ? Colour::kTakeArmed : Colour::kPreset;
}

CLegendKeyPanel::Colour CLegendKeyPanel::RenderLevelTake(const Key& key, CPanelKey& cell) const {
  const Subpanel& subpanel = ViewSubpanel(key.subpanel);
  // Tested before the legend, so that a key for a level that the destination lacks goes blank even
  // if it has one.
  if (!names().DestinationHasLevel(subpanel.dest, key.value)) {
    cell.Clear();
    return Colour::kDark;
  }
  if (!ShowLegend(cell, key.text())) {
    const TSrcDest source = GetRoutedSource(subpanel.dest, key.value);
    if (!input_output_mode_) {
      // The level's name comes first, cut to five characters, and then the source that the
      // destination carries on that level.
      ShowPair(cell, NameOf(ENameKind::kLevel, key.value), NameOf(ENameKind::kSource, source));
    } else if (IsScSource(source)) {
      ShowInput(cell, source);
    } else {
      cell.SetText("LEVELTAKE");
    }
  }
  return subpanel.preset != kInvalidSrcDest ? Colour::kTakeArmed : Colour::kPreset;
}

}  // namespace zor
