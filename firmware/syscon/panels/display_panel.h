// A panel with lamp keys and up to nine text displays, on which an operator can type the name of a
// source or destination.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/fixed_string.h"
#include "syscon/panels/hosted_panel.h"

namespace zor {

class CDisplayPanel final : public CHostedPanel {
 public:
  CDisplayPanel();

  bool Init(int address, int type, CProtocol* protocol, CProtocolManager* manager,
            const CPanelConfig* config, CNameTable* names) override;
  void Reset() override;
  void Refresh() override;

  // The first source or destination from `start` on, or back, whose name is `text` or, with
  // `prefix`, begins so. In input/output mode the one whose number is in `text`.
  TSrcDest FindNameByPrefix(std::string_view text, ENameKind kind, bool prefix = false,
                            int start = 0, bool forward = true) const;

 private:
  enum class Content : int32_t {
    kText = 0,
    kDestination = 1,
    kRoutedSource = 2,
    kPreset = 3,
    kLevelSource = 4,
    kEntry = 5,
    kEntryOrPreset = 6,
    kDestinationOrPreset = 7,
    kPresetOrError = 8,
  };

  struct Display {
    Content content;
    int dest;  // Its own, on a panel with many destinations; -1 for none.
    TLevel levels;
    int subpanel;
    const char* text;
    std::optional<uint32_t> preset_shown_since;
  };

  // What the operator has typed on one subpanel.
  struct Entry {
    FixedString<kMaxNameLength> text;
    bool started;    // The next Add String/Character key adds its character.
    bool displayed;  // A kEntryOrPreset display shows it.

    void Clear() {
      text.clear();
      started = false;
    }
  };

  // Lists of sources or destinations, through which one key each steps.
  struct ScrollLists {
    TScrollLists lists;
    std::array<uint8_t, std::tuple_size_v<TScrollLists>> positions;

    // The next 0-based number of that list.
    std::optional<int> Step(int list);
  };

  bool HasManyDestinations() const;
  bool ApplyConfig(const CPanelConfig* config) override;
  Display DisplayFrom(const TDisplayConfig& configured, bool from_plandesk) const;
  void ApplyFixedDisplays();

  void HandleKey(int position, bool pressed, bool repeat) override;
  void HandleOwnKey(const Key& key);
  void HandleEntryKey(const Key& key, Subpanel& subpanel, Entry& entry);
  void SetDestinationMode(bool on);
  void ChoosePreset(Subpanel& subpanel, Entry& entry, int source);
  void StepPreset(const Key& key, Subpanel& subpanel, Entry& entry);
  void SelectTypedDestination(Subpanel& subpanel, Entry& entry);
  void TakeWithEntry(const Key& key, Subpanel& subpanel, Entry& entry);

  void RenderDisplays();
  void RenderDisplay(Display& display, CPanelKey& cell);
  void RenderTemporaryPreset(Display& display, CPanelKey& cell);
  void RenderEntry(const Display& display, CPanelKey& cell) const;
  void ShowName(CPanelKey& cell, ENameKind kind, int number) const;
  void ShowDestination(CPanelKey& cell, const Subpanel& subpanel) const;
  void ShowRouted(CPanelKey& cell, int dest, TSrcDest source, bool as_number) const;
  void RenderLamps();
  ELamp LampOf(const Key& key);
  ELamp SourceLamp(const Key& key) const;
  bool IsLit(const Key& key);
  bool LightLevel(const Key& key);

  std::array<Display, kPanelDisplays> displays_{};
  std::array<Entry, kSubpanels> entries_{};
  ScrollLists dest_lists_{};
  ScrollLists source_lists_{};
  bool destination_mode_ = false;  // What is typed names a destination.
  bool not_found_ = false;
  bool list_destination_shown_ = false;
  // From the keys of a kPresetPanel to its displays. The first display to act on one clears it.
  bool take_trigger_ = false;
  bool preset_trigger_ = false;
  std::optional<uint32_t> reset_time_;  // Until the displays have been sent a second time.
};

}  // namespace zor
