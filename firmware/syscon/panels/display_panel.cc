// CDisplayPanel's life cycle and its keys. What it shows is in display_panel_render.cc.
#include "syscon/panels/display_panel.h"

#include <algorithm>
#include <span>

#include "base/element_at.h"
#include "syscon/platform/periods.h"

namespace zor {
namespace {

using enum EButtonType;

// On a panel with many destinations, the first displays are their take keys.
constexpr int kDestinationDisplays = 8;

// Time from a reset until Refresh marks the displays as changed once more.
constexpr uint32_t kResendDisplaysMs = 2000;

}  // namespace

CDisplayPanel::CDisplayPanel()
    : CHostedPanel(EPanelFamily::kDisplay, &TButtonConfig::string_argument) {}

// ---- Life cycle ----

bool CDisplayPanel::Init(int address, int type, CProtocol* protocol, CProtocolManager* manager,
                         const CPanelConfig* config, CNameTable* names) {
  if (!Bind(address, type, protocol, manager, config, names)) return false;
  // The empty braces put each list back at its first entry.
  dest_lists_ = {config->dest_scroll_lists(), {}};
  source_lists_ = {config->source_scroll_lists(), {}};
  // Display k is drawn in key cell k, so the first model().displays keys need text as well as a
  // lamp.
  for (int index = 0; index < model().first_plain_key; ++index) {
    keys_[index].Init(index < model().displays ? EKeyKind::kLampAndText : EKeyKind::kLamp);
  }
  // Reset and Refresh do nothing while this is false.
  online_ = ApplyConfig(config);
  return online_;
}

bool CDisplayPanel::HasManyDestinations() const {
  return model().type == kMultiDestPanel || model().type == kMultiDestKeypadPanel;
}

bool CDisplayPanel::ApplyConfig(const CPanelConfig* config) {
  for (int k = 0; k < kPanelDisplays; ++k) {
    const TDisplayConfig* const configured = config->GetDisplay(k);
    displays_[k] = configured != nullptr ? DisplayFrom(*configured, config->from_plandesk())
                                         : DisplayFrom({}, /*from_plandesk=*/false);
  }
  // Has to follow the loop above: on a kPresetPanel it translates the configured content numbers
  // in place, and a second pass over the same values would translate them twice.
  ApplyFixedDisplays();
  return CHostedPanel::ApplyConfig(config);
}

CDisplayPanel::Display CDisplayPanel::DisplayFrom(const TDisplayConfig& configured,
                                                  bool from_plandesk) const {
  // Configured numbers are 1-based: 3 becomes index 2, while 0 or less becomes -1, which means
  // none.
  const int index = std::max<int>(configured.dest, 0) - 1;
  Display display{};
  display.content = static_cast<Content>(configured.type);
  display.dest = HasManyDestinations() ? index : -1;
  display.levels = static_cast<TLevel>(configured.level);
  // In these files the destination field holds a subpanel and the level field a level number, not
  // a mask. Destination 2 with level 3 thus gives subpanel 1 and the bit of level 3.
  if (from_plandesk && !HasManyDestinations()) {
    display.subpanel = index;
    display.levels = LevelBit(configured.level);
  }
  return display;
}

void CDisplayPanel::ApplyFixedDisplays() {
  using enum Content;
  // Replaces content and text only. Destination, levels and subpanel stay as DisplayFrom set them,
  // and a null text is drawn as blank.
  const auto set = [this](int k, Content content, const char* text = nullptr) {
    displays_[k].content = content;
    displays_[k].text = text;
  };

  switch (model().type) {
    case kBreakawayPanel:
      set(0, kDestination);
      for (int level = 0; level < 4; ++level) {
        set(1 + level, kLevelSource);
        // Displays 1 to 4 follow levels 0 to 3, one each.
        displays_[1 + level].levels = LevelBit(level);
      }
      set(5, kText, "         -");
      set(6, kText, "--------  ");
      set(7, kEntryOrPreset);
      set(8, kText, "----------");
      break;
    case kKeypadPanel:
      set(0, kDestination);
      set(1, kEntryOrPreset);
      set(2, kRoutedSource);
      break;
    case kMultiDestKeypadPanel:
      set(kDestinationDisplays, kEntryOrPreset);
      // The entry display is the ninth, index 8. The eight before it are the same as on a
      // kMultiDestPanel.
      [[fallthrough]];
    case kMultiDestPanel:
      for (int k = 0; k < kDestinationDisplays; ++k) set(k, kRoutedSource);
      break;
    case kPresetPanel: {
      // Its files number the contents differently.
      static constexpr std::array kContents = {kText,         kDestination, kDestinationOrPreset,
                                               kRoutedSource, kPreset,      kPresetOrError};
      for (int k = 0; k < model().displays; ++k) {
        // File number 1 is kDestination, but 2 is kDestinationOrPreset and 3 is kRoutedSource. A
        // number outside the table falls back to kText.
        const Content* const content = ElementAt(kContents, static_cast<int>(displays_[k].content));
        set(k, content != nullptr ? *content : kText);
      }
      break;
    }
    default:
      break;
  }
}

void CDisplayPanel::Reset() {
  if (!online_) return;
  CHostedPanel::Reset();
  reset_time_ = CPlatformServices::GetTickMs();
  entries_.fill({});
  // StepPreset uses typed text only where the operator can see it, so this notes which subpanels
  // have such a display.
  for (const Display& display : displays_) {
    Entry* const entry = ElementAt(entries_, display.subpanel);
    if (entry != nullptr && display.content == Content::kEntryOrPreset) entry->displayed = true;
  }
  SetDestinationMode(false);
  not_found_ = take_trigger_ = preset_trigger_ = false;
  RenderDisplays();
  RenderLamps();
  // Done after rendering and for all keys, so that those whose content stayed the same are marked
  // too.
  for (CPanelKey& key : keys_) key.MarkChanged();
}

void CDisplayPanel::Refresh() {
  if (!online_) return;
  RenderDisplays();
  AdoptSharedSelection(subpanels_[0]);
  RenderLamps();

  if (reset_time_ && HasPassed(kResendDisplaysMs, *reset_time_)) {
    // Cleared so that the second sending happens once for each reset.
    reset_time_.reset();
    for (CPanelKey& cell : std::span(keys_).first(model().displays)) cell.MarkChanged();
  }
}

// ---- Keys ----

void CDisplayPanel::HandleKey(int position, bool pressed, bool repeat) {
  const int index = RemapKey(position);
  // Gives nothing for a key press that is not to be acted on.
  const std::optional<Key> key = AdmitKey(index, pressed, repeat);
  if (!key) return;

  const bool takes = IsOneOf(key->type, kTake, kTakeLevelPreset, kTakeClear);
  const bool presets = IsOneOf(key->type, kSourcePreset, kPrevSourcePreset, kNextSourcePreset);
  // The triggers are only noted here. The displays act on them the next time they are drawn, after
  // the key has done its work.
  if (model().type == kPresetPanel) {
    if (takes || key->type == kProgrammableSource) take_trigger_ = true;
    if (presets) preset_trigger_ = true;
  }

  // On this panel a take key pressed in destination mode just leaves the mode, and nothing is
  // switched.
  if (takes && destination_mode_ && model().type == kMultiDestKeypadPanel) {
    SetDestinationMode(false);
  } else if (takes || presets ||
             IsOneOf(key->type, kAddString, kAddStringOrCharacter, kPresetClear, kAppendString,
                     kDeleteLastCharacter, kDestinationMode, kDestScrollKey, kSrcScrollKey)) {
    HandleOwnKey(*key);
  } else {
    CHostedPanel::HandleKey(index, pressed, repeat);
  }
}

void CDisplayPanel::HandleOwnKey(const Key& key) {
  Subpanel* const subpanel = SubpanelOf(key);
  Entry* const entry = ElementAt(entries_, key.subpanel);
  switch (key.type) {
    case kDestinationMode:
      SetDestinationMode(!destination_mode_);
      not_found_ = false;
      // What was typed so far was meant as the other kind of name.
      if (entry != nullptr) entry->Clear();
      break;
    case kSrcScrollKey:
      // The list moves on even if the key belongs to no subpanel.
      if (const std::optional<int> source = source_lists_.Step(key.value)) {
        if (subpanel != nullptr) ChoosePreset(*subpanel, *entry, *source);
      }
      break;
    case kDestScrollKey:
      if (const std::optional<int> dest = dest_lists_.Step(key.value)) {
        // Lets RenderEntry show the name of the chosen destination in place of typed text.
        list_destination_shown_ = true;
        if (subpanel != nullptr) SelectDestination(*subpanel, *dest);
      }
      break;
    default:
      if (subpanel != nullptr) HandleEntryKey(key, *subpanel, *entry);
  }
}

void CDisplayPanel::HandleEntryKey(const Key& key, Subpanel& subpanel, Entry& entry) {
  switch (key.type) {
    case kAddString:
    case kAppendString:
    case kAddStringOrCharacter:
      // The first press puts in the whole string, later ones add a single character. With string
      // "VT" and character '1', two presses give "VT" and then "VT1".
      if (key.type == kAddStringOrCharacter && entry.started) {
        entry.text.Append(BoundedText(&key.button->add_character, 1));
      } else {
        // kAppendString keeps the text that is there, while the other two start afresh.
        if (key.type != kAppendString) entry.text.clear();
        entry.text.Append(key.text());
      }
      entry.started = true;
      not_found_ = false;
      return;
    case kDeleteLastCharacter:
      // Removing the only character goes through Clear, which also resets started, so the next
      // kAddStringOrCharacter key puts in its whole string again.
      entry.text.size() > 1 ? entry.text.Truncate(entry.text.size() - 1) : entry.Clear();
      return;
    case kPresetClear:
      entry.Clear();
      // Remembered so that StepPreset can continue from the preset that was cleared.
      subpanel.second_source = subpanel.preset;
      subpanel.preset = kInvalidSrcDest;
      not_found_ = false;
      return;
    case kSourcePreset:
      return ChoosePreset(subpanel, entry, GetScrollOffset(key, ENameKind::kSource).number);
    case kPrevSourcePreset:
    case kNextSourcePreset:
      return StepPreset(key, subpanel, entry);
    // Only the three take keys get here. In destination mode they confirm the typed destination
    // instead of switching.
    default:
      if (destination_mode_) return SelectTypedDestination(subpanel, entry);
      return TakeWithEntry(key, subpanel, entry);
  }
}

// Lists hold 1-based numbers and end at a 0 or at full length. A list of 3, 7, 0 gives 2, then 6,
// then 2 again. An empty list gives nothing and stays at its start.
std::optional<int> CDisplayPanel::ScrollLists::Step(int list) {
  if (ElementAt(lists, list) == nullptr) return std::nullopt;
  const TScrollList& entries = lists[list];
  uint8_t& position = positions[list];
  const int number = entries[position++];
  if (position == entries.size() || entries[position] == 0) position = 0;
  return number != 0 ? std::optional(number - 1) : std::nullopt;
}

void CDisplayPanel::SetDestinationMode(bool on) {
  destination_mode_ = on;
  list_destination_shown_ = false;
}

void CDisplayPanel::ChoosePreset(Subpanel& subpanel, Entry& entry, int source) {
  // When the toggle reports false, the typed text and the error state stay as they are.
  if (!TogglePreset(subpanel, source)) return;
  entry.Clear();
  not_found_ = false;
}

// Steps from what was typed, else from the preset, the one cleared last, or what is on air.
void CDisplayPanel::StepPreset(const Key& key, Subpanel& subpanel, Entry& entry) {
  // A reference, so the starting point chosen below is also what StepPresetUp finds in the
  // subpanel.
  TSrcDest& preset = subpanel.preset;
  if (entry.displayed && !destination_mode_ && !entry.text.empty()) {
    const TSrcDest typed = FindNameByPrefix(entry.text, ENameKind::kSource);
    if (typed != kInvalidSrcDest) preset = typed;
    // The text is dropped even if it matched no name, and stepping then starts from the existing
    // preset.
    entry.Clear();
  }
  // The swap leaves second_source unset, so a cleared preset is picked up again only once.
  if (preset == kInvalidSrcDest) std::swap(preset, subpanel.second_source);
  if (preset == kInvalidSrcDest) preset = GetSubpanelSource(subpanel.dest, subpanel);

  if (key.type == kNextSourcePreset) {
    StepPresetUp(subpanel, key.value);
  } else if (preset == kInvalidSrcDest) {
    // With no starting point at all, a key value of 5 selects index 4, and 0 or 1 selects index 0.
    preset = static_cast<TSrcDest>(std::max(key.value - 1, 0));
  } else {
    preset = StepDown(preset, key.value, names().source_count());
  }
}

void CDisplayPanel::SelectTypedDestination(Subpanel& subpanel, Entry& entry) {
  // The prefix argument is left at false, so the whole name has to match.
  const TSrcDest dest =
      entry.text.empty() ? kInvalidSrcDest : FindNameByPrefix(entry.text, ENameKind::kDest);
  entry.Clear();
  not_found_ = dest == kInvalidSrcDest;
  // Destination mode stays on after a failure, and the operator can type another name at once.
  if (not_found_) return;
  SetDestination(subpanel, dest);
  destination_mode_ = false;
}

void CDisplayPanel::TakeWithEntry(const Key& key, Subpanel& subpanel, Entry& entry) {
  AdoptSharedSelection(subpanel);
  // On panels with many destinations, keys 0 to 7 take to the destination of their own display.
  // Other keys use the one selected on the subpanel.
  const bool own_dest = HasManyDestinations() && key.index < kDestinationDisplays;
  const int dest = own_dest ? displays_[key.index].dest : subpanel.dest;
  if (!CheckTakeAllowed(subpanel, dest)) return;

  if (!entry.text.empty()) {
    // Text that matches nothing replaces the earlier preset with kInvalidSrcDest, so a mistyped
    // name never takes the old source.
    subpanel.preset = FindNameByPrefix(entry.text, ENameKind::kSource);
    // The text stays on display, but the next kAddStringOrCharacter key replaces it.
    entry.started = false;
  }
  if (subpanel.preset < names().source_count()) {
    const TLevel wanted = key.type == kTakeLevelPreset ? LevelBit(key.value) : subpanel.levels;
    // The mask keeps a single-level take within the selected levels: with 0b0011 selected, a key
    // for 0b0100 leaves no level.
    TakeCrosspoint(subpanel.preset, dest, wanted & subpanel.levels);
  } else {
    not_found_ = true;
  }
  // Applies after a failed take as well.
  if (key.type == kTakeClear) {
    entry.text.clear();
    subpanel.preset = kInvalidSrcDest;
  }
}

TSrcDest CDisplayPanel::FindNameByPrefix(std::string_view text, ENameKind kind, bool prefix,
                                         int start, bool forward) const {
  const int count = names().count(kind);
  if (input_output_mode_) {
    // Skips to the first digit, so "IN 12" means number 12, index 11. Numbers below 1 or above the
    // count are refused, and start, forward and prefix play no part here.
    const int number = LeadingSigned({std::ranges::find_if(text, IsDigit), text.end()});
    return number >= 1 && number <= count ? static_cast<TSrcDest>(number - 1) : kInvalidSrcDest;
  }
  // Works in both directions: stepping back ends below 0, and a start outside the range finds
  // nothing.
  for (int index = start; index >= 0 && index < count; index += forward ? 1 : -1) {
    const char* const name = names().GetName(kind, index);
    if (name != nullptr && (prefix ? std::string_view(name).starts_with(text) : text == name)) {
      return static_cast<TSrcDest>(index);
    }
  }
  return kInvalidSrcDest;
}

}  // namespace zor
