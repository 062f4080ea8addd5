// Owns the name tables (system, display, and a pool for hosted panels) and the two stores that
// hold the text of every source and destination name. Any thread may call it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/linked_list.h"
#include "syscon/config/name_table.h"
#include "syscon/platform/platform_services.h"

namespace zor {

class CNameTableManager {
 public:
  static constexpr size_t kPooledTables = 16;
  // Room for every entry of both fixed tables to have a name of its own.
  static constexpr size_t kSourceNameSlots = 2 * kScSources;
  static constexpr size_t kDestNameSlots = 2 * kScDests;

  CNameTableManager();

  // Frees all pooled tables and empties the stores.
  void Init();

  CNameTable* GetSystemNameTable() { return &system_table_; }
  CNameTable* GetDisplayNameTable() { return &display_table_; }

  // A pooled table, or null when all are in use.
  CNameTable* AllocNameTable();
  // Ignores null and the two fixed tables.
  void ReleaseNameTable(CNameTable* table);

  // Gives an entry of `table` the name `text`, sharing the slot of an equal name if there is one.
  // False when the entry does not exist or the store is full.
  bool AssignName(CNameTable& table, ENameKind kind, int index, std::string_view text);
  // Renames an entry that has a name, and no other entry with it. False when the entry has no
  // name, or shares it and the store is full.
  bool WriteName(CNameTable& table, ENameKind kind, int index, std::string_view text);
  // Empties both stores. Every table must be initialised again before it is read.
  void ResetNamePools();

 private:
  struct Slot {
    TName name;
    // Entries that were given this slot and not renamed since. Tables that go out of use are not
    // subtracted: the count may be too high, which costs a slot but never renames a stranger.
    uint32_t users;
  };

  template <size_t kSlots>
  struct Store {
    Slot* Find(const TName& name);
    Slot* Alloc(const TName& name);

    std::array<Slot, kSlots> slots;
    size_t used;
  };

  Slot* FindSourceName(const TName& name) { return source_names_.Find(name); }
  Slot* FindDestName(const TName& name) { return dest_names_.Find(name); }
  Slot* AllocSourceName(const TName& name) { return source_names_.Alloc(name); }
  Slot* AllocDestName(const TName& name) { return dest_names_.Alloc(name); }

  bool initialised_ = false;
  PlatformMutexType mutex_;
  Store<kSourceNameSlots> source_names_;
  Store<kDestNameSlots> dest_names_;
  std::array<CNameTable, kPooledTables> pool_;
  CNameTable system_table_;
  CNameTable display_table_;
  CLinkedList<CNameTable> free_tables_;
  CLinkedList<CNameTable> used_tables_;
};

}  // namespace zor
