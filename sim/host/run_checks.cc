/*
 * Checks a run's options against the machine and the state folder. CheckRun is the entry: it tries
 * the network, the output folders, the recorded frame and last the card folder. The first thing
 * that rules the run out is thrown; things that merely deserve a mention come back as notes, which
 * CheckCardFolder alone produces.
 */
#include "sim/host/run_checks.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "sim/core/error.h"
#include "sim/host/card_files.h"
#include "sim/host/frame_record.h"
#include "sim/host/network_bridge.h"
#include "sim/host/slirp_bridge.h"
#include "sim/host/tap_bridge.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

// Indexed by controller number, so a rack may have at most two.
constexpr const char* kControllers[] = {"top", "bottom"};

void CheckNetwork(const RackOptions& rack, const RunOptions& options) {
  if (!options.tap.empty()) return CheckTapOpens(options.tap);
  const uint32_t top = ntohl(inet_addr(options.address.c_str()));
  CheckLoopback(top);
  if (rack.controllers > 1 && (top + 1) >> 24 != top >> 24) {
    throw Error("--address " + options.address + " leaves the bottom controller no loopback " +
                "address, as it takes the next one; give a lower one");
  }
  const std::vector<uint16_t> tcp_ports = ForwardedTcpPorts(rack);
  for (int i = 0; i < rack.controllers; ++i) {
    CheckForwardsFree(top + static_cast<uint32_t>(i), tcp_ports);
  }
}

void CheckWritable(const std::string& option, const std::string& file) {
  if (file.empty()) return;
  const fs::path folder = fs::path(file).parent_path();
  // A name without a folder, such as run.pcap, has an empty parent, so the current folder is
  // tested. The file itself is not opened, hence neither made nor truncated.
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
    throw SystemError(option + ": cannot write " + file);
  }
}

// Whether the folder holds the file at its top, in any case, as the card's file system finds it.
bool HasFile(const fs::path& folder, std::string_view name) {
  const auto same = [](char a, char b) { return std::tolower(a) == std::tolower(b); };
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty walk and so false, not an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string found = entry.path().filename().string();
    if (entry.is_regular_file() && std::ranges::equal(found, name, same)) return true;
  }
  return false;
}

std::vector<std::string> CheckCardFolder(const RackOptions& rack) {
  std::vector<std::string> made;
  std::vector<std::string> kept;
  for (int i = 0; i < rack.controllers; ++i) {
    const bool exists = fs::exists(rack.state / CardImageName(kControllers[i]));
    (exists ? kept : made).emplace_back(kControllers[i]);
  }
  const std::string folder = rack.card_folder.string();
  const std::string state = rack.state.string();
  const std::string afresh =
      "to start afresh from " + folder + ", delete " + state + " or give a new --state";
  // Comes before the content checks: when every card exists the folder is ignored, so files
  // missing from it must not stop the run.
  if (made.empty())
    return {"--card " + folder + " is ignored: the rack in " + state + " has its cards already; " +
            afresh};

  std::vector<std::string> notes;
  if (!kept.empty()) {
    // Both lists hold something here, so with two controllers each has exactly one name, and
    // front() is the whole list.
    notes.push_back("--card " + folder + " makes only the " + made.front() +
                    " controller's card; the " + kept.front() + "'s in " + state +
                    " stays as it is; " + afresh);
  }
  // In upgrade mode no router runs, so neither file below is asked for. A slave rack has no system
  // controller and is not told about system00.zeld.
  const bool upgrade = std::ranges::find(rack.arguments, "upgrade") != rack.arguments.end();
  if (!upgrade && !HasFile(rack.card_folder, "FrameConfig.zeld")) {
    throw Error("--card " + folder + " has no FrameConfig.zeld, without which the router never " +
                "starts and every port answers .E; add one, or leave --card out for the " +
                "generated files");
  }
  if (!upgrade && !rack.slave && !HasFile(rack.card_folder, "system00.zeld")) {
    notes.push_back("--card " + folder + " has no system00.zeld: the system controller " +
                    "serves Brimal on port 25 (10025) alone");
  }
  return notes;
}

}  // namespace

std::vector<std::string> CheckRun(const RackOptions& rack, const RunOptions& options) {
  CheckNetwork(rack, options);
  CheckWritable("--pcap", options.pcap);
  CheckWritable("--card-log", options.card_log);
  CheckRecordedFrame(rack.state, rack.frame);
  if (rack.card_folder.empty()) return {};
  return CheckCardFolder(rack);
}

}  // namespace zor::sim
