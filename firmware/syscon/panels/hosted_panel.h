// The mind of a panel that has none: its menus, selections and locks. It turns key presses into
// requests of the protocol that hosts it, and keeps the cells which that protocol sends back.
// This is what the two families share. Only the host's protocol thread may call a panel.
//
// Sources and destinations here are the panel's own numbers, 0-based; the name table maps them to
// the system's. kInvalidSrcDest is "none".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/linked_list.h"
#include "base/text.h"
#include "syscon/config/name_table.h"
#include "syscon/config/panel_config.h"
#include "syscon/panels/joystick_table.h"
#include "syscon/panels/panel_key.h"
#include "syscon/panels/panel_model.h"

namespace zor {

class CProtocol;
class CProtocolManager;
class CRouterConfig;

// The first subpanel's selection, which buddy panels have in common.
struct TSharedSelection {
  TSrcDest dest;
  TLevel levels;
};

class CHostedPanel : public ListNode<> {
 public:
  static EPanelFamily FamilyOfType(int type);

  // ---- Life cycle ----

  // Binds the object to a panel, leaving nothing of its last user; follow with Reset. False, and
  // offline, when something is null or the type is of another family.
  virtual bool Init(int address, int type, CProtocol* protocol, CProtocolManager* manager,
                    const CPanelConfig* config, CNameTable* names) = 0;
  // Back to the first menus, with no lock and no preset. Marks every key changed.
  virtual void Reset();
  // Renders the cells from the panel's and the router's state.
  virtual void Refresh() = 0;

  // `selection` must outlive the panel's time online.
  void ShareSelection(TSharedSelection* selection) { shared_ = selection; }
  void SetShowBreakaway(bool show) { show_breakaway_ = show; }

  EPanelFamily family() const { return family_; }
  bool online() const { return online_; }
  // These need a successful Init.
  const TPanelModel& model() const { return *model_; }
  CNameTable* name_table() const { return names_; }

  // ---- Input ----

  // `number` is the key's position, from 1. Others than the panel's are ignored.
  void OnKey(int number, bool pressed, bool repeat);
  CJoystickTable& joystick() { return joystick_; }
  // Whether a press has been turned down since the last call.
  bool TakeRefusedFlag();

  // The key at a 0-based position of a key report, and of a display update.
  int RemapKey(int position) const;
  int RemapUpdateKey(int position) const;

  // ---- The cells ----

  // See CPanelKey. An index out of range reads as a blank, dark, unchanged key.
  bool IsKeyTextChanged(int i) const { return IsKey(i) && keys_[i].IsTextChanged(); }
  bool IsKeyShortChanged(int i) const { return IsKey(i) && keys_[i].IsShortChanged(); }
  bool IsKeyFlashChanged(int i) const { return IsKey(i) && keys_[i].IsFlashChanged(); }
  bool IsKeyColourChanged(int i) const { return IsKey(i) && keys_[i].IsColourChanged(); }
  bool IsKeyBlank(int i) const { return !IsKey(i) || keys_[i].IsBlank(); }
  bool IsKeyDark(int i) const { return !IsKey(i) || keys_[i].IsDark(); }
  bool IsKeyShortBlank(int i) const { return !IsKey(i) || keys_[i].IsShortBlank(); }
  const char* GetKeyText(int i) { return IsKey(i) ? keys_[i].GetText() : nullptr; }
  uint8_t GetKeyFlash(int i) { return IsKey(i) && keys_[i].IsFlashing() ? keys_[i].GetFlash() : 0; }
  uint8_t GetKeyColourIndex(int i) { return IsKey(i) ? keys_[i].GetColourIndex() : 0; }
  EButtonType GetKeyButtonType(int i) const;
  void MarkKeyChanged(int i);

  // ---- The router ----

  // Takes on those of `levels` that both ends have, whatever the panel's locks say.
  bool TakeCrosspoint(int source, int dest, TLevel levels);
  TSrcDest GetRoutedSource(int dest, int level) const;
  // -1 for an empty mask.
  static int LowestLevel(TLevel levels);

 protected:
  // Each family needs one text of a button. There are 4000 buttons in each of 48 objects.
  struct Button : TButtonFunction {
    TPanelText text;
  };
  using ButtonText = TPanelText TButtonConfig::*;

  // A destination and levels that keys work on.
  struct Subpanel {
    TLevel levels;
    TSrcDest dest;
    bool locked;
    TSrcDest preset;
    TSrcDest second_source;  // The preset that was cleared last.
    TLevel level_bit;        // The level that a lamp follows when breakaways are not shown.
  };

  // A key, and the button that it runs in the current menus.
  struct Key {
    int index;
    EMenuArea area;
    EButtonType type;
    uint16_t value;
    int subpanel;
    Button* button;

    std::string_view text() const { return BoundedText(button->text); }
  };

  // A key's source or destination after scrolling and shifting.
  struct Scrolled {
    int number;
    int limit;  // Numbers from here on are not offered.
    bool shifted;

    bool offered() const { return number < limit; }
  };

  enum class Route { kNone, kAllLevels, kSomeLevels };

  CHostedPanel(EPanelFamily family, ButtonText button_text);
  ~CHostedPanel() = default;

  // The first half of Init. It leaves every cell plain, and the panel offline.
  bool Bind(int address, int type, CProtocol* protocol, CProtocolManager* manager,
            const CPanelConfig* config, CNameTable* names);
  virtual bool ApplyConfig(const CPanelConfig* config);
  // `index` is 0-based. A family hands on the button types that it does not handle itself.
  virtual void HandleKey(int index, bool pressed, bool repeat);

  // ---- For key handlers ----

  Key ResolveKey(int index);
  // Notes whether the key is held. Returns it unless it is released, repeats in vain or is locked.
  std::optional<Key> AdmitKey(int index, bool pressed, bool repeat);
  // Null when the file named one that does not exist.
  Subpanel* SubpanelOf(const Key& key);
  // These two set the refused flag when a lock, a protect flag or an Enable key forbids a take.
  bool CheckEnabled();
  bool CheckTakeAllowed(const Subpanel& subpanel, int dest);
  void SelectDestination(Subpanel& subpanel, int dest);
  // Without any check. Buddies follow.
  void SetDestination(Subpanel& subpanel, TSrcDest dest);
  void AdoptSharedSelection(Subpanel& subpanel);
  // False when there is no such source.
  bool TogglePreset(Subpanel& subpanel, int source) const;
  // One step through `count` numbers: round and round when `bound` is 0, else as far as that
  // 1-based number.
  static TSrcDest StepUp(TSrcDest number, int bound, int count);
  static TSrcDest StepDown(TSrcDest number, int bound, int count);
  void StepPresetUp(Subpanel& subpanel, int bound) const;

  // ---- For renderers ----

  // One that does not exist has no levels and nothing selected.
  const Subpanel& ViewSubpanel(int index) const;
  Scrolled GetScrollOffset(const Key& key, ENameKind kind) const;
  // On the lowest of `levels`, or of the subpanel's, that the destination has.
  TSrcDest GetRoutedSourceOnLevels(int dest, TLevel levels) const;
  TSrcDest GetSubpanelSource(int dest, const Subpanel& subpanel) const;
  // Those of the subpanel's levels that its destination has; none beyond the destination count.
  TLevel LevelsInUse(const Subpanel& subpanel) const;
  // On how many of `levels` the destination carries `source`.
  Route RouteOf(int source, int dest, TLevel levels) const;
  bool IsMonitorOutput(int dest) const;
  // The destination that an Output Monitor key switches, if the router has it.
  TSrcDest MonitorOf(const Key& key) const;
  // The lock that a Panel Lock or Locks key stands for, and whether it or a stronger one is on.
  static ELockKind LockKindOf(const Key& key);
  bool IsLockShown(const Key& key) const;
  // The level of a key of one of the three level types; -1 when it has none.
  static int LevelOf(const Key& key);
  // Whether the key fired its salvo a moment ago, or the router stands as that salvo sets it.
  bool IsSalvoShown(const Key& key);
  // Empty when unset.
  const char* NameOf(ENameKind kind, int index) const;
  const CNameTable& names() const { return *names_; }

  struct MenuChoice {
    int current;
    int previous;
  };

  std::array<CPanelKey, kPanelKeys> keys_;
  std::array<TMenuOf<Button>, kPanelMenus> menus_;
  std::array<Subpanel, kSubpanels> subpanels_{};
  MenuChoice primary_{};
  MenuChoice secondary_{};
  bool online_ = false;
  bool layout_changed_ = false;  // A menu has been selected since the last Refresh.
  bool panel_lock_ = false;
  bool snapshot_ = false;
  bool program_mode_ = false;
  bool input_output_mode_ = false;  // Numbers in place of names.
  bool show_breakaway_ = false;

 private:
  // The source keys, or the destination keys, of one subpanel in one menu area.
  struct ScrollRange {
    int offset;
    int key_count;
    int first;
    int limit;
  };
  struct ScrollGroup {
    ScrollRange sources;
    ScrollRange dests;
  };

  static bool IsKey(int i) { return i >= 0 && i < kPanelKeys; }
  static bool IsScrollType(EButtonType type);

  void CopyMenus(const CPanelConfig& config);
  void SelectMenu(MenuChoice& choice, int menu);
  void ResetScrollGroups();
  void CountScrollKey(const Key& key);
  // Null outside the menu areas, and for a subpanel that does not exist.
  const ScrollRange* RangeOf(const Key& key, ENameKind kind) const;
  ScrollRange* RangeOf(const Key& key, ENameKind kind);
  bool GetDestLock(int dest, TDestLock& value) const;
  bool IsProtected(int dest) const { return IsScDest(dest) && protected_[dest]; }
  bool IsEnabled();
  bool Refuse();
  TSharedSelection* SharedBy(const Subpanel& subpanel) const;

  void HandleSubpanelKey(const Key& key, Subpanel& subpanel);
  void Scroll(const Key& key, ENameKind kind, bool down);
  void Shift(const Key& key, ENameKind kind);
  void SelectDestinationOffset(const Key& key, Subpanel& subpanel);
  void PreviousDestination(const Key& key, Subpanel& subpanel);
  void NextDestination(const Key& key, Subpanel& subpanel);
  void ToggleLevel(Subpanel& subpanel, int level) { ToggleLevelMask(subpanel, LevelBit(level)); }
  void ToggleLevelMask(Subpanel& subpanel, TLevel levels);
  void ToggleLock(const Key& key);
  void LockDestination(int dest);
  void TakeSource(Subpanel& subpanel, int source);
  void TakeNeighbour(const Key& key, Subpanel& subpanel);
  void MonitorTake(const Key& key);
  void ProgrammableKey(const Key& key);
  void FireSalvo(const Key& key);
  bool FireSystemSalvo(int salvo);

  const EPanelFamily family_;
  const ButtonText button_text_;
  int address_ = 0;
  const TPanelModel* model_ = nullptr;
  CNameTable* names_ = nullptr;
  CProtocol* protocol_ = nullptr;
  CProtocolManager* manager_ = nullptr;
  const CRouterConfig* router_ = nullptr;
  TSharedSelection* shared_ = nullptr;

  std::array<EMenuArea, kPanelKeys> areas_{};
  std::array<ScrollGroup, kSubpanels> primary_groups_{};
  std::array<ScrollGroup, kSubpanels> secondary_groups_{};
  std::array<bool, kScDests> protected_{};
  bool refused_ = false;
  std::optional<int> last_salvo_key_;
  uint32_t last_salvo_time_ = 0;
  CJoystickTable joystick_;
};

}  // namespace zor
