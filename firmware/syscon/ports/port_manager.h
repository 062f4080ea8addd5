// Owns every port of the system controller and the five TCP acceptors, and lends the ports to one
// configuration after another. Only the main thread calls it.
#pragma once

#include <array>
#include <span>

#include "base/linked_list.h"
#include "syscon/ports/accept_server.h"
#include "syscon/ports/client_socket.h"
#include "syscon/ports/interface_type.h"
#include "syscon/ports/serial_port_io.h"
#include "syscon/ports/server_socket.h"
#include "syscon/ports/udp_port_io.h"

namespace zor {

// Served whatever the configuration says.
inline constexpr int kFixedBrimalPort = 25;

class CPortManager {
 public:
  CPortManager();

  // Starts the ports' threads and begins to listen. Once.
  void Init();

  // A free port of that kind, to be opened by the caller; null when there is none. A kTcpServer
  // port is registered with the acceptor of `tcp_port`, and null when that port has none.
  IPortIO* AllocatePort(EPortKind kind, int tcp_port = -1);
  // Takes back a port that could not be opened.
  void ReleasePort(IPortIO* port);
  // Shuts down and takes back every port in use.
  void Shutdown();

  // The port in use that a device record names, or null. `number` is the TCP or UDP port. A client
  // socket must also have `address`, unless its first byte is 0.
  IPortIO* FindPort(EInterface interface, in_addr address, int number);

  // Writes the name that messages use. False for what is no interface.
  static bool GetPortName(EInterface interface, std::span<char> name);

 private:
  static constexpr std::array kListeningPorts = {kFixedBrimalPort, 4000, 4001, 4002, 4003};

  CAcceptServer* FindAcceptor(int tcp_port);
  void Unregister(IPortIO& port);

  std::array<CAcceptServer, kListeningPorts.size()> acceptors_;
  std::array<CServerSocket, 5> server_sockets_;
  std::array<CSerialPortIO, 6> com_ports_;
  std::array<CSerialPortIO, 4> vorda_ports_;
  CUdpPortIO udp_port_;
  CClientSocket client_socket_;
  CLinkedList<IPortIO> free_;
  CLinkedList<IPortIO> used_;
};

}  // namespace zor
