#include "app/redundancy/hw_control.h"

#include <algorithm>
#include <utility>

#include "board/front_panel/leds.h"
#include "kernel/console.h"
#include "kernel/priority_floor.h"
#include "kernel/trace.h"
#include "router/control/control_state.h"
#include "router/entry_points.h"
#include "router/model/zor_router.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr uint16_t kOperatorStatusPort = 17665;

// In ticks, 30 a second. Each event also waits for a frame index that is a multiple of its
// alignment, which makes the true periods 185 and 62.
constexpr uint32_t kCheckPeriod = 180;
constexpr uint32_t kCheckAlignment = 5;
constexpr uint32_t kStatusPeriod = 60;
constexpr uint32_t kStatusAlignment = 2;
constexpr uint32_t kBottomCardStartDelay = 90;  // Of two that start together, the top card wins.
constexpr uint32_t kDelayAfterRelease = 60;     // Lets the peer's check come first.
// A peer unheard for longer than this may have taken control and given it up again: it holds
// control for a check at least, telling so at once and every status period meanwhile, or is silent
// far longer while it restarts. Losing one status leaves a gap of two periods.
constexpr uint32_t kLongestQuietPeer = kStatusPeriod * 5 / 2;

void Trace(const char* text) { tracePrintf(kTraceFcRedundancy, "FC_RED: %s\n", text); }

uint64_t ReadIdentity(RpcReader& arguments) {
  const uint64_t high = arguments.Word();
  return high << 32 | arguments.Word();
}

}  // namespace

void HwControl::Init(uint64_t identity) {
  printf("Init HwControl\n");
  identity_ = identity;
  top_card_ = IsTopCard();
  check_delay_ = top_card_ ? 0 : kBottomCardStartDelay;
  status_count_ = kStatusPeriod;
  client_.init();
  started_ = true;
  peer_server_.Init(this, kPeerLinkUnit, kPeerStatusPort);
  operator_server_.Init(this, 0, kOperatorStatusPort);
}

void HwControl::Tick(TSwitchReference reference, uint32_t frame_index) {
  if (!started_ || reference != kRef60) return;
  MutexLock lock(mutex_);
  if (unheard_ticks_ <= kLongestQuietPeer) ++unheard_ticks_;
  if (check_count_++ >= kCheckPeriod + check_delay_ && frame_index % kCheckAlignment == 0) {
    CheckStatus();
    check_count_ = 0;
    check_delay_ = 0;
  }
  if (status_count_++ >= kStatusPeriod && frame_index % kStatusAlignment == 0) {
    SendStatus();
    status_count_ = 0;
  }
}

void HwControl::CheckStatus() {
  remote_alive_ = std::exchange(remote_heard_, false);
  NoteRemoteState();
  CountSystemControllers();
  tracePrintf(kTraceFcRedundancy, "FC_RED: %s() m_local_sc_count = %x\n", __func__,
              m_local_sc_count);

  if ((remote_status_ & kStatusInControl) == 0) {
    if (in_control_) return Trace("Remote not in control. This card is already in control");
    // The peer may be about to decide the same: claim control before the slow switch-over.
    in_control_ = true;
    SendStatus();
    TakeHwControl();
    Trace("Remote not in control. Take control");
  } else if (!remote_alive_) {
    if (in_control_) return Trace("Remote was in-control.But not alive. This card is in control");
    TakeHwControl();
    SendStatus();
    Trace("Remote was in-control.But not alive. Take control");
  } else {
    CheckAgainstActivePeer();
  }
}

void HwControl::CountSystemControllers() {
  m_local_sc_count = 0;
  for (SystemController& entry : system_controllers_) {
    if (std::exchange(entry.heard, false) && entry.identity != 0) ++m_local_sc_count;
  }
}

// Control belongs with the card that sees more system controllers; of equals, with the one that
// has it, and if both have, with the top card.
void HwControl::CheckAgainstActivePeer() {
  Trace("Remote is in-control.");
  if (in_control_) {
    Trace("Both are in control.");
    if (m_local_sc_count < remote_sc_count_ ||
        (m_local_sc_count == remote_sc_count_ && !top_card_)) {
      Trace("This is secondary card.Give up control.");
      ReleaseHwControl();
      SendStatus();
    }
  } else if (m_local_sc_count > remote_sc_count_) {
    Trace("This FC can see mor SCs. Request Release Control");
    release_asked_ = true;
    client_.RequestReleaseControl(identity_);
  }
}

void HwControl::TakeHwControl() {
  in_control_ = true;
  release_asked_ = false;
  SetInControl(true);
  ledOn(kLedInControl);
}

void HwControl::ReleaseHwControl() {
  in_control_ = false;
  peer_may_have_driven_ = false;
  SetInControl(false);
  ledOff(kLedInControl);
}

void HwControl::SendStatus() { client_.SendStatus(identity_, local_status(), m_local_sc_count); }

void HwControl::ForceTakeControl() {
  if (!started_) return;
  UrgentMutexLock lock(mutex_);
  if (in_control_) return Trace("ForceTakeControl. Already in control");
  Trace("ForceTakeControl");
  release_asked_ = true;
  client_.RequestReleaseControl(identity_);
  Trace("Sent RequestReleaseControl");
}

bool HwControl::IsRemoteAlive() {
  if (!started_) return false;
  MutexLock lock(mutex_);
  return remote_alive_;
}

void HwControl::OnRpc(uint32_t procedure, RpcReader& arguments, in_addr sender) {
  const bool from_peer = !sender.IsAny() && sender == client_.peer();
  switch (procedure) {
    case RPC_PROC_FC_STATUS:
      if (from_peer) OnStatus(arguments);
      break;
    case RPC_PROC_FC_RELEASE_CONTROL:
      if (from_peer) ReleaseControl();
      break;
    case RPC_PROC_CONTROLLER_HEARTBEAT:
      OnHeartbeat(arguments);
      break;
    default:
      tracePrintf(kTraceFcRedundancy, "Unknown proc id %d\n", static_cast<int>(procedure));
  }
}

void HwControl::OnStatus(RpcReader& arguments) {
  Trace("RPC_PROC_FC_STATUS received");
  ReadIdentity(arguments);
  const uint32_t status = arguments.Word();
  if (!arguments.ok()) return;

  MutexLock lock(mutex_);
  // The peer may have driven the cards from a table of its own, with selectors that this one does
  // not know: it said it was in control, or it was not heard for long enough to take control and
  // give it up before any of its statuses got through. A silence can span a check on either side
  // without filling one, so it is measured from status to status. Once the peer says it is not in
  // control, set every card up again.
  if (in_control_ && ((status & kStatusInControl) != 0 || unheard_ticks_ > kLongestQuietPeer)) {
    peer_may_have_driven_ = true;
  }
  unheard_ticks_ = 0;
  if (in_control_ && (status & kStatusInControl) == 0 && peer_may_have_driven_) {
    peer_may_have_driven_ = false;
    Trace("Remote is not in control, and may have driven the cards. Set up the cards again");
    dornGetRouter()->RequestCardReinit();
  }
  // Once this one has asked the peer to let go, nobody drives the cards from the moment it does
  // until this one's check; takes made meanwhile are tallied but not on air. Check at the next
  // aligned tick instead.
  if (release_asked_ && !in_control_ && (status & kStatusInControl) == 0) {
    check_count_ = kCheckPeriod;
    check_delay_ = 0;
  }
  remote_status_ = status;
  if (arguments.remaining() > 0) remote_sc_count_ = arguments.Word();
  remote_heard_ = remote_alive_ = true;
  NoteRemoteState();
  tracePrintf(kTraceFcRedundancy,
              "FC_RED: Remote comms received remote status = %x, no.sc = %x local Status = %x "
              "local_sc_cnt = %x\n",
              remote_status_, remote_sc_count_, local_status(), m_local_sc_count);
}

void HwControl::ReleaseControl() {
  Trace("RPC_PROC_FC_RELEASE_CONTROL received");
  MutexLock lock(mutex_);
  if (!in_control_) return Trace("ReleaseControl(): This FC already not in-control");
  ReleaseHwControl();
  SendStatus();
  check_count_ = 0;
  check_delay_ = kDelayAfterRelease;
  Trace("ReleaseControl(): Control Released");
}

void HwControl::OnHeartbeat(RpcReader& arguments) {
  Trace("RPC_PROC_CONTROLLER_HEARTBEAT received");
  const SystemController sender = {ReadIdentity(arguments), arguments.Word(), true};
  if (!arguments.ok()) return;

  // Entries fill from the front, so a known sender comes before the first free one.
  MutexLock lock(mutex_);
  const auto entry = std::ranges::find_if(system_controllers_, [&](const SystemController& e) {
    return e.identity == sender.identity || e.identity == 0;
  });
  if (entry != system_controllers_.end()) *entry = sender;
}

}  // namespace zor
