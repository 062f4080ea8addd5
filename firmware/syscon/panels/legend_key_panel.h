// A panel whose keys each have a small text display and a colour.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "syscon/panels/hosted_panel.h"

namespace zor {

class CLegendKeyPanel final : public CHostedPanel {
 public:
  CLegendKeyPanel();

  bool Init(int address, int type, CProtocol* protocol, CProtocolManager* manager,
            const CPanelConfig* config, CNameTable* names) override;
  void Reset() override;
  void Refresh() override;

 private:
  // The colour settings of a panel file, from 0, by what they are used for.
  enum class Colour : uint8_t {
    kSource = 0,
    kSourceRouted = 1,
    kPreset = 2,
    kPresetChosen = 3,
    kDest = 4,
    kDestChosen = 5,
    kUnlocked = 6,
    kLocked = 7,
    kStatus = 8,
    kTakeArmed = 10,
    kSalvo = 13,
    kSalvoActive = 14,
    kFunction = 15,
    kFunctionActive = 16,  // Also a source that is routed on some levels only.
    kLevel = 17,
    kLevelChosen = 18,
    kDark,  // No setting.
  };

  bool ApplyConfig(const CPanelConfig* config) override;
  void HandleKey(int index, bool pressed, bool repeat) override;
  void HandlePresetKey(const Key& key, Subpanel& subpanel);
  // True when a take was asked for.
  bool TakePreset(const Subpanel& subpanel, int dest, TLevel levels);

  // Each of the others writes the cell's text, and returns its colour.
  void RenderKey(int index);
  Colour Render(const Key& key, CPanelKey& cell);
  Colour RenderFunction(const Key& key, CPanelKey& cell);
  Colour RenderSource(const Key& key, CPanelKey& cell) const;
  Colour RenderDestination(const Key& key, CPanelKey& cell) const;
  Colour RenderDestinationStatus(const Key& key, CPanelKey& cell) const;
  Colour RenderDestAndSource(const Key& key, CPanelKey& cell) const;
  Colour RenderLevel(const Key& key, CPanelKey& cell) const;
  Colour RenderLevelStatus(const Key& key, CPanelKey& cell) const;
  Colour RenderCurrentSource(const Key& key, CPanelKey& cell) const;
  Colour RenderCurrentDestination(const Key& key, CPanelKey& cell) const;
  Colour RenderTake(const Key& key, CPanelKey& cell) const;
  Colour RenderLevelTake(const Key& key, CPanelKey& cell) const;
  Colour RenderMenu(const Key& key, CPanelKey& cell) const;

  // The source or destination that a key offers, shown by its legend or name. Nothing, and blank,
  // when it offers none.
  std::optional<int> ShowChoice(const Key& key, CPanelKey& cell, ENameKind kind) const;
  // The key's legend or else `text`, when the menus have changed.
  void ShowLabel(const Key& key, CPanelKey& cell, std::string_view text) const;
  Colour RouteColour(int source, const Subpanel& subpanel) const;
  uint8_t CodeOf(Colour colour) const { return colours_[static_cast<size_t>(colour)]; }

  std::array<uint8_t, static_cast<size_t>(Colour::kDark) + 1> colours_{};
  bool render_texts_ = false;  // Texts that depend on the menus alone are due.
};

}  // namespace zor
