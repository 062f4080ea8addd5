/*
 * Reads a panel file, plain or compressed, into fixed arrays of menus, buttons, colours,
 * joysticks, displays and scroll lists. LoadPanelConfig picks the form by the signature and runs
 * the parser, which calls back into this class: ObjectBegin notes the index of the object just
 * opened, and DataItem stores a value at the noted indices. Keys unknown to the panel go to the
 * shared name keys and so into the name table. Afterwards GetMenu and its like reach as far as the
 * object of their kind that was opened last.
 */
#include "syscon/config/panel_config.h"

#include <algorithm>

#include "base/element_at.h"
#include "base/fixed_string.h"
#include "base/text.h"
#include "syscon/config/config_file.h"
#include "syscon/platform/sc_trace.h"

namespace zor {

enum class CPanelConfig::Object : uint8_t {
  kOther,
  kSourceScroll,
  kDestScroll,
  kSubpanel,
  kMenu,
  kButton,
  kColour,
  kJoystick,
  kDisplay,
  kBuddies,
};

// A panel key by its meaning, whichever spelling the file uses; kOther sends the key to the name
// keys.
enum class CPanelConfig::Key : uint8_t {
  kOther,
  kFromPlandesk,
  kShowBreakaway,
  kBuddy,
  kColour,
  kDefaultDest,
  kDefaultLevels,
  kJoystickDest,
  kJoystickSource,
  kJoystickMode,
  kJoystickLevel,
  kDisplayDest,
  kDisplayLevel,
  kDisplayType,
  kMenuName,
  kSecondaryName,
  kButtonType,
  kButtonValue,
  kButtonLegend,
  kButtonProperty,
  kButtonSubpanel,
  kScrollDest,
  kScrollSource,
};

namespace {

using enum EButtonType;

constexpr uint32_t kBinPrefixSize = 12;

// By the value of cV.
constexpr std::array<uint8_t, 13> kColourCodes = {0,   1,  3,   51,  133, 164, 12,
                                                  204, 15, 141, 207, 255, 63};

// The later settings alternate between the two spare colours.
constexpr std::array<uint8_t, 19> kDefaultColours = {51,  255, 3,   207, 3,   63, 3,   204, 51, 51,
                                                     204, 51,  204, 3,   204, 3,  255, 51,  164};
constexpr std::array<uint8_t, 2> kSpareColours = {12, 51};

// Spellings may share a type, as "Menu" and "Primary Menu" do. A name without a row becomes kNone.
constexpr NamedValue<EButtonType> kButtonTypes[] = {
    {kPanelLock, "Panel Lock"},
    {kLastMenu, "Last Menu"},
    {kSecondaryMenu, "Secondary Menu"},
    {kSource, "Source"},
    {kDestination, "Destination"},
    {kLevel, "Level"},
    {kLocks, "Locks"},
    {kPrimaryMenu, "Primary Menu"},
    {kPrimaryMenu, "Menu"},
    {kSystemSalvo, "System Salvo"},
    {kEnable, "Enable"},
    {kSourcePreset, "Source Preset"},
    {kAppendString, "Append String"},
    {kDeleteLastCharacter, "Delete Last Character"},
    {kDestinationMode, "Destination Mode"},
    {kTake, "Take"},
    {kTakeLevelPreset, "Take Level Preset"},
    {kPreviousDestination, "Previous Destination"},
    {kNextDestination, "Next Destination"},
    {kPrevSourcePreset, "Prev Source Preset"},
    {kNextSourcePreset, "Next Source Preset"},
    {kDstScrollUp, "Dst Scroll Up"},
    {kDstScrollDown, "Dst Scroll Down"},
    {kSrcScrollUp, "Src Scroll Up"},
    {kSrcScrollDown, "Src Scroll Down"},
    {kSrcShift, "Src Shift"},
    {kDstShift, "Dst Shift"},
    {kCurrentSourceDisplay, "Current Source Display"},
    {kCurrentDestinationDisplay, "Current Destination Display"},
    {kCurrentDstSrcDisplay, "Current Dst Src Display"},
    {kTakeClear, "Take Clear"},
    {kTakeClear, "Take Key Clear"},
    {kAddStringOrCharacter, "Add String/Character"},
    {kAddString, "Add String"},
    {kCategoryStringOrCharacter, "Clear + Add Category String or Add Character"},
    {kCategoryString, "Clear + Add Category String"},
    {kSourcePresetDisplay, "Source Preset Display"},
    {kPresetClear, "Preset Clear"},
    {kOutputMonitor1, "Output Monitor 1"},
    {kOutputMonitor2, "Output Monitor 2"},
    {kDestSrcDisplay, "Dest Src Display"},
    {kDestSrcTake, "Dest Src Take"},
    {kDestSrcTakeClear, "Dest Src Take Clr"},
    {kDestScrollKey, "Dest Scroll Key"},
    {kSrcScrollKey, "Src Scroll Key"},
};

// Cuts or zero-pads the text to the field. A text that fills the field has no zero after it, so a
// reader must stop at the field's size.
TPanelText MakeText(std::string_view text) {
  TPanelText field{};
  std::ranges::copy(text.substr(0, field.size()), field.begin());
  return field;
}

// Sets one field of record `index`, if there is such a record.
template <typename Table, typename Record, typename Field>
void SetField(Table& table, int index, Field Record::*field, int64_t value) {
  // ObjectBegin keeps whatever index the file gives, such as -1; ElementAt then finds no record
  // and the value is dropped.
  if (Record* const record = ElementAt(table, index)) record->*field = static_cast<Field>(value);
}

}  // namespace

CPanelConfig::CPanelConfig()
    : huffman_(huffman_in_, huffman_out_), lz_(lz_dictionary_, lz_in_, lz_out_) {}

// ---- Loading ----

bool CPanelConfig::LoadPanelConfig(const char* directory, const char* file_name, CNameTable* table,
                                   CNameTableManager* names) {
  if (file_name == nullptr) return false;
  // Reset passes the table and manager on to the name keys, so both must be set before parsing
  // starts.
  table_ = table;
  names_ = names;
  names_changed_ = false;
  const TPath path = JoinPath(directory, file_name);
  // A TPath holds twice what one part does, but a joined path longer than a single part is
  // refused.
  if (path.size() > TPathPart::capacity()) return false;

  bool loaded = false;
  OpenFile(path);
  if (SkipSignature(file_)) {
    Trace("CPanelConfig::LoadPanelConfig Reading un-compressed ZELD file", file_name);
    ParseConfig(file_, *this);
    // A syntax error is no failed load: the result of ParseConfig is dropped, and what was read
    // before the error stays.
    loaded = !file_.failed();
  } else {
    // The signature check has already consumed characters, so the file is opened again for the
    // decoders to start at its beginning.
    OpenFile(path);
    Trace("Reading compressed ZELD file", file_name);
    loaded = ParseCompressed();
  }
  file_.Close();

  if (!loaded) {
    Trace("ERROR: Invalid config file", file_name);
    return false;
  }
  if (map_ignored()) Trace("ERROR: No name table for the number maps of", file_name);
  // Waits for the whole file, because the key that opens a menu may stand in a later menu.
  FixMenuNames();
  return true;
}

void CPanelConfig::Trace(const char* text, const char* file_name) const {
  if (!quiet()) ScTrace(ScTraceCategory::kConfiguration, "%s %s\n", text, file_name);
}

void CPanelConfig::OpenFile(std::string_view path) {
  file_.Init(path);
  file_.Open('r');
  // The prefix is passed over before the signature is looked for, so a plain file with this ending
  // is recognised too.
  if (path.ends_with("BIN") || path.ends_with("bin")) file_.SetReadPosition(kBinPrefixSize);
}

bool CPanelConfig::ParseCompressed() {
  // Bytes flow from the file through the Huffman stage to the LZ stage, which the parser reads
  // like any stream. Closing goes in the opposite order.
  huffman_.Open(&file_, 'r');
  lz_.Open(&huffman_, 'r');
  bool sound = lz_.sbumpc() == '#';
  if (sound) {
    ParseConfig(lz_, *this);
    // Damage first shows as nonsense, at which the parser stops. Only the end of the stream tells
    // it from a mistake in the text.
    while (lz_.discardAndRefill() != EStreamBuf::kEnd) continue;
    sound = !lz_.failed();
  }
  lz_.close();
  huffman_.close();
  return sound;
}

// A menu without a name takes the legend of the first key that opens it.
void CPanelConfig::FixMenuNames() {
  // GetMenu ends the loop after the menu opened last: when that was Menu 3, m runs over 0, 1 and
  // 2.
  for (int m = 0; GetMenu(m) != nullptr; ++m) {
    TMenuConfig& menu = menus_[m];
    // Reset names the menus "Menu 1", "Menu 2" and so on, so an empty name here comes from the
    // file.
    if (menu.name[0] == '\0') menu.name = LegendOfFirst(kPrimaryMenu, m);
    if (menu.secondary_name[0] == '\0') menu.secondary_name = LegendOfFirst(kSecondaryMenu, m);
  }
}

TPanelText CPanelConfig::LegendOfFirst(EButtonType type, int menu) const {
  for (int m = 0; const TMenuConfig* const candidates = GetMenu(m); ++m) {
    for (const TButtonConfig& button : candidates->buttons) {
      // Both numbers count from 0: a Primary Menu key written with value 3 holds 2 and opens
      // menus_[2].
      if (button.type == type && button.value == menu && button.legend[0] != '\0') {
        return button.legend;
      }
    }
  }
  return {};
}

void CPanelConfig::Reset() {
  Semantics::Reset();
  current_ = {};
  from_plandesk_ = false;
  show_breakaway_ = true;
  for (int m = 0; TMenuConfig & menu : menus_) {
    menu.name = menu.secondary_name = MakeText(Format<kMaxNameLength>("Menu %d", ++m));
    menu.buttons.fill({});
  }
  areas_.fill(EMenuArea::kFixed);
  subpanels_.fill({.dest = 1, .levels = 0});
  displays_.fill({});
  joysticks_.fill({});
  for (size_t i = 0; i < colours_.size(); ++i) {
    // Past the 19 defaults the parity of i chooses: colour 19 gets 51 and colour 20 gets 12.
    colours_[i] = i < kDefaultColours.size() ? kDefaultColours[i] : kSpareColours[i % 2];
  }
  dest_scroll_lists_ = {};
  source_scroll_lists_ = {};
  buddies_.clear();
  // Empties the name table too, if there is one, so its old names go even when the file sets none.
  name_keys_.Init(table_, names_);
}

// ---- What was read ----

const TMenuConfig* CPanelConfig::GetMenu(int n) const {
  // current_.menu is the index of the menu opened last, not a count, so that menu itself can still
  // be had.
  return n <= current_.menu ? ElementAt(menus_, n) : nullptr;
}

const TSubpanelConfig* CPanelConfig::GetSubpanel(int n) const {
  return n <= current_.subpanel ? ElementAt(subpanels_, n) : nullptr;
}

const TDisplayConfig* CPanelConfig::GetDisplay(int n) const {
  return n <= current_.display ? ElementAt(displays_, n) : nullptr;
}

const TJoystickConfig* CPanelConfig::GetJoystick(int n) const {
  return n <= current_.joystick ? ElementAt(joysticks_, n) : nullptr;
}

uint8_t CPanelConfig::GetColourSetting(int n) const {
  const uint8_t* const colour = n <= current_.colour ? ElementAt(colours_, n) : nullptr;
  return colour != nullptr ? *colour : 0;
}

// ---- Objects and keys ----

EButtonType CPanelConfig::ButtonTypeFromName(const char* name) {
  return LookupName(name, kButtonTypes, kNone);
}

// Those that only group others, such as KnownMenus, need no row.
CPanelConfig::Object CPanelConfig::FindObjectKeyword(const char* name) {
  static constexpr NamedValue<Object> kObjects[] = {
      {Object::kSourceScroll, "SrcScroll"},
      {Object::kDestScroll, "DestScroll"},
      {Object::kSubpanel, "Subpanel"},
      {Object::kMenu, "Menu"},
      {Object::kButton, "Button"},
      {Object::kButton, "Btn"},
      {Object::kColour, "Clr"},
      {Object::kJoystick, "jsMapping"},
      {Object::kDisplay, "Display"},
      {Object::kBuddies, "KnownBuddyPanels"},
  };
  return LookupName(name, kObjects, Object::kOther);
}

CPanelConfig::Key CPanelConfig::FindKeyword(const char* name) {
  static constexpr NamedValue<Key> kKeys[] = {
      {Key::kButtonType, "bT"},
      {Key::kButtonType, "buttonType"},
      {Key::kButtonValue, "bV"},
      {Key::kButtonValue, "buttonValue"},
      {Key::kButtonLegend, "bL"},
      {Key::kButtonLegend, "buttonLegend"},
      {Key::kButtonProperty, "bP"},
      {Key::kButtonProperty, "buttonProperty"},
      {Key::kButtonSubpanel, "sPI"},
      {Key::kScrollDest, "sDst"},
      {Key::kScrollSource, "sSrc"},
      {Key::kMenuName, "menuName"},
      {Key::kSecondaryName, "secMenuName"},
      {Key::kFromPlandesk, "fromPlandesk"},
      {Key::kShowBreakaway, "showBreakaway"},
      {Key::kBuddy, "vordaAddress"},
      {Key::kColour, "cV"},
      {Key::kDefaultDest, "defDest"},
      {Key::kDefaultLevels, "defLvl"},
      {Key::kJoystickDest, "jsDest"},
      {Key::kJoystickSource, "jsSrc"},
      {Key::kJoystickMode, "jsMode"},
      {Key::kJoystickLevel, "jsLevel"},
      {Key::kDisplayDest, "disDest"},
      {Key::kDisplayLevel, "disLvl"},
      {Key::kDisplayType, "disType"},
  };
  return LookupName(name, kKeys, Key::kOther);
}

void CPanelConfig::ObjectBegin() {
  const context_t* const object = CurrentContext();
  if (object == nullptr) return;
  // 0-based from here on, and not checked: an argument of 0 gives -1. Keys for that kind then find
  // no record until another such object opens.
  const int index = ParseIndex(object->argument);
  switch (FindObjectKeyword(object->name)) {
    case Object::kSourceScroll:
      // The scroll objects borrow the current source and destination of the name keys;
      // StoreScrollEntry reads them back as the place in a list.
      name_keys_.current(ENameKind::kSource) = index;
      break;
    case Object::kDestScroll:
      name_keys_.current(ENameKind::kDest) = index;
      break;
    case Object::kSubpanel:
      current_.subpanel = index;
      break;
    case Object::kMenu:
      current_.menu = index;
      break;
    case Object::kButton:
      current_.button = index;
      break;
    case Object::kColour:
      current_.colour = index;
      break;
    case Object::kJoystick:
      current_.joystick = index;
      break;
    case Object::kDisplay:
      current_.display = index;
      break;
    case Object::kBuddies:
      // Opening a list of buddies again replaces the earlier list rather than adding to it.
      buddies_.clear();
      break;
    case Object::kOther:
      name_keys_.Select(*object);
      break;
  }
}

void CPanelConfig::DataItem(const char* key, const char* /*op*/, const char* value) {
  if (value == nullptr) return;
  const Key id = FindKeyword(key);
  if (id == Key::kOther) {
    if (name_keys_.Store(key, value)) names_changed_ = true;
    return;
  }
  // Each of the two ignores keys that belong to the other. With the current menu out of range,
  // menu and button keys are dropped.
  StorePanelKey(id, LeadingSigned(value));
  if (TMenuConfig* const menu = ElementAt(menus_, current_.menu)) StoreMenuKey(*menu, id, value);
}

void CPanelConfig::StorePanelKey(Key key, int32_t number) {
  // Widened first, because the smallest 32-bit number minus 1 would overflow.
  const int64_t index = int64_t{number} - 1;
  switch (key) {
    case Key::kFromPlandesk:
      // The key counts by being there, whatever its value. It changes how StoreButtonValue reads
      // some numbers, so it must come before the buttons in the file.
      from_plandesk_ = true;
      return;
    case Key::kShowBreakaway:
      show_breakaway_ = number != 0;
      return;
    case Key::kBuddy:
      buddies_.push_back(static_cast<uint16_t>(number));
      return;
    case Key::kColour:
      // Both the colour's place and the code's must exist, or the colour keeps its old value. The
      // codes count from 0: cV 3 stores 51.
      if (ElementAt(colours_, current_.colour) && ElementAt(kColourCodes, number)) {
        colours_[current_.colour] = kColourCodes[number];
      }
      return;
    case Key::kDefaultDest:
      return SetField(subpanels_, current_.subpanel, &TSubpanelConfig::dest, number);
    case Key::kDefaultLevels:
      return SetField(subpanels_, current_.subpanel, &TSubpanelConfig::levels, number);
    case Key::kJoystickDest:
      // Joystick destinations and sources are stored from 0, so 5 becomes 4; joystick mode and
      // level and the display fields are kept as written.
      return SetField(joysticks_, current_.joystick, &TJoystickConfig::dest, index);
    case Key::kJoystickSource:
      return SetField(joysticks_, current_.joystick, &TJoystickConfig::source, index);
    case Key::kJoystickMode:
      return SetField(joysticks_, current_.joystick, &TJoystickConfig::mode, number);
    case Key::kJoystickLevel:
      return SetField(joysticks_, current_.joystick, &TJoystickConfig::level, number);
    case Key::kDisplayDest:
      return SetField(displays_, current_.display, &TDisplayConfig::dest, number);
    case Key::kDisplayLevel:
      return SetField(displays_, current_.display, &TDisplayConfig::level, number);
    case Key::kDisplayType:
      return SetField(displays_, current_.display, &TDisplayConfig::type, number);
    default:
      return;
  }
}

void CPanelConfig::StoreMenuKey(TMenuConfig& menu, Key key, const char* value) {
  if (key == Key::kMenuName) menu.name = MakeText(value);
  if (key == Key::kSecondaryName) menu.secondary_name = MakeText(value);

  TButtonConfig* const button = ElementAt(menu.buttons, current_.button);
  if (button == nullptr) return;
  const int32_t number = LeadingSigned(value);
  switch (key) {
    case Key::kButtonType:
      // The type has to come first in the file, as it decides how value and legend are stored. The
      // value in turn must precede scroll entries, which use it as their list number.
      button->type = ButtonTypeFromName(value);
      return;
    case Key::kButtonValue:
      return StoreButtonValue(*button, value);
    case Key::kButtonLegend:
      if (IsOneOf(button->type, kAddStringOrCharacter, kCategoryStringOrCharacter)) {
        // For these types the legend gives the one character to add, and button->legend stays as
        // it was.
        button->add_character = value[0];
      } else {
        button->legend = MakeText(value);
      }
      return;
    case Key::kButtonProperty:
      // Areas are kept by button alone and taken from the first menu; the same key in other menus
      // is ignored.
      if (current_.menu != 0) return;
      areas_[current_.button] =
          number == 1 || number == 2 ? static_cast<EMenuArea>(number) : EMenuArea::kFixed;
      return;
    case Key::kButtonSubpanel:
      // Kept as written, without subtracting 1. A number outside 0 to kSubpanels - 1 becomes -1.
      button->subpanel = static_cast<int8_t>(number >= 0 && number < kSubpanels ? number : -1);
      return;
    case Key::kScrollDest:
      return StoreScrollEntry(dest_scroll_lists_, button->value, ENameKind::kDest, value);
    case Key::kScrollSource:
      return StoreScrollEntry(source_scroll_lists_, button->value, ENameKind::kSource, value);
    default:
      return;
  }
}

void CPanelConfig::StoreButtonValue(TButtonConfig& button, const char* value) const {
  if (IsOneOf(button.type, kAddString, kAddStringOrCharacter, kAppendString, kCategoryString,
              kCategoryStringOrCharacter)) {
    button.string_argument = MakeText(value);
    return;
  }
  // Other values count from 1 in the file and are stored from 0. A Source key with 5 holds 4, a
  // Next Destination key holds 5, and a Locks key holds 5 without fromPlandesk but 4 with it.
  const bool as_written =
      IsOneOf(button.type, kPreviousDestination, kNextDestination, kPrevSourcePreset,
              kNextSourcePreset) ||
      (IsOneOf(button.type, kLocks, kSrcScrollDown, kDstScrollDown) && !from_plandesk_);
  button.value = static_cast<uint16_t>(LeadingSigned(value));
  // 0 stays 0, as the unsigned value would wrap to 65535; 0 and 1 are therefore stored alike.
  if (!as_written && button.value != 0) --button.value;
}

void CPanelConfig::StoreScrollEntry(TScrollLists& lists, int list, ENameKind kind,
                                    const char* value) {
  if (ElementAt(lists, list) == nullptr) return;
  // With a stored button value of 2 and DestScroll 4 open, an sDst of 17 goes to entry 3 of list
  // 2, and the number is kept as written.
  if (uint16_t* const entry = ElementAt(lists[list], name_keys_.current(kind))) {
    *entry = static_cast<uint16_t>(LeadingSigned(value));
  }
}

}  // namespace zor
