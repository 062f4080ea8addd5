/*
 * Holds one view of names, level masks and number maps in arrays indexed by 0-based source,
 * destination or level. Init must run before anything else, since the arrays and counts have no
 * initialisers. Source and destination names are pointers to text kept elsewhere, while level
 * names lie in the table itself. Setters check kind and index before they write, so an index out
 * of range changes nothing.
 */
#include "syscon/config/name_table.h"

#include <algorithm>
#include <numeric>

namespace zor {

// At most ten characters go into a zeroed array of eleven, so the text always ends in a zero.
TName MakeName(std::string_view text) {
  TName name{};
  std::copy_n(text.begin(), std::min(text.size(), kMaxNameLength), name.begin());
  return name;
}

void CNameTable::Init() {
  source_names_.fill(nullptr);
  dest_names_.fill(nullptr);
  level_names_.fill({});
  std::iota(source_to_physical_.begin(), source_to_physical_.end(), TSrcDest{0});
  std::iota(source_to_logical_.begin(), source_to_logical_.end(), TSrcDest{0});
  std::iota(dest_to_physical_.begin(), dest_to_physical_.end(), TSrcDest{0});
  source_levels_.fill(kScAllLevels);
  dest_levels_.fill(kScAllLevels);
  source_count_ = 0;
  dest_count_ = 0;
  level_count_ = 0;
}

const char* CNameTable::GetName(ENameKind kind, int index) const {
  switch (kind) {
    case ENameKind::kSource:
    case ENameKind::kSourceAlias:
      return IsScSource(index) ? source_names_[index] : nullptr;
    case ENameKind::kDest:
      return IsScDest(index) ? dest_names_[index] : nullptr;
    case ENameKind::kLevel:
      // This is the name's own place in the table, so an unset level reads as an empty string and
      // can still be written.
      return IsScLevel(index) ? level_names_[index].data() : nullptr;
  }
  return nullptr;
}

bool CNameTable::SetName(ENameKind kind, int index, char* name) {
  if (name == nullptr) return false;
  if (kind == ENameKind::kSource && IsScSource(index)) {
    source_names_[index] = name;
    return true;
  }
  if (kind == ENameKind::kDest && IsScDest(index)) {
    dest_names_[index] = name;
    return true;
  }
  return kind == ENameKind::kLevel && WriteName(kind, index, name);
}

bool CNameTable::WriteName(ENameKind kind, int index, std::string_view text) {
  // The text behind the pointer is writable: it is either a slot that SetName took as char* or a
  // level name in this table.
  char* const stored = const_cast<char*>(GetName(kind, index));
  if (stored == nullptr) return false;
  // Copies all eleven characters, so the zeros wipe out the rest of a longer old name.
  std::ranges::copy(MakeName(text), stored);
  return true;
}

bool CNameTable::HasLevelIn(TLevel levels, int level) const {
  // With a level count of 3, level 2 can be present and level 3 cannot, whatever the mask says.
  return level < level_count_ && HasLevel(levels, level);
}

bool CNameTable::DestinationHasLevel(int dest, int level) const {
  return IsScDest(dest) && HasLevelIn(dest_levels_[dest], level);
}

bool CNameTable::SourceHasLevel(int source, int level) const {
  return IsScSource(source) && HasLevelIn(source_levels_[source], level);
}

void CNameTable::SetLevelMask(ENameKind kind, int index, TLevel levels) {
  if (kind == ENameKind::kSource && IsScSource(index)) source_levels_[index] = levels;
  if (kind == ENameKind::kDest && IsScDest(index)) dest_levels_[index] = levels;
}

void CNameTable::SetMap(ENameKind kind, int logical, TSrcDest physical) {
  if (kind == ENameKind::kDest && IsScDest(logical)) dest_to_physical_[logical] = physical;
  if (kind == ENameKind::kSource && IsScSource(logical)) {
    source_to_physical_[logical] = physical;
    // The reverse map is indexed by the physical number, so one outside the source range is kept
    // forwards only. When two logical sources name one physical source, the later call wins.
    if (IsScSource(physical)) source_to_logical_[physical] = static_cast<TSrcDest>(logical);
  }
}

TSrcDest CNameTable::MapToPhysical(ENameKind kind, int index) const {
  if (kind == ENameKind::kSource && IsScSource(index)) return source_to_physical_[index];
  if (kind == ENameKind::kDest && IsScDest(index)) return dest_to_physical_[index];
  return kInvalidSrcDest;
}

TSrcDest CNameTable::MapToLogical(ENameKind kind, int index) const {
  return kind == ENameKind::kSource && IsScSource(index) ? source_to_logical_[index]
                                                         : kInvalidSrcDest;
}

void CNameTable::SetCount(ENameKind kind, int count) {
  if (kind == ENameKind::kSource) source_count_ = std::clamp(count, 0, kScSources);
  if (kind == ENameKind::kDest) dest_count_ = std::clamp(count, 0, kScDests);
  if (kind == ENameKind::kLevel) level_count_ = std::clamp(count, 0, kScLevels);
}

}  // namespace zor
