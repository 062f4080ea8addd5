/*
 * Finds a card's fixed description by its board type in a table built at compile time. The search
 * compares the board types one after another, so entries may stand in whatever order, and the
 * first match would win if a type were entered twice.
 */
#include "router/model/product_table.h"

#include <algorithm>

namespace zor {
namespace {

using enum CardCapability::Kind;

// The standards that a card passes, named after the highest.
constexpr uint8_t kSd = CardCapability::kSd;
// Each mask takes in the one before it, so an entry marked k3G, such as 535, carries the SD and HD
// bits too.
constexpr uint8_t kHd = kSd | CardCapability::kHd;
constexpr uint8_t k3G = kHd | CardCapability::k3G;

// The capability is: inputs, outputs, kind, formats, redundancy, cards per crosspoint.
constexpr Product PRODUCT_TABLE[] = {
    {489, {18, 0, kInput, kHd, 9, 1}, "ZOR Input HD"},
    {492, {576, 288, kXpt, k3G, 0, 2}, "ZOR Crosspoint 576x288"},
    {495, {0, 18, kOutput, kHd, 1, 1}, "ZOR Output HD"},
    {497, {1, 1, kMonitor, kHd, 0, 1}, "ZOR Monitor HD"},
    {530, {16, 0, kInput, kHd, 4, 1}, "ZOR Input Video Processing HD"},
    {531, {0, 18, kOutput, kHd, 2, 1}, "ZOR Output Video Processing HD"},
    {532, {18, 0, kInput, kSd, 4, 1}, "ZOR Input MPEG-2 Decoder SD"},
    {533, {0, 36, kOutput, k3G, 0, 1}, "ZOR Output Double Density HD"},
    {534, {16, 0, kInput, kSd, 2, 1}, "ZOR Input SD"},
    {535, {18, 0, kInput, k3G, 2, 1}, "ZOR Input 3G"},
    {536, {0, 18, kOutput, k3G, 2, 1}, "ZOR Output 3G"},
    {537, {36, 0, kInput, kSd, 0, 1}, "ZOR Input Double Density SD"},
    {538, {0, 36, kOutput, k3G, 2, 1}, "ZOR Monitor Double Density"},
    {539, {0, 36, kOutput, k3G, 0, 1}, "ZOR Output Double Density 3G"},
    {540, {18, 0, kInput, kSd, 9, 1}, "ZOR Input SD"},
    {541, {0, 18, kOutput, kSd, 1, 1}, "ZOR Output SD"},
    {542, {1, 1, kMonitor, k3G, 0, 1}, "ZOR Monitor 3G"},
    {543, {16, 0, kInput, kHd, 4, 1}, "ZOR Input Audio De-embedding HD"},
    {544, {0, 16, kOutput, kHd, 2, 1}, "ZOR Output Audio Embedding HD"},
    {545, {0, 0, 0, 0, 0, 1}, ""},
    {546, {0, 0, 0, 0, 0, 1}, ""},
    {547, {576, 576, kXpt, k3G, 0, 2}, "ZOR Crosspoint 576x576"},
    {548, {18, 36, kOutput, k3G, 2, 1}, "ZOR Input/Crosspoint/Output 3G"},
    {549, {36, 0, kInput, kHd, 2, 1}, "ZOR Input Double Density HD"},
};

}  // namespace

// The result points into the constant table, so it stays valid and must not be freed. Types 545
// and 546 are found as well, though with no inputs or outputs, so a non-null result doesn't
// promise a usable capability.
const Product* FindProduct(uint16_t board_type) {
  const Product* product = std::ranges::find(PRODUCT_TABLE, board_type, &Product::board_type);
  // A miss yields the end of the table, which must not be dereferenced.
  return product != std::end(PRODUCT_TABLE) ? product : nullptr;
}

}  // namespace zor
