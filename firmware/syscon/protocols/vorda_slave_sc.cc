#include "syscon/protocols/vorda_slave_sc.h"

#include <array>

#include "base/byte_writer.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr ScTraceCategory kTrace = ScTraceCategory::kVordaSlave;

constexpr int kVordaLines = 4;

// A master knows nothing of our reconfigurations, after which another object of the pool serves
// its line. So its set-up is kept with the line.
std::array<std::optional<TVordaRouterSetup>, kVordaLines> line_setups;

void TraceCommand(const char* name) { ScTrace(kTrace, "VORDA SLAVE (SC): %s", name); }

}  // namespace

void CVordaSlaveScProtocol::Bind(IStreamPortIO* port, CProtocolManager* manager) {
  const bool on_line = port != nullptr && port->GetPortType() == EPortKind::kVorda;
  own_setup_.reset();
  setup_ = on_line ? &line_setups[static_cast<size_t>(port->GetPortNumber())] : &own_setup_;
  Init(port, manager);
}

bool CVordaSlaveScProtocol::SendTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  return !IsSetUp() && CVordaSlaveProtocol::SendTake(source, dest, levels);
}

bool CVordaSlaveScProtocol::SendTally(TSrcDest source, TSrcDest dest, TLevel levels) {
  return !IsSetUp() && CVordaSlaveProtocol::SendTally(source, dest, levels);
}

bool CVordaSlaveScProtocol::SendLockTake(TSrcDest dest, TDestLock value) {
  return !IsSetUp() && CVordaSlaveProtocol::SendLockTake(dest, value);
}

void CVordaSlaveScProtocol::Dispatch(const TVordaBody& frame) {
  if (frame.address != CVordaLink::OwnAddress()) return CVordaSlaveProtocol::Dispatch(frame);
  switch (frame.command) {
    case EVordaCommand::kOffPoll:
      setup_->reset();
      break;
    case EVordaCommand::kOnPoll:
      if (!IsSetUp()) break;
      NoteOnPoll();
      return GeneralReply();
    case EVordaCommand::kOldRouterSetup:
      TraceCommand("Old Router Setup");
      return AcceptSetup(ParseOldRouterSetup(frame.data));
    case EVordaCommand::kLargeRouterSetup:
      TraceCommand("Large Router Setup");
      return AcceptSetup(ParseLargeRouterSetup(frame.data));
    case EVordaCommand::kConfigurableRouterSetup:
      TraceCommand("Configurable Router Setup");
      return AcceptSetup(ParseConfigurableRouterSetup(frame.data));
    case EVordaCommand::kCombo:
    case EVordaCommand::kSecondCombo:
      TraceCommand("Router Combo Packet");
      return HandleCombo(frame.data);
    case EVordaCommand::kReadCrosspoints:
      TraceCommand("Requesting Router XPTs");
      return AnswerRead(frame.data);
    case EVordaCommand::kTimecodeBroadcast:
      return TraceCommand("Timecode Broadcast");
    case EVordaCommand::kTimecodePacket:
      TraceCommand("Timecode Packet");
      return GeneralReply();
    case EVordaCommand::kNakDelayedCombo:
      TraceCommand("NAK Delayed Combo Packet");
      return Nak();
    case EVordaCommand::kEducatingRouter:
      TraceCommand("Educating Router");
      return GeneralReply();
    default:
      break;
  }
  CVordaSlaveProtocol::Dispatch(frame);
}

void CVordaSlaveScProtocol::AcceptSetup(const std::optional<TVordaRouterSetup>& setup) {
  if (!setup) return Nak();
  *setup_ = setup;
  Ack();
}

void CVordaSlaveScProtocol::HandleCombo(ByteSpan data) {
  if (!IsSetUp()) return Nak();
  ByteReader entries(data);
  while (const std::optional<TCrosspoint> entry = ReadComboEntry(entries, (*setup_)->wide)) {
    if (!(*setup_)->Covers(*entry)) continue;
    const TSrcDest dest = MapDestIn(entry->dest);
    const TSrcDest source = MapSourceIn(entry->source);
    ScTrace(kTrace, "VORDA SLAVE (SC): XPT: Src %d Dest %d Level %d -> Src %d Dest %d Level %d\n",
            entry->source + 1, entry->dest + 1, entry->levels, source + 1, dest + 1, entry->levels);
    Take(source, dest, entry->levels);
  }
  GeneralReply();
  NoteMasterAlive();
}

void CVordaSlaveScProtocol::AnswerRead(ByteSpan data) {
  constexpr uint16_t kDestMask = 0x0fff;
  ByteReader in(data);
  const int first = in.Le16() & kDestMask;
  const int count = in.U8();
  const int level = in.U8();
  if (!IsSetUp() || !in.ok()) return Nak();
  ScTrace(kTrace, "VORDA SLAVE (SC): Request XPTs D%d - D%d\n", first, first + count);

  std::array<uint8_t, kVordaMaxData> buffer;
  ByteWriter sources(buffer);
  for (int dest = first; dest < first + count; ++dest) {
    const TSrcDest source = GetSource(MapDestIn(static_cast<TSrcDest>(dest)), level);
    (*setup_)->wide ? sources.Be16(source) : sources.U8(static_cast<uint8_t>(source));
  }
  if (!sources.ok()) return Nak();
  Answer(
      BuildDataFrame(EVordaCommand::kReadCrosspoints, CVordaLink::OwnAddress(), sources.written()));
}

void CVordaSlaveScProtocol::GeneralReply() {
  Answer(BuildCommandFrame(EVordaCommand::kGeneralReply, CVordaLink::OwnAddress(),
                           TVordaRequest::Bytes{}));
}

}  // namespace zor
