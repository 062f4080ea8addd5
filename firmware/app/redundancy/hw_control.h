// The redundancy arbiter: decides, on each controller by itself, whether this one drives the frame.
// The two exchange their status every 2 s and decide every 6 s, clocked by the 60 Hz reference.
// docs/redundancy.md gives the rules.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "app/redundancy/status_link.h"
#include "kernel/mutex.h"
#include "router/router_types.h"

namespace zor {

class HwControl final : public IRpcListener {
 public:
  // Starts the exchange, out of control. Until then the other operations do nothing.
  void Init(uint64_t identity);
  // Call on every decide pulse of either reference.
  void Tick(TSwitchReference reference, uint32_t frame_index);
  // Asks the peer to give up control, which this controller then takes at its next check.
  void ForceTakeControl();
  // Whether the peer has been heard since the check before last.
  bool IsRemoteAlive();
  // Whether the peer is alive and said in its last status that it is in control. Takes no lock.
  bool IsRemoteInControl() const { return remote_in_control_; }

  void OnRpc(uint32_t procedure, RpcReader& arguments, in_addr sender) override;

 private:
  struct SystemController {
    uint64_t identity;  // 0 for a free entry. Entries are never given back.
    uint32_t status;
    bool heard;  // Since the last check.
  };

  void OnStatus(RpcReader& arguments);
  void ReleaseControl();
  void OnHeartbeat(RpcReader& arguments);

  // These need the mutex.
  void CheckStatus();
  void CountSystemControllers();
  void CheckAgainstActivePeer();
  void TakeHwControl();
  void ReleaseHwControl();
  void SendStatus();
  void NoteRemoteState() {
    remote_in_control_ = remote_alive_ && (remote_status_ & kStatusInControl) != 0;
  }
  uint32_t local_status() const { return in_control_ ? kStatusInControl : 0; }

  std::atomic<bool> started_ = false;
  uint64_t identity_ = 0;
  bool top_card_ = false;
  CStatusServer peer_server_;      // On the link to the peer.
  CStatusServer operator_server_;  // On unit 0, for system controllers.

  kthread_mutex_t mutex_;  // Guards the rest.
  CStatusClient client_;
  bool in_control_ = false;
  uint32_t m_local_sc_count = 0;  // System controllers heard in the last check period.
  std::array<SystemController, 4> system_controllers_{};

  uint32_t remote_status_ = 0;
  uint32_t remote_sc_count_ = 0;
  bool remote_alive_ = false;
  bool remote_heard_ = false;                    // Since the last check.
  bool peer_may_have_driven_ = false;            // While this one has been in control.
  bool release_asked_ = false;                   // Of the peer, since this one last took control.
  uint32_t unheard_ticks_ = UINT32_MAX;          // Since the peer's last status, up to a limit.
  std::atomic<bool> remote_in_control_ = false;  // Follows the three above.

  uint32_t check_count_ = 0;  // Ticks since the last check,
  uint32_t check_delay_ = 0;  // and how many more than usual until the next.
  uint32_t status_count_ = 0;
};

}  // namespace zor
