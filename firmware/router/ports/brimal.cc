/*
 * Executes Brimal lines against the router and turns route and lock changes into outgoing lines. A
 * received line is parsed, handed to Execute and answered at once if an answer is due. Changes
 * take another path: the take and lock handlers only queue destinations in the port, and the send
 * functions later pop them and ask the router for the values. Tallies are sent under the port's
 * output_order lock.
 */
#include "router/ports/brimal.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/decimal.h"
#include "base/fixed_string.h"
#include "board/front_panel/leds.h"
#include "kernel/profile.h"
#include "kernel/trace.h"
#include "router/config/config_manager.h"
#include "router/entry_points.h"
#include "router/ports/brimal_parser.h"
#include "router/ports/framers.h"
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr int kListEntries = 8;
constexpr int kLockedOnWire = 255;
constexpr std::chrono::milliseconds kLedTime{100};
constexpr size_t kNumberDigits = 3;

using Line = FixedString<kMaxBrimalLine>;

// No format string: this runs for every tally on every port.
void AppendRoute(Line& line, uint16_t levels, TSrcDest dest, TSrcDest source) {
  // Letters go from bit 0 upwards, and the loop ends when no set bit is left: levels 5, dest 0 and
  // source 4 give VB001,005. Only the low eight bits may be set, as there are eight letters.
  for (size_t level = 0; levels >> level != 0; ++level) {
    if (levels >> level & 1) line.Append(kBrimalLevelLetters[level]);
  }
  line.Append(Decimal(dest + 1, kNumberDigits).text());
  line.Append(',');
  line.Append(Decimal(source + 1, kNumberDigits).text());
}

// Ends `line` and returns its bytes, for sending.
ByteSpan Finish(const PCB& pcb, Line& line) {
  line.Append('\r');
  ledFlash(kLedAsciiTraffic, kLedTime);
  tracePrintf(kTraceScLogging, "FC->SC%d: %s\n", pcb.port, line.c_str());
  return AsBytes(line);
}

bool processTake(const BrimalCommand& take) {
  ZOR_PROFILE(processTake_1);
  // Held over both the update and its follow-up, so that no other holder of the guard gets in
  // between.
  const RouterGuard guard;
  ZOR_PROFILE(processTake_S);
  uint16_t levels = take.levels;
  // What the update leaves in this copy of the levels goes on to update_xpt_POST. ReadTake sets a
  // source in each take, so the optional holds a value here.
  if (!update_xpt_SINGLE(*take.source, take.dest, &levels)) return false;
  update_xpt_POST(levels);
  return true;
}

bool Interrogate(const BrimalCommand& query, Line& answer) {
  TSrcDest source = 0;
  if (!get_xpt_SINGLE(query.dest, query.levels, &source)) return false;
  answer = ".A";
  AppendRoute(answer, query.levels, query.dest, source);
  return true;
}

// Lists the next eight destinations, or the next eight that have the wanted source. Both run to
// the frame's last destination, monitor destinations included, where the router stops answering.
void List(const BrimalCommand& query, Line& answer) {
  // Without a wanted source the window is eight numbers wide: from 10 it covers 10 to 17, and a
  // destination that gives no answer is left out, not replaced. Finding none still answers with a
  // bare .A.
  const int end = query.source ? MAX_DESTS : std::min(query.dest + kListEntries, MAX_DESTS);
  answer = ".A";
  int entries = 0;
  for (TSrcDest dest = query.dest; dest < end && entries < kListEntries; ++dest) {
    TSrcDest source = 0;
    if (get_xpt_SINGLE(dest, query.levels, &source) && source == query.source.value_or(source)) {
      AppendRoute(answer, query.levels, dest, source);
      ++entries;
    }
  }
}

// Serves both the query and the tally. Any state but kDestFree is shown as 255, so a locked
// destination 4 reads .BA005,255.
bool DescribeLock(TSrcDest dest, Line& line) {
  TDestLock lock = kDestFree;
  if (!get_dest_lock(dest, &lock)) return false;
  line.AppendFormat(".BA%03d,%03d", dest + 1, lock != kDestFree ? kLockedOnWire : 0);
  return true;
}

// Returns whether the command was carried out. `answer` stays empty when none is due.
bool Execute(const BrimalCommand& command, BrimalTakeList& takes, Line& answer) {
  switch (command.verb) {
    case BrimalVerb::kPoll:
      answer = ".A";
      return true;
    case BrimalVerb::kReconfigure:
      RequestConfigLoad();
      return true;
    // Taken without a reply: answering an answer could keep two ends replying to each other.
    case BrimalVerb::kAnswer:
      return true;
    case BrimalVerb::kTake: {
      ZOR_PROFILE(processTake);
      return processTake(command);
    }
    case BrimalVerb::kMultipleTake:
      return update_xpt_ARRAY(takes.sources.data(), takes.dests.data(), takes.levels.data(),
                              takes.count);
    case BrimalVerb::kInterrogate:
      return Interrogate(command, answer);
    case BrimalVerb::kList:
      List(command, answer);
      return true;
    case BrimalVerb::kLock:
      return set_dest_lock(command.dest, kDestLocked);
    case BrimalVerb::kUnlock:
      return set_dest_lock(command.dest, kDestFree);
    case BrimalVerb::kLockQuery:
      return DescribeLock(command.dest, answer);
    case BrimalVerb::kInvalid:
      break;
  }
  return false;
}

void SendTally(const PCB& pcb, uint16_t client, uint16_t levels, TSrcDest dest, TSrcDest source) {
  Line line(".U");
  AppendRoute(line, levels, dest, source);
  pcb.SendTo(client, Finish(pcb, line));
}

}  // namespace

void brmlProtInit(PCB& pcb) {
  pcb.handlers = PlainProtHandlers();
  pcb.handlers.in_queue = brmlInQHandler;
  pcb.handlers.send_updates = [](PCB& self) {
    brmlSendUpdates(self);
    brmlSendBaUpdates(self);
  };
  pcb.handlers.take = brmlTakeHandler;
  pcb.handlers.lock = brmlLockHandler;
}

void brmlInQHandler(PCB& pcb, const zor_mbuf& message) {
  ZOR_PROFILE(brmlInQHandler);
  const std::string_view text = AsText(message.message());
  tracePrintf(kTraceScLogging, "SC->FC: %.*s\n", static_cast<int>(text.size()), text.data());

  // Not initialised here: ReadMultipleTake clears the count before it fills the lists, and no
  // other verb reads them.
  BrimalTakeList takes;  // 10 KB of the thread's 32.
  Line answer;
  if (!Execute(ParseBrimalLine(message.message(), takes), takes, answer)) answer = ".E";
  if (!answer.empty()) pcb.Answer(message, Finish(pcb, answer));
}

bool brmlTakeHandler(PCB& pcb, std::span<const TSrcDest> dests, uint16_t levels) {
  return pcb.tallies.PushMany(dests, levels);
}

bool brmlLockHandler(PCB& pcb, std::span<const TSrcDest> dests) {
  // The value 1 carries no lock state; brmlSendBaUpdates uses just the destination and asks for
  // the state.
  return pcb.locks.PushMany(dests, 1);
}

void brmlSendUpdates(PCB& pcb) {
  while (const std::optional<DestValue> change = pcb.tallies.Pop()) {
    // A change that was due to a client that goes while this waits for its turn is told to nobody:
    // the next client asks for what it needs.
    const uint16_t client = pcb.client;
    // Covers the reading as well as the sending. Otherwise a thread could read a route, be
    // overtaken by one that sends a newer value, and then send the old one last.
    const MutexLock lock(pcb.output_order);
    const auto [dest, levels] = *change;
    TSrcDest source = 0;
    TSrcDest mode = 0;
    const bool has_source = get_xpt_SINGLE(dest, levels & kVideoLevelMask, &source);
    const bool has_mode = get_xpt_SINGLE(dest, levels & kRedundancyLevelMask, &mode);

    // Levels that show the same number share a line.
    if (has_source && has_mode && source == mode) {
      SendTally(pcb, client, kVideoLevelMask | kRedundancyLevelMask, dest, source);
      continue;
    }
    if (has_source) SendTally(pcb, client, kVideoLevelMask, dest, source);
    if (has_mode) SendTally(pcb, client, kRedundancyLevelMask, dest, mode);
  }
}

void brmlSendBaUpdates(PCB& pcb) {
  while (const std::optional<DestValue> change = pcb.locks.Pop()) {
    const uint16_t client = pcb.client;
    const MutexLock lock(pcb.output_order);
    Line line;
    // A lock that cannot be read is dropped without .E, since no request is waiting for an answer.
    if (DescribeLock(change->dest, line)) pcb.SendTo(client, Finish(pcb, line));
  }
}

}  // namespace zor
