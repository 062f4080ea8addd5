// Works the firmware's network clients, which nothing in a running system calls unprompted,
// against real servers. It runs one controller, on a TAP device and in real time.
//
//   client-driver TAP dhcp | sntp | syslog TEXT | fetch URL OFFSET FILE

#include <fstream>
#include <iostream>
#include <thread>

#include "board/run_state.h"
#include "kernel/timer.h"
#include "net/ifmgr.h"
#include "services/dhcp/dhcp_client.h"
#include "services/log/fc_logger.h"
#include "services/sntp.h"
#include "services/stream.h"
#include "sim/host/tap_bridge.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using Words = std::vector<std::string>;

constexpr in_addr kWorkstation = MakeAddress(10, 20, 0, 254);

// Prints the address and netmask that unit 0 is given.
bool Dhcp(const Words&) {
  ether_softc* const unit = Ifmgr::Instance().Get_ethif_softc(0);
  ether_clear_addr(unit);
  dhcp_enable(unit, true, 0);
  while (ether_get_addr(unit).IsAny()) kthread_sleep_for(100ms);
  std::cout << inet_ntoa(ether_get_addr(unit)).view() << " "
            << inet_ntoa(ether_get_netmask(unit)).view() << "\n";
  return true;
}

// Prints the server's seconds since 1970. A busy workstation may need more than one try.
bool Sntp(const Words&) {
  timeval time;
  while (sntp_query(time, {kWorkstation, kSntpPort}) != 0) {
  }
  std::cout << time.tv_sec << "\n";
  return true;
}

bool Syslog(const Words& words) {
  CFcLogger& logger = GetLogger();
  logger.SetServerIp(inet_ntoa(kWorkstation).view());
  logger.SetFlags(CFcLogger::kServerLog);
  logger.SaveSettings();
  logger.ApplySettings();
  logger.Print("%s", words.at(0).c_str());
  logger.LogTake(1, 12, 345);
  kthread_sleep_for(2500ms);
  return true;
}

// Reads the whole file, goes back to OFFSET and reads the rest again; FILE gets both.
bool Fetch(const Words& words) {
  stream_t stream{};
  if (stream_open(stream, words.at(0)) != 0) return false;
  std::ofstream file(words.at(2), std::ios::binary);
  std::array<char, 10000> buffer;
  for (uint32_t offset : {0ul, std::stoul(words.at(1))}) {
    while (const int size = stream_read(stream, offset, AsWritableBytes(buffer))) {
      if (size < 0) return false;
      file.write(buffer.data(), size);
      offset += size;
    }
  }
  stream_close(stream);
  return true;
}

int Drive(const Words& words) {
  const std::map<std::string, bool (*)(const Words&)> actions = {
      {"dhcp", Dhcp}, {"sntp", Sntp}, {"syslog", Syslog}, {"fetch", Fetch}};
  sim::RackOptions options = OneController();
  options.arguments = {"upgrade"};
  KernelRig rig(Firmware::kWhole, options);
  if (!rig.RunUntil([] { return isInitDone(); })) return EXIT_FAILURE;

  sim::TapBridge tap(rig.rack().device<sim::EthernetSegment>(0), words.at(0));
  std::optional<bool> succeeded;
  rig.Post([&] { succeeded = actions.at(words.at(1))({words.begin() + 2, words.end()}); });
  const bool finished = rig.RunUntil([&] {
    std::this_thread::sleep_for(1ms);
    tap.Poll();
    return succeeded.has_value();
  });
  if (finished && *succeeded) return EXIT_SUCCESS;
  std::cerr << rig.console().text();
  return EXIT_FAILURE;
}

}  // namespace
}  // namespace zor::test

int main(int argc, char** argv) { return zor::test::Drive({argv + 1, argv + argc}); }
