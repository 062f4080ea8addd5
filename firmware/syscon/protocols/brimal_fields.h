// The fields that Brimal lines are made of. Each parser removes what it reads from the front of
// `cursor`, and never looks beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/fixed_string.h"
#include "syscon/types.h"

namespace zor {

inline constexpr char kBrimalLineEnd = '\r';

// The letter of each level, from bit 0. Those from P on lie beyond a TLevel, and set no bit.
inline constexpr std::string_view kBrimalAlphabet = "VABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The highest source, destination or name number: what a 0-based TSrcDest can hold.
inline constexpr uint32_t kBrimalMaxNumber = uint32_t{kInvalidSrcDest} + 1;

// The 0-based form of a number up to kBrimalMaxNumber; kInvalidSrcDest for 0.
constexpr TSrcDest BrimalIndex(uint32_t number) { return static_cast<TSrcDest>(number - 1); }

// Removes `text` if the cursor starts with it.
bool BrimalSkip(std::string_view& cursor, std::string_view text);

// Any number of level letters.
TLevel BrimalParseLevels(std::string_view& cursor);
// One to five digits. A number of more, leading zeros or not, is refused and nothing is read.
bool BrimalParseDecimal(std::string_view& cursor, uint32_t& value);
// The same for a source, destination or name: false above kBrimalMaxNumber.
bool BrimalParseNumber(std::string_view& cursor, uint32_t& value);
// One to eight digits; more are refused, as above.
bool BrimalParseHex(std::string_view& cursor, uint32_t& value);

enum class EBrimalBase { kDecimal, kHexadecimal };

// The number at the start of a keyword's argument, to the first character that is no digit: 0
// when there is none, nothing when it has more digits than the fields above.
std::optional<uint32_t> BrimalParseArgument(std::string_view argument, EBrimalBase base);

// Runs of digits, each followed by any one separator, until `values` is full or a CR, NUL or full
// stop follows a run. An empty run is 0. Values that are not reached stay as they are.
void BrimalParseNumbers(std::span<uint32_t> values, std::string_view& cursor);

using TBrimalLevelText = FixedString<16>;

// One letter for each level, lowest first.
TBrimalLevelText BrimalFormatLevels(TLevel levels);

}  // namespace zor
