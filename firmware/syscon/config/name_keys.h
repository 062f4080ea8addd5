// The objects and keys that fill a name table. Name files and panel files share them.
#pragma once

#include <array>
#include <cstddef>

#include "syscon/config/name_table.h"
#include "syscon/config/name_table_manager.h"
#include "zeld/semantics.h"

namespace zor {

class CNameKeys {
 public:
  // Empties `table` and makes the first entry of each kind the current one. With a null table,
  // every key is ignored.
  void Init(CNameTable* table, CNameTableManager* manager);

  // A source, destination or level object chooses the current entry of its kind.
  void Select(const context_t& object);
  // True when the key is one of the table's and was stored.
  bool Store(const char* key, const char* value);
  // Whether, for want of a table, a key was ignored that maps a number to another.
  bool map_ignored() const { return map_ignored_; }

  // 0-based, and possibly out of range.
  int& current(ENameKind kind) { return indices_[static_cast<size_t>(kind)]; }

 private:
  CNameTable* table_ = nullptr;
  CNameTableManager* manager_ = nullptr;
  std::array<int, 3> indices_{};
  bool map_ignored_ = false;
};

}  // namespace zor
