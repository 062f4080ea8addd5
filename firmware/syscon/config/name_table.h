// The names of sources, destinations and levels as one audience sees them, with the levels that
// each source and destination has and the numbers that they stand for.
//
// Source and destination names live in the stores of CNameTableManager; the table points at them.
// Arguments out of range are ignored, or answered with null, false or kInvalidSrcDest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/linked_list.h"
#include "syscon/types.h"

namespace zor {

enum class ENameKind : uint8_t {
  kSource = 0,
  kDest = 1,
  kLevel = 2,
  kSourceAlias = 3,  // Reads and writes as kSource.
};

inline constexpr size_t kMaxNameLength = 10;

// A name, padded with zeros.
using TName = std::array<char, kMaxNameLength + 1>;

// The first kMaxNameLength characters of `text`.
TName MakeName(std::string_view text);

class CNameTable : public ListNode<> {
 public:
  // No names, no counts, every level present and every number standing for itself.
  void Init();

  // Null when out of range or unset.
  const char* GetName(ENameKind kind, int index) const;
  // Points a source or destination at `name`, which must be a slot of the name store; copies the
  // name of a level. True when a name was stored.
  bool SetName(ENameKind kind, int index, char* name);
  // Overwrites the stored name; false when there is none. Entries with equal names share their
  // text: CNameTableManager::WriteName renames one alone.
  bool WriteName(ENameKind kind, int index, std::string_view text);

  // False for every level at or beyond the level count.
  bool DestinationHasLevel(int dest, int level) const;
  bool SourceHasLevel(int source, int level) const;
  void SetLevelMask(ENameKind kind, int index, TLevel levels);

  void SetMap(ENameKind kind, int logical, TSrcDest physical);
  TSrcDest MapToPhysical(ENameKind kind, int index) const;
  // Only sources map back.
  TSrcDest MapToLogical(ENameKind kind, int index) const;

  // Counts are cut to the table's size.
  void SetCount(ENameKind kind, int count);
  int source_count() const { return source_count_; }
  int dest_count() const { return dest_count_; }
  int level_count() const { return level_count_; }
  // Of sources or of destinations.
  int count(ENameKind kind) const { return kind == ENameKind::kDest ? dest_count_ : source_count_; }

 private:
  bool HasLevelIn(TLevel levels, int level) const;

  std::array<char*, kScSources> source_names_;
  std::array<TSrcDest, kScSources> source_to_physical_;
  std::array<TSrcDest, kScSources> source_to_logical_;
  std::array<TLevel, kScSources> source_levels_;
  std::array<char*, kScDests> dest_names_;
  std::array<TSrcDest, kScDests> dest_to_physical_;
  std::array<TLevel, kScDests> dest_levels_;
  std::array<TName, kScLevels> level_names_;
  int source_count_;
  int dest_count_;
  int level_count_;
};

}  // namespace zor
