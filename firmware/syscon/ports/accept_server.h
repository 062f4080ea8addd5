// One listening TCP port. Its thread hands each connection to one of the server sockets that are
// registered, or closes it. A peer that comes back gets the socket that served it last, so a
// client that reconnects replaces its own stale connection.
#pragma once

#include <array>

#include "net/address.h"
#include "syscon/platform/platform_services.h"

namespace zor {

class IAcceptClient {
 public:
  // Takes the connection over, replacing the one it has, and returns once it has done so. False
  // leaves the descriptor with the caller.
  virtual bool AcceptConnection(int descriptor) = 0;
  // Has no connection.
  virtual bool IsAvailable() = 0;
  // Is not shut down.
  virtual bool IsUsable() = 0;

 protected:
  ~IAcceptClient() = default;
};

class CAcceptServer {
 public:
  static constexpr size_t kSlots = 4;

  // Starts the thread; later calls do nothing.
  void InitResources();
  // Listens on `port`, for good. Once. On failure it prints why, and never accepts.
  bool SetServerPort(int port);
  int GetServerPort() const { return Port; }

  // While stopped, as at first, connections are closed as they come.
  void Start() { SetAccepting(true); }
  void Stop() { SetAccepting(false); }

  // False when all slots are taken.
  bool RegisterSocket(IAcceptClient* client);
  // False when it is not registered.
  bool UnregisterSocket(IAcceptClient* client);

 private:
  struct Slot {
    IAcceptClient* client = nullptr;
    in_addr last_peer;
  };

  void SetAccepting(bool on);
  bool ReplaceClient(IAcceptClient* from, IAcceptClient* to);
  void AcceptThread();
  bool HandOver(int descriptor, in_addr peer);
  Slot* ChooseSlot(in_addr peer);

  bool Initd = false;
  bool accepting_ = false;
  int Port = -1;
  int listener_ = -1;
  PlatformThreadType thread_;
  PlatformSemaphoreType listening_;
  PlatformMutexType mutex_;  // Guards the slots, and is held through a hand-over.
  std::array<Slot, kSlots> slots_;
};

}  // namespace zor
