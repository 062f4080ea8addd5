/*
 * Hands out pooled name tables and keeps the text of source and destination names, shared between
 * entries and guarded by one mutex. AssignName reuses a slot with equal text or takes a new one;
 * WriteName gives an entry a slot of its own when others share the old one. Slots are taken in
 * order and given back all together, by ResetNamePools. Init must come first, as it creates the
 * mutex.
 */
#include "syscon/config/name_table_manager.h"

namespace zor {
namespace {

bool IsEntry(ENameKind kind, int index) {
  return kind == ENameKind::kSource ? IsScSource(index)
                                    : kind == ENameKind::kDest && IsScDest(index);
}

}  // namespace

template <size_t kSlots>
CNameTableManager::Slot* CNameTableManager::Store<kSlots>::Find(const TName& name) {
  for (size_t i = 0; i < used; ++i) {
    // Compares the whole padded array, which works because MakeName fills the rest with zeros.
    if (slots[i].name == name) return &slots[i];
  }
  return nullptr;
}

template <size_t kSlots>
CNameTableManager::Slot* CNameTableManager::Store<kSlots>::Alloc(const TName& name) {
  if (used == kSlots) return nullptr;
  slots[used] = {.name = name, .users = 0};
  return &slots[used++];
}

CNameTableManager::CNameTableManager() = default;

void CNameTableManager::Init() {
  // Init may run again, but the mutex is created once; ResetNamePools below needs it.
  if (!initialised_) CPlatformServices::MutexCreate(&mutex_);
  initialised_ = true;
  free_tables_.Init();
  used_tables_.Init();
  for (CNameTable& table : pool_) free_tables_.AddTail(&table);
  ResetNamePools();
}

CNameTable* CNameTableManager::AllocNameTable() {
  const MutexLock lock(mutex_);
  CNameTable* const table = free_tables_.RemoveHead();
  used_tables_.AddTail(table);
  return table;
}

void CNameTableManager::ReleaseNameTable(CNameTable* table) {
  const MutexLock lock(mutex_);
  if (used_tables_.Remove(table)) free_tables_.AddTail(table);
}

bool CNameTableManager::AssignName(CNameTable& table, ENameKind kind, int index,
                                   std::string_view text) {
  if (kind == ENameKind::kLevel) return table.WriteName(kind, index, text);
  if (!IsEntry(kind, index)) return false;

  const MutexLock lock(mutex_);
  const bool source = kind == ENameKind::kSource;
  // Cut to ten characters before the search, so "CAMERA LEFT 1" and "CAMERA LEFT 2" share one
  // slot.
  const TName name = MakeName(text);
  Slot* slot = source ? FindSourceName(name) : FindDestName(name);
  if (slot == nullptr) slot = source ? AllocSourceName(name) : AllocDestName(name);
  if (slot == nullptr) return false;
  ++slot->users;
  return table.SetName(kind, index, slot->name.data());
}

bool CNameTableManager::WriteName(CNameTable& table, ENameKind kind, int index,
                                  std::string_view text) {
  if (kind == ENameKind::kSourceAlias) kind = ENameKind::kSource;
  const MutexLock lock(mutex_);
  const char* const stored = table.GetName(kind, index);
  if (stored == nullptr) return false;
  if (kind == ENameKind::kLevel) return table.WriteName(kind, index, text);

  static_assert(offsetof(Slot, name) == 0);
  // The name is the first member of its slot, so the address of the text is also that of the slot.
  Slot* const current = reinterpret_cast<Slot*>(const_cast<char*>(stored));
  const TName name = MakeName(text);
  if (current->users == 1 || current->name == name) return table.WriteName(kind, index, text);

  // Taken before the counts change, so a full store leaves the entry as it was. With three users,
  // the old slot drops to two and the new one starts with one.
  Slot* const own = kind == ENameKind::kSource ? AllocSourceName(name) : AllocDestName(name);
  if (own == nullptr) return false;
  --current->users;
  ++own->users;
  return table.SetName(kind, index, own->name.data());
}

void CNameTableManager::ResetNamePools() {
  const MutexLock lock(mutex_);
  source_names_.used = 0;
  dest_names_.used = 0;
}

}  // namespace zor
