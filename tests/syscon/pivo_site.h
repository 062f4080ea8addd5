// One end of a Pivo link that the test owns.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "syscon/config/name_table_manager.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/protocols/pivo_client.h"
#include "syscon/protocols/pivo_server.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {

// Plays the network under a Pivo protocol in memory and builds the controller around it. Arrive
// queues a datagram and posts the semaphore the protocol waits on, and RecvFrom then takes the
// oldest. SendTo keeps what is sent until Sent collects it and passes it to `on_send`, through
// which a test can join two ports. Prepare comes before the protocol's own Init and the manager's
// Start, both left to the test.
class FakePort final : public IDatagramPortIO {
 public:
  using Bytes = std::vector<uint8_t>;
  using Datagrams = std::vector<Bytes>;

  void Arrive(in_addr sender, Bytes datagram) {
    arrived_.emplace_back(sender, std::move(datagram));
    // Posted after the datagram is queued, so that a woken reader finds it.
    sema_post(arrivals_);
  }
  Datagrams Sent() { return std::exchange(sent_, {}); }

  std::function<void(const Bytes&)> on_send;

 private:
  void InitResources() override {}
  void Shutdown() override {}
  EPortKind GetPortType() const override { return EPortKind::kUdp; }
  int GetPortNumber() const override { return 1; }
  PlatformSemaphoreType* GetWaitHandle() override { return &arrivals_; }
  bool SendTo(in_addr, ByteSpan data) override {
    sent_.emplace_back(data.begin(), data.end());
    // Passes a copy, because a send from within the callback could move the elements of `sent_`.
    if (on_send) on_send(Bytes(sent_.back()));
    return true;
  }
  int RecvFrom(MutableByteSpan buffer, in_addr& address) override {
    // Needs a queued datagram, so it may be called only after a successful wait.
    const auto [sender, datagram] = arrived_.front();
    arrived_.pop_front();
    address = sender;
    return static_cast<int>(CopyBytes(buffer, datagram));
  }

  semaphore arrivals_;
  std::deque<std::pair<in_addr, Bytes>> arrived_;
  Datagrams sent_;
};

// A system controller in mode "sc" with one Pivo protocol and a local client.
template <typename Protocol>
struct Site {
  void Prepare() {
    config->Reset();
    devices->Init();
    names->Init();
    // Both protocols enter the pool before they are allocated by type.
    manager->AddToPool(pivo.get());
    manager->AddToPool(&local);
    manager->InitResources(config.get(), devices.get(), names.get());
    manager->AddProtocol(manager->AllocateProtocol(pivo->type()), &port);
    manager->AddProtocol(manager->AllocateProtocol(local.type()), nullptr);
    local.Bind(nullptr, manager.get());
  }

  std::shared_ptr<CScConfig> config = MakeZeroed<CScConfig>();
  std::shared_ptr<CDeviceManager> devices = MakeZeroed<CDeviceManager>();
  std::shared_ptr<CNameTableManager> names = MakeZeroed<CNameTableManager>();
  std::shared_ptr<CProtocolManager> manager = MakeZeroed<CProtocolManager>();
  std::shared_ptr<Protocol> pivo = MakeZeroed<Protocol>();
  TestProtocol local;
  FakePort port;
};

}  // namespace zor::test
