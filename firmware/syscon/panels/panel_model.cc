/*
 * Looks up a panel type in a constant table. Entries and the key maps they point to last as long
 * as the program, so a caller may keep the pointer.
 */
#include "syscon/panels/panel_model.h"

#include <algorithm>

namespace zor {
namespace {

using enum EPanelFamily;

// Neighbouring positions are four keys apart: position 1 is key 4, position 2 is key 8, and
// position 3 is back at key 1.
constexpr uint8_t kMultiDestKeypadKeys[] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
constexpr uint8_t kBreakawayKeys[] = {0, 1, 2, 3, 4, 11, 5, 6, 7, 8, 9, 10};
constexpr uint8_t kKeypadKeys[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 12, 13, 10};

// For the breakaway panel, 9 and 11 make keys 0 to 8 displays, 9 and 10 lamp keys, and 11 to 35
// plain.
constexpr TPanelModel kModels[] = {
    {24, kLegendKey, 24, 16},
    {25, kLegendKey, 25, 32},
    {26, kLegendKey, 26, 48},
    {kSparseLegendPanel, kLegendKey, 35, 32},
    {kPresetPanel, kDisplay, 28, 29, 2, 29},
    {29, kDisplay, 6, 20, 0, 20},
    {30, kDisplay, 8, 40, 0, 40},
    {31, kDisplay, 16, 80, 0, 80},
    {kMultiDestPanel, kDisplay, 32, 40, 8, 40},
    {kMultiDestKeypadPanel, kDisplay, 33, 44, 9, 20, kMultiDestKeypadKeys, true},
    {kBreakawayPanel, kDisplay, 34, 36, 9, 11, kBreakawayKeys, true},
    {kKeypadPanel, kDisplay, 36, 47, 3, 15, kKeypadKeys},
};

}  // namespace

const TPanelModel* FindPanelModel(int type) {
  const auto* const found = std::ranges::find(kModels, type, &TPanelModel::type);
  return found != std::end(kModels) ? found : nullptr;
}

}  // namespace zor
