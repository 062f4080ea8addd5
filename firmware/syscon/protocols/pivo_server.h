// The server of up to 128 Ethernet panels. It finds each panel, asks what it is, downloads its
// configuration file and then polls it; an online panel speaks Brimal lines inside Pivo messages.
// The protocol pool holds none, so no configuration can start one.
//
// The connections to the panels are in pivo_server.cc, their commands in pivo_server_commands.cc.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "syscon/config/device_file_table.h"
#include "syscon/core/protocol.h"
#include "syscon/protocols/brimal_codec.h"
#include "syscon/protocols/pivo_data_layer.h"

namespace zor {

inline constexpr size_t MAX_PIVO_PANELS = 128;

class CPivoProtocol final : public CProtocol, private CDataLayer {
 public:
  enum class State : uint8_t { kOffline, kQuery, kDownload, kOnline, kFree };

  CPivoProtocol();

  void InitResources() override;
  // Binds the port, with no panels. Without `files` nothing is downloaded.
  void Init(IDatagramPortIO& port, CProtocolManager* manager,
            const CDeviceFileTable* files = nullptr);
  // Removes every panel.
  void Reset();

  // `device_id` may be -1. False when the address is in use, or no record is left.
  bool AddDevice(in_addr address, const TDeviceFileEntry* configuration, int device_id);
  bool RemoveDevice(in_addr address);
  // kFree for an address that has no panel.
  State GetPanelState(in_addr address);

  // Send one Brimal line, while in control. True when a panel took it.
  bool SendToAll(std::string_view text);
  bool SendToDevice(in_addr address, std::string_view text);

  // Tallies and locks go to all panels, but only of destinations that one has interrogated.
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockUpdate(TSrcDest dest, TDestLock value) override;
  bool SendLockUpdateTo(in_addr address, TSrcDest dest, TDestLock value);
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReplyTo(in_addr address, TSrcDest source, TSrcDest dest, TLevel levels);
  bool SendTake(TSrcDest, TSrcDest, TLevel) override { return true; }
  bool SendLockTake(TSrcDest, TDestLock) override { return true; }
  bool SendSalvo(int) override { return false; }

 private:
  struct PanelState {
    in_addr address;
    const TDeviceFileEntry* configuration = nullptr;
    int device_id = -1;
    State state = State::kFree;
    bool awaiting_reply = false;
    uint32_t heard_tick = 0;

    uint8_t panel_type = 0;  // These two are the panel's answer to the query.
    uint16_t panel_value = 0;

    int32_t download_offset = 0;  // Of the next block.
    bool download_complete = false;
  };
  struct Panel : THashEntry, ListNode<>, PanelState {};

  void ProtocolThreadMain() override;
  void ProcessShutdown() override;
  void OnReceive(in_addr sender, ByteSpan payload) override { OnData(sender, payload); }
  void OnData(in_addr sender, ByteSpan payload);

  // These take the mutex.
  void PollNextOfflineDevice();
  void PollOnlineDevices();
  void CheckTimeouts();

  // These need it.
  Panel* FindPanel(in_addr address);
  CLinkedList<Panel>& ListOf(State state);
  void SetPanelState(State state, Panel& panel);
  void Remove(Panel& panel);
  void TakeOffline(Panel& panel, const char* reason);
  void CheckTimeout(Panel& panel);
  // True when the message is a command, to be executed once the mutex is released.
  bool HandleReply(Panel& panel, const TPivoMessage& message);
  void HandleQueryReply(Panel& panel, const TPivoMessage& message);
  void ContinueDownload(Panel& panel);
  bool SendConfigBlock(Panel& panel);
  ByteSpan BuildConfigBlock(Panel& panel, MutableByteSpan buffer);
  bool SendMessage(Panel& panel, const TPivoMessage& message);
  bool SendLine(Panel& panel, CDataBlock& block, std::string_view text);

  CDataBlock* MakeBlock(const TPivoMessage& message, int timeout_ms);
  void HandlePanelCommand(in_addr sender, std::string_view text);
  void HandleInterrogate(in_addr sender, TCrosspoint request);
  void HandleLock(in_addr sender, const TBrimalLock& request);
  bool WasInterrogated(TSrcDest dest) const { return IsScDest(dest) && interrogated_[dest]; }

  bool resources_made_ = false;
  const CDeviceFileTable* files_ = nullptr;
  std::array<bool, kScDests> interrogated_{};

  // Guards all below. Nobody waits for a block, or reaches the crosspoint state, while holding it.
  PlatformMutexType mutex_;
  CHashTable panels_by_address_;
  std::array<CLinkedList<Panel>, static_cast<size_t>(State::kFree)> lists_;
  CLinkedList<Panel> m_freeList;
  Panel* last_off_polled_ = nullptr;
  std::array<Panel, MAX_PIVO_PANELS> panels_;
};

}  // namespace zor
