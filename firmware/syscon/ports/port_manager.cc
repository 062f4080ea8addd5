/*
 * Lends ports out by moving them between a free and a used list. Init fills the free list, creates
 * the ports' resources and then starts the acceptors. AllocatePort takes the first free port of a
 * kind, FindPort looks only among the used ones, and ReleasePort and Shutdown give ports back. A
 * server socket is also registered with an acceptor while it is lent, so list and registration
 * change together.
 */
#include "syscon/ports/port_manager.h"

#include <algorithm>

#include "base/format.h"
#include "base/text.h"

namespace zor {
namespace {

bool Serves(const IPortIO& port, EInterface interface, in_addr address, int number) {
  constexpr int kFirstByteShift = 24;
  switch (port.GetPortType()) {
    case EPortKind::kSerial:
      // The kind is tested first, as the index alone is ambiguous: COM2 and VORDA2 both have index
      // 1.
      return IsComInterface(interface) && port.GetPortNumber() == SerialIndex(interface);
    case EPortKind::kVorda:
      return IsVordaInterface(interface) && port.GetPortNumber() == SerialIndex(interface);
    case EPortKind::kTcpClient:
      if (address.s_addr >> kFirstByteShift != 0 && address != port.GetRemoteAddress()) {
        return false;
      }
      [[fallthrough]];
    case EPortKind::kTcpServer:
      return interface == EInterface::kTcp && port.GetPortNumber() == number;
    case EPortKind::kUdp:
      return interface == EInterface::kUdp && port.GetPortNumber() == number;
    case EPortKind::kNone:
      break;
  }
  return false;
}

}  // namespace

CPortManager::CPortManager() = default;

void CPortManager::Init() {
  IPortIO::InitDebug();
  for (CServerSocket& port : server_sockets_) free_.AddTail(&port);
  for (CSerialPortIO& port : com_ports_) {
    // AllocatePort selects by kind, so a port needs one before it is first opened.
    port.SetKind(EPortKind::kSerial);
    free_.AddTail(&port);
  }
  for (CSerialPortIO& port : vorda_ports_) {
    port.SetKind(EPortKind::kVorda);
    free_.AddTail(&port);
  }
  free_.AddTail(&udp_port_);
  free_.AddTail(&client_socket_);
  for (IPortIO& port : free_) port.InitResources();

  for (size_t i = 0; i < acceptors_.size(); ++i) {
    acceptors_[i].InitResources();
    acceptors_[i].SetServerPort(kListeningPorts[i]);
    acceptors_[i].Start();
  }
}

CAcceptServer* CPortManager::FindAcceptor(int tcp_port) {
  const auto acceptor = std::ranges::find(acceptors_, tcp_port, &CAcceptServer::GetServerPort);
  return acceptor != acceptors_.end() ? &*acceptor : nullptr;
}

IPortIO* CPortManager::AllocatePort(EPortKind kind, int tcp_port) {
  CAcceptServer* const acceptor = FindAcceptor(tcp_port);
  if (kind == EPortKind::kTcpServer && acceptor == nullptr) return nullptr;
  for (IPortIO& port : free_) {
    if (port.GetPortType() != kind) continue;
    // Changing the list inside its own loop works only because the function returns before the
    // next step.
    free_.Remove(&port);
    used_.AddTail(&port);
    // Beyond the acceptor's slots the socket is handed out, but never gets a connection.
    if (kind == EPortKind::kTcpServer) acceptor->RegisterSocket(static_cast<CServerSocket*>(&port));
    return &port;
  }
  return nullptr;
}

void CPortManager::Unregister(IPortIO& port) {
  if (port.GetPortType() != EPortKind::kTcpServer) return;
  // The port does not tell which acceptor has it, so each is asked.
  for (CAcceptServer& acceptor : acceptors_) {
    acceptor.UnregisterSocket(static_cast<CServerSocket*>(&port));
  }
}

void CPortManager::ReleasePort(IPortIO* port) {
  // A port that is not in use is ignored, so a second release cannot put it on the free list
  // twice.
  if (!used_.Remove(port)) return;
  Unregister(*port);
  free_.AddTail(port);
}

void CPortManager::Shutdown() {
  while (IPortIO* const port = used_.GetHead()) {
    // Released first, so that a server socket has left its acceptor before it shuts down. This
    // also takes the head off the list, which ends the loop.
    ReleasePort(port);
    port->Shutdown();
  }
}

IPortIO* CPortManager::FindPort(EInterface interface, in_addr address, int number) {
  for (IPortIO& port : used_) {
    if (Serves(port, interface, address, number)) return &port;
  }
  return nullptr;
}

bool CPortManager::GetPortName(EInterface interface, std::span<char> name) {
  if (IsComInterface(interface) || IsVordaInterface(interface)) {
    snprintf(name.data(), name.size(), "%s%d", IsComInterface(interface) ? "COM" : "VORDA",
             SerialIndex(interface) + 1);
  } else if (interface == EInterface::kTcp) {
    CopyText(name, "TCP");
  } else if (interface == EInterface::kUdp) {
    CopyText(name, "UDP");
  } else if (interface == EInterface::kVirtual) {
    CopyText(name, "VIRTUAL1");
  } else {
    CopyText(name, "Unknown");
    return false;
  }
  return true;
}

}  // namespace zor
