// The master of the hosted panels on one Vorda port. It polls them, gives each one that answers a
// panel object set up from its file, hands that the keys, and sends back what the keys are to show.
//
// While the protocol runs, the link, the devices and the panels belong to its protocol thread, and
// the update thread does nothing but ask for a refresh. So there is no lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/fixed_vector.h"
#include "base/function_ref.h"
#include "syscon/config/panel_config.h"
#include "syscon/core/mapped_protocol.h"
#include "syscon/panels/display_update.h"
#include "syscon/panels/panel_pool.h"
#include "syscon/protocols/vorda_link.h"
#include "syscon/protocols/vorda_roster.h"

namespace zor {

class CVordaHostedProtocol final : public CMappedProtocol {
 public:
  explicit CVordaHostedProtocol(CPanelPool& pool);

  // Forgets every device.
  void Init(IStreamPortIO* port, CProtocolManager* manager);
  // False when the address is above 63 or in use.
  bool AddDevice(const TDeviceFileEntry* entry, int address);

  void Bind(IStreamPortIO* port, CProtocolManager* manager) override { Init(port, manager); }
  bool BindDevice(const TDeviceFileEntry* entry, int id) override { return AddDevice(entry, id); }

  // Panels read the router's state for themselves: a change only has to make them look.
  bool SendTally(TSrcDest, TSrcDest, TLevel) override { return RequestRefresh(); }
  bool SendLockUpdate(TSrcDest, TDestLock) override { return RequestRefresh(); }
  bool SendTake(TSrcDest, TSrcDest, TLevel) override { return true; }
  bool SendLockTake(TSrcDest, TDestLock) override { return true; }
  bool SendInterrogateReply(TSrcDest, TSrcDest, TLevel) override { return false; }
  bool SendSalvo(int) override { return false; }
  bool SendInterrogate(TSrcDest, TLevel) { return false; }
  bool SendLockQuery(TSrcDest) { return false; }

 private:
  // What is at one address, besides its VordaDevice.
  struct Station {
    const TDeviceFileEntry* file;
    CHostedPanel* panel;                           // Null while offline.
    std::array<uint32_t, kPanelKeys> press_times;  // 0 for a key that is up.
    bool file_was_read;
  };

  struct BuddyGroup {
    uint64_t members;  // Bit n is address n.
    TSharedSelection selection;
  };

  static constexpr size_t kMaxBuddyGroups = 10;

  bool RequestRefresh();
  bool MaySpeak() const { return IsRunning() && CPlatformServices::IsInControl(); }

  // ---- Polling ----
  void ProtocolThreadMain() override;
  int OnPollPeriod() const;
  void SendNextOffPoll();
  void SendNextOnPoll();
  void HandleReply(const TVordaBody& reply);
  void HandleOnlineReply(VordaDevice& device, const TVordaBody& reply);
  bool HandleKeyReport(VordaDevice& device, const TVordaBody& report);
  void RepeatHeldKeys(Station& station);
  void CheckOnlineDevices();

  // ---- Coming and going ----
  void BringOnline(VordaDevice& device);
  bool CreatePanel(int address);
  CNameTable* LoadPanelFile(Station& station, EPanelFamily family);
  void JoinBuddies(int address);
  void TakeOffline(VordaDevice& device);
  void ReleasePanel(int address);

  // ---- Exchanges: a frame, its answer, and retries ----
  void RefreshOnlinePanels();
  void SendUpdate(VordaDevice& device, CDisplayUpdate::Kind kind);
  bool Exchange(const VordaDevice& device, const char* trace, FunctionRef<bool()> send,
                FunctionRef<bool()> await);
  bool AwaitAck(const VordaDevice& device);
  bool AwaitGeneralReply(VordaDevice& device);
  std::optional<TVordaBody> ReceiveAnswer(uint32_t deadline);

  CPanelPool& pool_;
  CVordaLink link_;
  VordaRoster roster_;
  std::array<Station, kVordaDevices> stations_;
  FixedVector<BuddyGroup, kMaxBuddyGroups> groups_;
  CPanelConfig config_;
  CDisplayUpdate update_;
  bool refresh_requested_ = false;
  int refresh_credits_ = 0;
};

}  // namespace zor
