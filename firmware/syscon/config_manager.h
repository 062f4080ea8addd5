// The configuration cycle: it turns the files on the card into ports, protocols and devices and
// starts them, and takes them all down again before the next. Whatever fails is reported on the
// console and left out; the rest runs. Only the main thread configures.
#pragma once

#include <atomic>
#include <span>

#include "syscon/config/device_file_table.h"
#include "syscon/config/name_table_manager.h"
#include "syscon/config/nametable_config.h"
#include "syscon/config/router_holder.h"
#include "syscon/config/sc_config.h"
#include "syscon/config/sc_config_parser.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/ports/port_manager.h"
#include "syscon/protocol_class.h"

namespace zor {

class CConfigManager : public CScConfig {
 public:
  CConfigManager();

  // `classes` are those whose objects fill the pool of `protocols`.
  void Init(CProtocolManager* protocols, CPortManager* ports, CDeviceManager* devices,
            CNameTableManager* names, CRouterHolder* routers,
            std::span<const ProtocolClass> classes);

  // Any thread may ask for a cycle. Requests count as one until IsConfigPending takes them.
  void SetConfigPending() { pending_ = true; }
  bool IsConfigPending() { return pending_.exchange(false); }

  // Needs the previous configuration shut down. Returns true.
  bool Configure();
  // Does nothing unless configured.
  void Shutdown();

 private:
  void LoadFiles();
  void StartFixedBrimalPort();
  // The link to the frame's own router, or null.
  CMappedProtocol* StartVirtualRouterPort();
  void ConfigurePorts();
  void ConfigureDevices();

  // Each returns an open port, or null.
  IPortIO* OpenPort(const TPortConfig& record);
  IPortIO* OpenSerialPort(const TPortConfig& record);
  IPortIO* OpenNetworkPort(const TPortConfig& record);
  IPortIO* KeepIfOpened(IPortIO* port, bool opened, const char* label);

  const ProtocolClass* FindClass(EProtocolType type) const;
  CMappedProtocol* AllocateAndBind(EProtocolType type, IPortIO& port);
  void StartProtocol(TPortConfig& record, IPortIO& port);

  // Loads the map into `router`, and commits or frees it.
  bool LoadRouterMap(CRouterConfig& router, int number);
  bool PrepareRouterDevice(int id);
  void AttachDevice(const TDeviceConfig& device);
  const TDeviceFileEntry* AddFileEntry(const TDeviceConfig& device);
  void AttachToAll(const TDeviceConfig& device, EProtocolType type, const TDeviceFileEntry* entry);
  bool AttachDeviceToProtocol(const TDeviceConfig& device, CProtocol& protocol,
                              const TDeviceFileEntry* entry);
  bool AttachRouter(int id, CMappedProtocol& protocol, DeviceRole role);

  CProtocolManager* protocols_ = nullptr;
  CPortManager* ports_ = nullptr;
  CDeviceManager* devices_ = nullptr;
  CNameTableManager* names_ = nullptr;
  CRouterHolder* routers_ = nullptr;
  std::span<const ProtocolClass> classes_;

  std::atomic<bool> pending_ = false;
  bool configured_ = false;
  CScConfigParser config_reader_;
  CNametableConfig name_reader_;
  CDeviceFileTable files_;
};

}  // namespace zor
