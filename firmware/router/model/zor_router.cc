#include "router/model/zor_router.h"

#include "board/fpga/registers.h"
#include "board/fpga/timing_planes.h"
#include "kernel/console.h"
#include "kernel/timer.h"
#include "kernel/trace.h"
#include "router/config/config_manager.h"
#include "router/router_hooks.h"
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr std::chrono::milliseconds kDipSwitchPoll{1000};
constexpr std::chrono::milliseconds kFirstConfigPoll{2};

void WaitForDipSwitch() {
  while ((FpgaRead(FPGA_STRAPS) & kStrapRouterEnabled) == 0) {
    printf("ZOR-FC: DIP1 Down - Router functions disabled\n");
    kthread_sleep_for(kDipSwitchPoll);
  }
}

// The FPGA calls a plane's format its scan, and its offset its format code.
void WriteTimingPlanes(const CFrameConfig& config) {
  for (uint32_t plane = 0; plane < kTimingPlanes; ++plane) {
    FpgaWrite(FPGA_PLANE_REFERENCE, plane, config.GetTimingPlaneRef(plane));
    FpgaWrite(FPGA_PLANE_SCAN, plane, config.GetTimingPlaneFormat(plane));
    FpgaWrite(FPGA_PLANE_FORMAT, plane, config.GetTimingPlaneOffset(plane));
    FpgaWrite(FPGA_PLANE_SWITCH_POINT, plane, config.GetTimingPlaneSwitchPoint(plane));
  }
}

}  // namespace

CZORRouter::CZORRouter() : writer_(*this), redundancy_(*this), monitors_(*this) {}

uint8_t CZORRouter::ReadFcAddress() { return static_cast<uint8_t>(FpgaRead(FPGA_FRAME_ID)); }

void CZORRouter::Initialise() {
  tracePrintf(kTraceDorn, "Initialising ZOR Router...\n");
  WaitForDipSwitch();
  controller_address_ = ReadFcAddress();
  local_frame_ = controller_address_ >> 1;

  xpt_fans_.LoadXptFanPresets();
  active_bank_ = 0;
  SetFrameConfigDefaults(GetActiveConfig());
  card_server_.Init(local_frame_, &card_rpc_client_);
  printf("CZORRouter::Initialise... Frame %d FC %x\n", local_frame_, controller_address_);
  multi_master_.Init(controller_address_, *this);
  BuildCardGrid();
  monitors_.Initialise();
  redundancy_.Initialise();

  RequestConfigLoad();
  while (!ServeActivationRequest()) kthread_sleep_for(kFirstConfigPoll);
  printf("activated initial config\n");

  card_rpc_client_.Open(&card_server_, local_frame_);
  SetFanTolerance(fan_controller_init_hook(*this));
  printf("initialised fan controller\n");
}

void CZORRouter::BuildCardGrid() {
  for (int frame = 0; frame < MAX_ZOR_FRAMES; ++frame) {
    for (int position = 0; position < kCardPositions; ++position) {
      PlaceCard(frame, position, cards_.AtSlot(frame, position));
    }
  }
  m_nMaxDornCard = kCardPositions;
  m_nMaxFrames = MAX_ZOR_FRAMES;
  CDornRouter::Initialise();
}

bool CZORRouter::ActivateConfig() {
  // A reload that failed after this activation was agreed has left the bank half read.
  if (!GetPendingConfig().IsValid()) return false;
  {
    // The monitor destinations that hold claims may be gone from the new bank. Those that are not
    // claim again when their cards have been set up.
    const RouterGuard guard;
    monitors_.Initialise();
    active_bank_ = 1 - active_bank_;
  }
  GetConfigManager().NotifyActivated();
  ApplyActiveConfig();
  multi_master_.ConfigActivated();
  return true;
}

void CZORRouter::ApplyActiveConfig() {
  const RedundancyGuard guard;
  const CFrameConfig& config = ActiveConfig();
  m_nMaxFrames = config.subFrameCount;
  RequestCardReinit();
  WriteTimingPlanes(config);
  // Before the default modes, whose takes must go by the new references.
  multi_master_.SetReferences();
  redundancy_.RequestDefaultModes();

  card_server_.SetCardGateway(config.cardGateway);
  for (uint32_t frame = 0; frame < MAX_FRAMES; ++frame) {
    for (uint32_t address = 0; address < MAX_CARD_ADDR; ++address) {
      card_server_.SetCardAddress(frame, address, {config.cardIp[frame][address]});
    }
  }
}

void CZORRouter::SetSystemName(const char* name) {
  const RedundancyGuard guard;
  GetActiveConfig().SetSystemName(name);
}

TSrcDest CZORRouter::GetLastOutput() const {
  return static_cast<TSrcDest>(ActiveConfig().outputSize - 1);
}

}  // namespace zor
