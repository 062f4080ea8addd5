// CLegendKeyPanel's life cycle and its preset keys. What keys show is in legend_key_render.cc.
#include "syscon/panels/legend_key_panel.h"

#include <utility>

#include "base/numbers.h"
#include "syscon/config/config_file.h"

namespace zor {

using enum EButtonType;

CLegendKeyPanel::CLegendKeyPanel()
    : CHostedPanel(EPanelFamily::kLegendKey, &TButtonConfig::legend) {}

bool CLegendKeyPanel::Init(int address, int type, CProtocol* protocol, CProtocolManager* manager,
                           const CPanelConfig* config, CNameTable* names) {
  if (!Bind(address, type, protocol, manager, config, names)) return false;
  for (int index = 0; index < model().keys; ++index) keys_[index].Init(EKeyKind::kLegend);
  // Until this is set, key events, Reset and Refresh are ignored.
  online_ = true;
  return ApplyConfig(config);
}

bool CLegendKeyPanel::ApplyConfig(const CPanelConfig* config) {
  // Reads settings 0 to 18. The last entry, for kDark, has no setting and stays 0.
  for (int n = 0; n < ToUnderlying(Colour::kDark); ++n) colours_[n] = config->GetColourSetting(n);
  return CHostedPanel::ApplyConfig(config);
}

void CLegendKeyPanel::Reset() {
  if (!online_) return;
  CHostedPanel::Reset();
  for (int index = 0; index < model().keys; ++index) {
    RenderKey(index);
    // Marked even where rendering altered nothing, so that a reset covers each key of the model.
    keys_[index].MarkChanged();
  }
}

void CLegendKeyPanel::Refresh() {
  if (!online_) return;
  // Labels are due for one pass only: the flag is taken and cleared together, and the next Refresh
  // leaves them alone unless the layout changes again.
  render_texts_ = std::exchange(layout_changed_, false);
  for (int index = 0; index < model().keys; ++index) RenderKey(index);
}

void CLegendKeyPanel::HandleKey(int index, bool pressed, bool repeat) {
  // The type is looked at before admission because the base HandleKey calls AdmitKey itself.
  if (!IsOneOf(ResolveKey(index).type, kSourcePreset, kPrevSourcePreset, kNextSourcePreset, kTake,
               kTakeLevelPreset, kTakeClear, kDestSrcTake, kDestSrcTakeClear)) {
    return CHostedPanel::HandleKey(index, pressed, repeat);
  }
  const std::optional<Key> key = AdmitKey(index, pressed, repeat);
  if (Subpanel* const subpanel = key ? SubpanelOf(*key) : nullptr) HandlePresetKey(*key, *subpanel);
}

// These keys neither read nor write the selection that buddies share.
void CLegendKeyPanel::HandlePresetKey(const Key& key, Subpanel& subpanel) {
  const int sources = names().source_count();
  switch (key.type) {
    case kSourcePreset:
      TogglePreset(subpanel, GetScrollOffset(key, ENameKind::kSource).number);
      break;
    case kPrevSourcePreset:
      // With no preset, Previous starts at the last source, while Next starts at source 0.
      subpanel.preset = subpanel.preset == kInvalidSrcDest
                            ? ToSrcDest(sources - 1)
                            : StepDown(subpanel.preset, key.value, sources);
      break;
    case kNextSourcePreset:
      StepPresetUp(subpanel, key.value);
      break;
    case kTakeLevelPreset:
      // Takes the key's own level, whatever levels the subpanel has selected.
      TakePreset(subpanel, subpanel.dest, LevelBit(key.value));
      break;
    case kDestSrcTake:
    case kDestSrcTakeClear: {
      const int dest = GetScrollOffset(key, ENameKind::kDest).number;
      // The key's destination becomes the subpanel's only once the take has been asked for. It is
      // assigned directly, since SetDestination would also write the shared copy.
      if (IsScDest(dest) && TakePreset(subpanel, dest, subpanel.levels)) {
        subpanel.dest = static_cast<TSrcDest>(dest);
      }
      break;
    }
    default:
      TakePreset(subpanel, subpanel.dest, subpanel.levels);
  }
  // Comes after the switch because TakePreset still needs the preset.
  if (IsOneOf(key.type, kTakeClear, kDestSrcTakeClear)) subpanel.preset = kInvalidSrcDest;
}

bool CLegendKeyPanel::TakePreset(const Subpanel& subpanel, int dest, TLevel levels) {
  // Checked first, so that a lock is reported even when no preset is chosen. A preset out of range
  // or an empty level mask gives false without a refusal.
  if (!CheckTakeAllowed(subpanel, dest)) return false;
  if (subpanel.preset >= names().source_count() || levels == 0) return false;
  TakeCrosspoint(subpanel.preset, dest, levels);
  return true;
}

}  // namespace zor
