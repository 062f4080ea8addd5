/*
 * Translates the objects and keys of name text into calls on a name table. Select remembers which
 * source, destination or level is being described. Store looks a key up as a kind and a field,
 * then writes to the remembered entry of that kind. Init chooses the table and must come before
 * both.
 */
#include "syscon/config/name_keys.h"

#include <optional>

#include "base/text.h"
#include "syscon/config/config_file.h"

namespace zor {
namespace {

// Optional, so that an unknown object is told apart from kSource, whose value is 0.
constexpr NamedValue<std::optional<ENameKind>> kObjects[] = {
    {ENameKind::kSource, "Source"}, {ENameKind::kSource, "Src"},  {ENameKind::kDest, "Destination"},
    {ENameKind::kDest, "Dst"},      {ENameKind::kLevel, "Level"},
};

enum class Field { kNone, kCount, kName, kLevels, kPhysical };

struct Key {
  ENameKind kind;
  Field field;
};

constexpr NamedValue<Key> kKeys[] = {
    {{ENameKind::kSource, Field::kCount}, "numSources"},
    {{ENameKind::kSource, Field::kName}, "sourceName"},
    {{ENameKind::kSource, Field::kName}, "sN"},
    {{ENameKind::kSource, Field::kLevels}, "sLevels"},
    {{ENameKind::kSource, Field::kPhysical}, "sRm"},
    {{ENameKind::kDest, Field::kCount}, "numDestinations"},
    {{ENameKind::kDest, Field::kName}, "destinationName"},
    {{ENameKind::kDest, Field::kName}, "dN"},
    {{ENameKind::kDest, Field::kLevels}, "dLevels"},
    {{ENameKind::kDest, Field::kPhysical}, "dRm"},
    {{ENameKind::kLevel, Field::kCount}, "numLevels"},
    {{ENameKind::kLevel, Field::kName}, "lvlName"},
    {{ENameKind::kLevel, Field::kName}, "lN"},
};

}  // namespace

void CNameKeys::Init(CNameTable* table, CNameTableManager* manager) {
  table_ = table;
  manager_ = manager;
  indices_ = {};
  map_ignored_ = false;
  if (table_ != nullptr) table_->Init();
}

void CNameKeys::Select(const context_t& object) {
  if (const auto kind = Semantics::LookupName(object.name, kObjects, {})) {
    current(*kind) = ParseIndex(object.argument);
  }
}

bool CNameKeys::Store(const char* key, const char* value) {
  if (value == nullptr) return false;
  // An unknown key gives kSource and kNone; the index is read but nothing is stored.
  const auto [kind, field] = Semantics::LookupName(key, kKeys, {});
  const int index = current(kind);
  if (table_ == nullptr) {
    // A number that maps to itself loses nothing without a table: for current entry 4, a value of
    // 5 is not flagged.
    if (field == Field::kPhysical && ParseIndex(value) != index) map_ignored_ = true;
    return false;
  }
  switch (field) {
    case Field::kCount:
      table_->SetCount(kind, LeadingSigned(value));
      return true;
    case Field::kName:
      return manager_->AssignName(*table_, kind, index, value);
    case Field::kLevels:
      table_->SetLevelMask(kind, index, ParseLevelLetters(value));
      break;
    case Field::kPhysical:
      table_->SetMap(kind, index, ToSrcDest(ParseIndex(value)));
      break;
    case Field::kNone:
      return false;
  }
  // The two setters above ignore an index out of range without saying so; this tells the caller.
  // Level keys have no row that gets here.
  return kind == ENameKind::kSource ? IsScSource(index) : IsScDest(index);
}

}  // namespace zor
