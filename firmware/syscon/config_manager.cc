#include "syscon/config_manager.h"

#include <algorithm>
#include <array>

#include "base/fixed_string.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr auto kTrace = ScTraceCategory::kConfiguration;
constexpr std::string_view kRoot = "[cflash]/";
constexpr size_t kLabelLength = 47;

// The pool holds nothing else: see ProtocolClass::object.
CMappedProtocol* AsMapped(CProtocol* protocol) { return static_cast<CMappedProtocol*>(protocol); }

}  // namespace

CConfigManager::CConfigManager() = default;

void CConfigManager::Init(CProtocolManager* protocols, CPortManager* ports, CDeviceManager* devices,
                          CNameTableManager* names, CRouterHolder* routers,
                          std::span<const ProtocolClass> classes) {
  protocols_ = protocols;
  ports_ = ports;
  devices_ = devices;
  names_ = names;
  routers_ = routers;
  classes_ = classes;
  pending_ = false;
}

void CConfigManager::Shutdown() {
  if (!configured_) return;
  ScPrintStartup("Configuration Manager Shutdown");
  ScTrace(kTrace, "Shutting down protocol manager");
  protocols_->Shutdown();
  ScTrace(kTrace, "Shutting down port manager");
  ports_->Shutdown();
  ScTrace(kTrace, "Resetting device manager");
  devices_->Reset();
  ScTrace(kTrace, "Shutting down router manager");
  routers_->ReleaseAll();
  ScTrace(kTrace, "Shut down complete");
  configured_ = false;
}

bool CConfigManager::Configure() {
  LoadFiles();
  protocols_->SetSystemMode(systemMode);
  for (const ProtocolClass& protocol_class : classes_) {
    if (protocol_class.begin_cycle != nullptr) protocol_class.begin_cycle(protocols_, &files_);
  }
  routers_->Init();

  // These two come first, so that no configuration can leave them without their objects.
  StartFixedBrimalPort();
  CMappedProtocol* const pipe = StartVirtualRouterPort();
  ConfigurePorts();
  ConfigureDevices();

  const bool learn = protocols_->SetLocalRouter(routers_->Find(kLocalRouter));
  if (pipe != nullptr) pipe->SetLearnsView(learn);
  protocols_->Start();
  configured_ = true;
  return true;
}

void CConfigManager::LoadFiles() {
  files_.Reset();
  files_.SetRoot(kRoot);
  ScTrace(kTrace, "Loading system name-tables...");
  names_->ResetNamePools();
  name_reader_.Init(files_.GetRoot(), "sysnames.zeld", names_->GetSystemNameTable(), names_);
  name_reader_.Init(files_.GetRoot(), "disnames.zeld", names_->GetDisplayNameTable(), names_);
  ScTrace(kTrace, "Loading config...");
  config_reader_.Init(files_.GetRoot(), this);
}

// ---- Ports and protocols ----

void CConfigManager::StartFixedBrimalPort() {
  auto* const port =
      static_cast<CServerSocket*>(ports_->AllocatePort(EPortKind::kTcpServer, kFixedBrimalPort));
  if (port == nullptr) return;
  if (!port->Init(kFixedBrimalPort)) {
    ScTrace(kTrace, "ERROR: Could not init fixed Brimal TCP port %d\n", kFixedBrimalPort);
    ports_->ReleasePort(port);
    return;
  }
  ScTrace(kTrace, "Interface - TCP server socket (port %d) initialised\n", kFixedBrimalPort);

  CMappedProtocol* const protocol = AllocateAndBind(EProtocolType::BRIMAL, *port);
  if (protocol == nullptr) {
    ScTrace(kTrace, "Could not allocated fixed Brimal port");
    return;
  }
  protocol->SetNoSourceAllowed(true);
  protocols_->AddProtocol(protocol, port);
  ScTrace(kTrace, "Protocol - Brimal started on fixed port");
}

CMappedProtocol* CConfigManager::StartVirtualRouterPort() {
  CRouterConfig* const router = routers_->Allocate();
  if (router == nullptr) return nullptr;
  if (!LoadRouterMap(*router, kLocalRouter)) {
    ScTrace(kTrace, "Could not parse local router mapping file");
    return nullptr;
  }

  auto* const port = static_cast<CSerialPortIO*>(ports_->AllocatePort(EPortKind::kSerial));
  if (port == nullptr) return nullptr;
  if (!port->Open(kPipeInterface)) {
    ScTrace(kTrace, "ERROR: Could not init virtual Brimal Router interface");
    ports_->ReleasePort(port);
    return nullptr;
  }

  CMappedProtocol* const protocol = AllocateAndBind(EProtocolType::BRIMAL_ROUTER, *port);
  if (protocol == nullptr) {
    ScTrace(kTrace, "Could not allocated Brimal Router protocol for virtual serial interface");
    return nullptr;
  }
  protocol->SetControlling(true, kScAllLevels);
  protocol->SetRouterMap(&router->map());
  protocol->SetNoSourceAllowed(true);
  protocols_->AddProtocol(protocol, port);
  ScTrace(kTrace, "Protocol - Brimal Router started on virtual serial port");
  return protocol;
}

void CConfigManager::ConfigurePorts() {
  for (int i = 0; TPortConfig* const record = GetPort(i); ++i) {
    if (IPortIO* const port = OpenPort(*record)) StartProtocol(*record, *port);
  }
}

IPortIO* CConfigManager::OpenPort(const TPortConfig& record) {
  if (IsComInterface(record.Interface) || IsVordaInterface(record.Interface)) {
    return OpenSerialPort(record);
  }
  if (record.Interface == EInterface::kTcp || record.Interface == EInterface::kUdp) {
    return OpenNetworkPort(record);
  }
  return nullptr;
}

IPortIO* CConfigManager::OpenSerialPort(const TPortConfig& record) {
  const bool com = IsComInterface(record.Interface);
  auto* const port = static_cast<CSerialPortIO*>(
      ports_->AllocatePort(com ? EPortKind::kSerial : EPortKind::kVorda));
  if (port == nullptr) return nullptr;
  const bool opened = port->Open(record.Interface, {.baud = record.Baudrate,
                                                    .data_bits = record.DataBits,
                                                    .parity = record.Parity,
                                                    .stop_bits = record.StopBits,
                                                    .rs422 = record.RS422Mode != 0});
  const auto label =
      Format<kLabelLength>("%s %d", com ? "Serial" : "Vorda", SerialIndex(record.Interface) + 1);
  return KeepIfOpened(port, opened, label.c_str());
}

IPortIO* CConfigManager::OpenNetworkPort(const TPortConfig& record) {
  const int number = record.TcpPort;
  EPortKind kind = EPortKind::kUdp;
  if (record.Interface == EInterface::kTcp) {
    kind = record.TcpServer ? EPortKind::kTcpServer : EPortKind::kTcpClient;
  }
  IPortIO* const port = ports_->AllocatePort(kind, number);
  if (port == nullptr) return nullptr;

  const auto keep = [&](const char* name, bool opened) {
    return KeepIfOpened(port, opened,
                        Format<kLabelLength>("%s socket (port %d)", name, number).c_str());
  };
  if (kind == EPortKind::kTcpServer) {
    return keep("TCP server", static_cast<CServerSocket*>(port)->Init(number));
  }
  if (kind == EPortKind::kTcpClient) {
    return keep("TCP client", static_cast<CClientSocket*>(port)->Init(record.ClientIp, number));
  }
  return keep("UDP", static_cast<CUdpPortIO*>(port)->Open(number, number));
}

IPortIO* CConfigManager::KeepIfOpened(IPortIO* port, bool opened, const char* label) {
  if (!opened) {
    ScTrace(kTrace, "ERROR: %s could not start\n", label);
    ports_->ReleasePort(port);
    return nullptr;
  }
  ScTrace(kTrace, "Interface - %s initialised\n", label);
  return port;
}

const ProtocolClass* CConfigManager::FindClass(EProtocolType type) const {
  const auto found = std::ranges::find_if(
      classes_, [&](const ProtocolClass& candidate) { return candidate.profile.type == type; });
  return found != classes_.end() ? &*found : nullptr;
}

CMappedProtocol* CConfigManager::AllocateAndBind(EProtocolType type, IPortIO& port) {
  CProtocol* const protocol = protocols_->AllocateProtocol(type);
  if (protocol != nullptr && FindClass(type) == nullptr) {
    protocols_->ReleaseProtocol(protocol);
    ScTrace(kTrace, "WARNING: Unknown protocol init attempt!");
    return nullptr;
  }
  if (protocol != nullptr) AsMapped(protocol)->Bind(port.getStream(), protocols_);
  return AsMapped(protocol);
}

// A port that gets no protocol stays open, and silent, until the next cycle.
void CConfigManager::StartProtocol(TPortConfig& record, IPortIO& port) {
  CMappedProtocol* const protocol = AllocateAndBind(record.Protocol, port);
  if (protocol == nullptr) {
    ScTrace(kTrace, "WARNING: Failed to allocate protocol type %d\n",
            static_cast<int>(record.Protocol));
    return;
  }
  const ProtocolProfile& profile = FindClass(record.Protocol)->profile;
  ApplyPortSettings(*protocol, record, profile.settings);
  protocols_->AddProtocol(protocol, &port);

  std::array<char, kLabelLength + 1> port_name;
  CPortManager::GetPortName(record.Interface, port_name);
  ScTrace(kTrace, "Protocol - %s on %s started\n", profile.port_label, port_name.data());
}

// ---- Devices ----

bool CConfigManager::LoadRouterMap(CRouterConfig& router, int number) {
  const bool loaded = router.Load(*routers_, files_.GetRoot(), number);
  loaded ? routers_->Commit(&router) : routers_->Free(&router);
  return loaded;
}

void CConfigManager::ConfigureDevices() {
  for (int i = 0; const TDeviceConfig* const device = GetDevice(i); ++i) {
    if (device->deviceType == EDeviceType::kNone) continue;
    const int id = device->deviceVorda;
    const bool router = device->deviceType == EDeviceType::kRouter;
    ScTrace(kTrace, "Device - Found %sdevice %x\n", router ? "router " : "", id);
    if (!router || PrepareRouterDevice(id)) AttachDevice(*device);
  }
}

bool CConfigManager::PrepareRouterDevice(int id) {
  if (routers_->Find(id) != nullptr) return true;
  CRouterConfig* const router = routers_->Allocate();
  if (router == nullptr) {
    ScTrace(kTrace, "Could not allocate router device %x\n", id);
    return false;
  }
  if (LoadRouterMap(*router, id)) return true;
  ScTrace(kTrace, "Could not parse router mapping file %x\n", id);
  return false;
}

void CConfigManager::AttachDevice(const TDeviceConfig& device) {
  if (device.deviceInterface != EInterface::kNone) {
    const IPortIO* const port =
        ports_->FindPort(device.deviceInterface, device.deviceIp, device.deviceInterfaceId);
    CProtocol* const protocol = port != nullptr ? protocols_->FindProtocolByPort(port) : nullptr;
    if (protocol != nullptr && !AttachDeviceToProtocol(device, *protocol, AddFileEntry(device))) {
      ScTrace(kTrace, "Failed to AttachDeviceToProtocol %p\n", static_cast<void*>(protocol));
    }
  } else if (device.deviceProtocol != EProtocolType::kNone) {
    AttachToAll(device, device.deviceProtocol, AddFileEntry(device));
  } else if (device.deviceType == EDeviceType::kPanel) {
    AttachToAll(device, EProtocolType::VORDA_DUMB, AddFileEntry(device));
  } else if (device.deviceType == EDeviceType::kKpc) {
    AttachToAll(device, EProtocolType::VORDA_KPC_ROUTER, nullptr);
  }
}

const TDeviceFileEntry* CConfigManager::AddFileEntry(const TDeviceConfig& device) {
  return files_.AddEntry(device.deviceVorda, device.deviceType, device.deviceCode,
                         device.deviceConfig, device.deviceOptions);
}

void CConfigManager::AttachToAll(const TDeviceConfig& device, EProtocolType type,
                                 const TDeviceFileEntry* entry) {
  for (int i = 0; CProtocol* const protocol = protocols_->GetProtocolOfType(i, type); ++i) {
    AttachDeviceToProtocol(device, *protocol, entry);
  }
}

bool CConfigManager::AttachDeviceToProtocol(const TDeviceConfig& device, CProtocol& protocol,
                                            const TDeviceFileEntry* entry) {
  if (!protocol.IsDeviceProtocol()) return false;
  const int id = device.deviceVorda;
  const ProtocolProfile& profile = FindClass(protocol.type())->profile;
  const DeviceRole role = profile.role;
  const bool router =
      device.deviceType == EDeviceType::kRouter &&
      (role == DeviceRole::kDrivesRouter || role == DeviceRole::kDrivesAndReportsRouter);
  const bool kpc = device.deviceType == EDeviceType::kKpc && role == DeviceRole::kHostsKpc;
  if (!router && !kpc && role != DeviceRole::kHostsPanels) {
    ScTrace(kTrace, "WARNING: Could not attach device %x to any protocol\n", id);
    return false;
  }

  const char* const kind = router ? "Router " : kpc ? "KPC " : "";
  ScTrace(kTrace, "Device - %sDevice %x attached to %s\n", kind, id, profile.device_label);
  CMappedProtocol& mapped = *AsMapped(&protocol);
  const bool attached = router ? AttachRouter(id, mapped, role) : mapped.BindDevice(entry, id);
  if (attached) devices_->SetPresent(id);
  return attached;
}

bool CConfigManager::AttachRouter(int id, CMappedProtocol& protocol, DeviceRole role) {
  if (role == DeviceRole::kDrivesAndReportsRouter) protocol.SetDeviceId(id);
  protocol.SetControlling(true, kScAllLevels);
  const CRouterConfig* const router = routers_->Find(id);
  if (router == nullptr) return false;
  protocol.SetRouterMap(&router->map());
  protocol.SetLevelShift(0);
  return true;
}

}  // namespace zor
