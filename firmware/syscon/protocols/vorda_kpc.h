// The system controller as the master of up to 64 KPC devices on a Vorda link. It polls them for
// takes and interrogates, and between the polls broadcasts its tallies to all of them.
//
// The link and the roster belong to the protocol thread. The mutex guards the waiting tallies
// alone, so that the update thread never waits for the line, nor for a broadcast.
#pragma once

#include <cstdint>

#include "base/ring_buffer.h"
#include "syscon/core/mapped_protocol.h"
#include "syscon/protocols/vorda_link.h"
#include "syscon/protocols/vorda_roster.h"

namespace zor {

class CVordaKpcRouterProtocol final : public CMappedProtocol {
 public:
  CVordaKpcRouterProtocol();

  void InitResources() override;
  // Binds the port, with no devices and no tallies.
  void Init(IStreamPortIO* port, CProtocolManager* manager);
  void Bind(IStreamPortIO* port, CProtocolManager* manager) override { Init(port, manager); }

  // Before Start. False when the address is no device's, or is in use.
  bool AddDevice(int address);
  bool BindDevice(const TDeviceFileEntry* /*entry*/, int id) override { return AddDevice(id); }

  // Both queue a tally, while a device is online and if a request can hold the numbers.
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override;

  // The devices are told nothing else.
  bool SendTake(TSrcDest, TSrcDest, TLevel) override { return true; }
  bool SendLockTake(TSrcDest, TDestLock) override { return true; }
  bool SendLockUpdate(TSrcDest, TDestLock) override { return true; }
  bool SendSalvo(int) override { return false; }
  bool SendInterrogate(TSrcDest, TLevel) { return false; }
  bool SendLockQuery(TSrcDest) { return false; }

 private:
  static constexpr size_t kMaxWaitingTallies = 1023;

  void ProtocolThreadMain() override;
  void RunSlot(int slot);
  void SendOneTally();
  void CheckOnlineDevices();
  void HandleReply(const TVordaBody& reply);
  void HandleOnlineReply(VordaDevice& device, const TVordaBody& reply);
  void HandleRequest(const TVordaRequest& request);
  void TakeOffline(VordaDevice& device);

  bool resources_made_ = false;
  CVordaLink link_;
  VordaRoster roster_;
  PlatformMutexType mutex_;
  RingBuffer<TVordaRequest, kMaxWaitingTallies> tallies_;
};

}  // namespace zor
