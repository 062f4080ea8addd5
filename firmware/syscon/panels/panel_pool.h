// The panel objects, which all hosted links share. Any thread may call it.
#pragma once

#include <array>

#include "base/linked_list.h"
#include "syscon/config/device_file_table.h"
#include "syscon/panels/display_panel.h"
#include "syscon/panels/legend_key_panel.h"
#include "syscon/platform/platform_services.h"

namespace zor {

inline constexpr int kPanelAddresses = 64;

class CPanelPool {
 public:
  CPanelPool();

  // Takes every object back. The protocols must be stopped.
  void Init(CProtocolManager* manager, const CDeviceFileTable* files);

  // Null when none of the family is free, or when the address has one already, on whatever link.
  CHostedPanel* AllocPanel(int address, EPanelFamily family);
  void FreePanel(int address, CHostedPanel* panel);

  CProtocolManager* manager() const { return manager_; }
  const CDeviceFileTable* files() const { return files_; }

 private:
  bool made_ = false;
  PlatformMutexType mutex_;
  std::array<CLegendKeyPanel, 16> legend_key_panels_;
  std::array<CDisplayPanel, 32> display_panels_;
  CLinkedList<CHostedPanel> free_;
  CLinkedList<CHostedPanel> used_;
  std::array<bool, kPanelAddresses> address_taken_{};
  CProtocolManager* manager_ = nullptr;
  const CDeviceFileTable* files_ = nullptr;
};

}  // namespace zor
