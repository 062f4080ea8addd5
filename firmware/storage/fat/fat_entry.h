// One 32-byte directory entry, as it lies on the medium, and the names that entries carry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/fat/fat_file.h"
#include "storage/fat/fat_layout.h"
#include "storage/file_stat.h"

namespace zor {

inline constexpr uint8_t kFatAttrLabel = 0x08;
inline constexpr uint8_t kFatAttrDirectory = 0x10;
inline constexpr size_t kFatMaxNameLength = 255;

// A default entry is the end marker.
struct FatEntry {
  static FatEntry Short(const FatShortName& name, uint8_t attributes, const FileTime& now);
  // Part `number` (from 1) of the long form of `name`.
  static FatEntry LongPart(std::string_view name, uint32_t number, const FatShortName& short_name);

  bool is_end() const;
  bool is_deleted() const;
  bool is_long_part() const;
  // Neither of the three above: a file, a directory or the volume label.
  bool is_short() const { return !is_end() && !is_deleted() && !is_long_part(); }
  bool is_label() const { return (attributes() & kFatAttrLabel) != 0; }
  bool is_directory() const { return !is_label() && (attributes() & kFatAttrDirectory) != 0; }
  bool is_file() const { return !is_label() && !is_directory(); }

  FatShortName name() const;
  uint8_t attributes() const;
  uint32_t cluster() const;
  uint32_t size() const;
  // Fills all but the name.
  void Describe(FileSysStat& status) const;

  void MarkDeleted();
  void SetData(uint32_t cluster, uint32_t size);
  void SetWriteTime(const FileTime& time);
  // From the attribute word of FileSysStat.
  void SetAttributes(uint32_t word);

  std::array<uint8_t, fat::kEntrySize> bytes{};
};

// How many long-name entries `name` takes.
uint32_t LongPartCount(std::string_view name);

// Puts a long name together from the parts that precede its short entry.
class LongNameCollector {
 public:
  // False when the part belongs to another name than the one begun; that one is then dropped.
  bool Add(const FatEntry& part);
  void Clear() { parts_ = 0; }

  bool empty() const { return parts_ == 0; }
  bool BelongsTo(const FatEntry& short_entry) const;
  std::span<const uint16_t> name() const;
  // Without regard to case. Only ASCII matches.
  bool Matches(std::string_view wanted) const;

 private:
  static constexpr size_t kMaxParts = 20;
  static constexpr size_t kPartLength = 13;

  std::array<uint16_t, kMaxParts * kPartLength> characters_;
  uint8_t parts_ = 0;
  uint8_t checksum_ = 0;
};

struct ShortNameBasis {
  FatShortName name;
  bool changed;  // A character had to be replaced.
};

// The 8.3 form of a name that holds more than dots and blanks.
ShortNameBasis MakeShortName(std::string_view name);
// Writes "~" and `number` over the end of the name field.
FatShortName WithNumericTail(FatShortName name, uint32_t number);
// The number in which the name field ends; 0 when there is none.
uint32_t NumericTail(const FatShortName& name);
// Whether `wanted` spells `name`, in either case.
bool ShortNameMatches(const FatShortName& name, std::string_view wanted);
// Writes "NAME.EXT" and a terminator: up to 13 bytes.
void FormatShortName(const FatShortName& name, std::span<char> out);

inline bool IsDotName(std::string_view name) { return name == "." || name == ".."; }
// The stored form of "." or "..".
FatShortName DotShortName(std::string_view name);

}  // namespace zor
