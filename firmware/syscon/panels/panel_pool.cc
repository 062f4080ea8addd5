/*
 * Lends out panels from two fixed arrays by moving them between a free and a used list, with a
 * flag for each address that has one. The mutex guards lists and flags together; Init makes it,
 * and so must precede the other calls that lock.
 */
#include "syscon/panels/panel_pool.h"

#include "base/element_at.h"

namespace zor {

CPanelPool::CPanelPool() = default;

void CPanelPool::Init(CProtocolManager* manager, const CDeviceFileTable* files) {
  // Once only: a later Init adding the arrays again would list panels twice.
  if (!made_) {
    CPlatformServices::MutexCreate(&mutex_);
    for (CHostedPanel& panel : legend_key_panels_) free_.AddTail(&panel);
    for (CHostedPanel& panel : display_panels_) free_.AddTail(&panel);
    made_ = true;
  }
  const MutexLock lock(mutex_);
  manager_ = manager;
  files_ = files;
  while (used_.NotEmpty()) free_.AddTail(used_.RemoveHead());
  address_taken_.fill(false);
}

CHostedPanel* CPanelPool::AllocPanel(int address, EPanelFamily family) {
  const MutexLock lock(mutex_);
  bool* const taken = ElementAt(address_taken_, address);
  if (taken == nullptr || *taken) return nullptr;
  for (CHostedPanel& panel : free_) {
    if (panel.family() != family) continue;
    // Changing the list inside the loop is fine because the loop is left at once.
    free_.Remove(&panel);
    used_.AddTail(&panel);
    *taken = true;
    return &panel;
  }
  return nullptr;
}

void CPanelPool::FreePanel(int address, CHostedPanel* panel) {
  const MutexLock lock(mutex_);
  bool* const taken = ElementAt(address_taken_, address);
  // A second call for the same address finds the flag down and does nothing.
  if (taken == nullptr || !*taken || !used_.Remove(panel)) return;
  free_.AddTail(panel);
  *taken = false;
}

}  // namespace zor
