// CPivoProtocol's panels: their states, polls, downloads and time-outs.
#include "syscon/protocols/pivo_server.h"

#include <utility>

#include "base/assert.h"
#include "base/byte_reader.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/platform/periods.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr ScTraceCategory kTrace = ScTraceCategory::kPivo;

constexpr uint32_t kOnPollMs = 500;
constexpr uint32_t kOffPollMs = 1000;
constexpr uint32_t kSetUpTimeoutMs = 3000;
constexpr uint32_t kOnlineTimeoutMs = 5000;

// Bounded, as the protocol thread, which frees blocks, may itself be waiting for the update thread.
constexpr int kBlockWaitMs = 1000;

// A configuration block is this prefix, a byte of flags, and a piece of the file.
constexpr std::array<uint8_t, 5> kBlockPrefix = {1, 0, 2, 0, 0};
constexpr size_t kBlockHeaderSize = kBlockPrefix.size() + 1;
constexpr int kBlockPieceSize = 500;
constexpr int kBlockNumbers = 64;
constexpr int kFirstBlock = 0x80;
constexpr int kLastBlock = 0x40;

void TraceAddress(const char* text, in_addr address) {
  ScTrace(kTrace, "%s %s\n", text, inet_ntoa(address).c_str());
}

}  // namespace

CPivoProtocol::CPivoProtocol()
    : CProtocol(EProtocolType::PIVOLAN, "PV_SERVER", /*device_protocol=*/true) {}

void CPivoProtocol::InitResources() {
  if (std::exchange(resources_made_, true)) return;
  CProtocol::InitResources();
  CPlatformServices::MutexCreate(&mutex_);
  for (Panel& panel : panels_) m_freeList.AddTail(&panel);
  CDataLayer::InitResources();
}

void CPivoProtocol::Init(IDatagramPortIO& port, CProtocolManager* manager,
                         const CDeviceFileTable* files) {
  interrogated_ = {};
  files_ = files;
  Reset();
  CDataLayer::Init(port);
  CProtocol::Init(manager);
}

void CPivoProtocol::ProcessShutdown() {
  CProtocol::ProcessShutdown();
  CDataLayer::Cancel();
}

// ---- The panel records ----

void CPivoProtocol::Reset() {
  const MutexLock lock(mutex_);
  for (CLinkedList<Panel>& list : lists_) {
    for (Panel& panel : list) Remove(panel);
  }
  ZOR_ASSERT(m_freeList.GetCount() == MAX_PIVO_PANELS);
  ScTrace(kTrace, "PIVO: Reset all devices");
}

bool CPivoProtocol::AddDevice(in_addr address, const TDeviceFileEntry* configuration,
                              int device_id) {
  const MutexLock lock(mutex_);
  Panel* const panel = m_freeList.GetHead();
  if (panel == nullptr || !AddClient(address)) return false;
  static_cast<PanelState&>(*panel) = {
      .address = address, .configuration = configuration, .device_id = device_id};
  panels_by_address_.Insert(HashKeyOf(address), panel);
  SetPanelState(State::kOffline, *panel);
  ScTrace(kTrace, "PIVO: AddDevice - Device %s added\n", inet_ntoa(address).c_str());
  return true;
}

bool CPivoProtocol::RemoveDevice(in_addr address) {
  const MutexLock lock(mutex_);
  Panel* const panel = FindPanel(address);
  if (panel == nullptr) return false;
  Remove(*panel);
  ScTrace(kTrace, "PIVO: RemoveDevice - Device %s removed\n", inet_ntoa(address).c_str());
  return true;
}

CPivoProtocol::State CPivoProtocol::GetPanelState(in_addr address) {
  const MutexLock lock(mutex_);
  const Panel* const panel = FindPanel(address);
  return panel != nullptr ? panel->state : State::kFree;
}

CPivoProtocol::Panel* CPivoProtocol::FindPanel(in_addr address) {
  return static_cast<Panel*>(panels_by_address_.Find(HashKeyOf(address)));
}

CLinkedList<CPivoProtocol::Panel>& CPivoProtocol::ListOf(State state) {
  return state == State::kFree ? m_freeList : lists_[static_cast<size_t>(state)];
}

void CPivoProtocol::SetPanelState(State state, Panel& panel) {
  if (last_off_polled_ == &panel) last_off_polled_ = ListOf(State::kOffline).GetPrev(&panel);
  if (state == State::kOffline && panel.state != State::kOffline) ResetClient(panel.address);
  ListOf(panel.state).Remove(&panel);
  ListOf(state).AddTail(&panel);
  panel.state = state;
  panel.awaiting_reply = false;
}

void CPivoProtocol::Remove(Panel& panel) {
  RemoveClient(panel.address);
  panels_by_address_.Remove(HashKeyOf(panel.address));
  SetPanelState(State::kFree, panel);
}

void CPivoProtocol::TakeOffline(Panel& panel, const char* reason) {
  TraceAddress(reason, panel.address);
  SetPanelState(State::kOffline, panel);
}

// ---- Polls and time-outs ----

void CPivoProtocol::ProtocolThreadMain() {
  uint32_t on_poll_tick = CPlatformServices::GetTickMs();
  uint32_t off_poll_tick = on_poll_tick;
  while (IsRunning()) {
    WaitAndService(kOnPollMs);
    if (IsDue(kOffPollMs, off_poll_tick)) PollNextOfflineDevice();
    if (IsDue(kOnPollMs, on_poll_tick)) PollOnlineDevices();
    CheckTimeouts();
  }
}

void CPivoProtocol::PollNextOfflineDevice() {
  if (!CPlatformServices::IsInControl()) return;
  const MutexLock lock(mutex_);
  last_off_polled_ = ListOf(State::kOffline).GetNext(last_off_polled_, /*wrap=*/true);
  if (last_off_polled_ == nullptr) return;
  SendMessage(*last_off_polled_, {EPivoMessage::kOffPoll});
  TraceAddress("PIVO: Off poll device", last_off_polled_->address);
}

void CPivoProtocol::PollOnlineDevices() {
  if (!CPlatformServices::IsInControl()) return;
  const MutexLock lock(mutex_);
  for (Panel& panel : ListOf(State::kOnline)) {
    SendMessage(panel, {EPivoMessage::kOnPoll});
    TraceAddress("PIVO: On poll device", panel.address);
  }
}

void CPivoProtocol::CheckTimeouts() {
  const MutexLock lock(mutex_);
  for (const State state : {State::kQuery, State::kDownload, State::kOnline}) {
    for (Panel& panel : ListOf(state)) CheckTimeout(panel);
  }
}

void CPivoProtocol::CheckTimeout(Panel& panel) {
  if (!CPlatformServices::IsInControl()) {
    ScTrace(kTrace, "PIVO: Device %s now offline as card not in-control\n",
            inet_ntoa(panel.address).c_str());
    return SetPanelState(State::kOffline, panel);
  }
  const bool online = panel.state == State::kOnline;
  if (online && GetManager()->GetDeviceManager()->GetDeviceReconfigureRequired(panel.device_id)) {
    return TakeOffline(panel, "VORDA: Online device reconfiguration requested");
  }
  const uint32_t timeout_ms = online ? kOnlineTimeoutMs : kSetUpTimeoutMs;
  if (!panel.awaiting_reply || !HasPassed(timeout_ms, panel.heard_tick)) return;
  TakeOffline(panel, online                         ? "PIVO: Online Device stopped responding"
                     : panel.state == State::kQuery ? "PIVO: Query Device stopped responding"
                                                    : "PIVO: Download Device stopped responding");
}

// ---- Replies ----

void CPivoProtocol::OnData(in_addr sender, ByteSpan payload) {
  if (payload.empty() || !CPlatformServices::IsInControl()) return;
  const TPivoMessage message = TPivoMessage::Parse(payload);
  {
    const MutexLock lock(mutex_);
    Panel* const panel = FindPanel(sender);
    if (panel == nullptr || !HandleReply(*panel, message)) return;
  }
  HandlePanelCommand(sender, AsText(message.body));
}

bool CPivoProtocol::HandleReply(Panel& panel, const TPivoMessage& message) {
  panel.heard_tick = CPlatformServices::GetTickMs();
  const bool ack = message.type == EPivoMessage::kAck;
  const bool nak = message.type == EPivoMessage::kNak;
  switch (panel.state) {
    case State::kOffline:
      if (ack && panel.awaiting_reply) {
        SetPanelState(State::kQuery, panel);
        SendMessage(panel, {EPivoMessage::kQuery});
      }
      break;
    case State::kQuery:
      if (ack || nak) {
        SetPanelState(State::kOffline, panel);
      } else if (panel.awaiting_reply) {
        HandleQueryReply(panel, message);
      }
      break;
    case State::kDownload:
      if (ack && panel.awaiting_reply) ContinueDownload(panel);
      if (nak && panel.awaiting_reply) SetPanelState(State::kOffline, panel);
      break;
    case State::kOnline:
      if (nak && panel.awaiting_reply) TakeOffline(panel, "PIVO: Device NAK");
      panel.awaiting_reply = false;
      return !ack && !nak && !message.body.empty();
    case State::kFree:
      break;
  }
  return false;
}

void CPivoProtocol::HandleQueryReply(Panel& panel, const TPivoMessage& message) {
  if (files_ == nullptr) return SetPanelState(State::kOnline, panel);
  ByteReader body(message.body);
  panel.panel_type = body.U8();
  panel.panel_value = body.Be16();
  if (message.type != EPivoMessage::kQueryResponse || !body.ok()) {
    return TakeOffline(panel, "PIVO: Incorrect Query Response");
  }
  panel.download_offset = 0;
  panel.download_complete = false;
  SetPanelState(State::kDownload, panel);
  ContinueDownload(panel);
}

void CPivoProtocol::ContinueDownload(Panel& panel) {
  if (panel.download_complete) return SetPanelState(State::kOnline, panel);
  if (!SendConfigBlock(panel)) TakeOffline(panel, "PIVO: Download Failed");
}

bool CPivoProtocol::SendConfigBlock(Panel& panel) {
  std::array<uint8_t, kBlockHeaderSize + kBlockPieceSize> buffer;
  const ByteSpan body = BuildConfigBlock(panel, buffer);
  return !body.empty() && SendMessage(panel, {EPivoMessage::kConfigBlock, body});
}

// Returns the part of `buffer` that it filled; nothing when the file cannot be read.
ByteSpan CPivoProtocol::BuildConfigBlock(Panel& panel, MutableByteSpan buffer) {
  const int32_t offset = panel.download_offset;
  const int length =
      files_->ReadEntry(panel.configuration, &buffer[kBlockHeaderSize], offset, kBlockPieceSize);
  if (length <= 0) return {};
  panel.download_offset += length;
  panel.download_complete =
      panel.download_offset >= CDeviceFileTable::GetEntrySize(panel.configuration);

  const int number = static_cast<int>(offset / kBlockPieceSize % kBlockNumbers);
  const int position = offset == 0 ? kFirstBlock : panel.download_complete ? kLastBlock : 0;
  CopyBytes(buffer, kBlockPrefix);
  buffer[kBlockPrefix.size()] = static_cast<uint8_t>(number | position);
  ScTrace(kTrace, "PIVO: Sending block %d to %s\n", number, inet_ntoa(panel.address).c_str());
  return buffer.first(kBlockHeaderSize + static_cast<size_t>(length));
}

// ---- Sending ----

CDataBlock* CPivoProtocol::MakeBlock(const TPivoMessage& message, int timeout_ms) {
  CDataBlock* const block = AllocBlock(message.size(), timeout_ms);
  if (block != nullptr) message.Write(block->data());
  return block;
}

// A panel awaits its reply even when nothing could be sent, so that it times out.
bool CPivoProtocol::SendMessage(Panel& panel, const TPivoMessage& message) {
  panel.awaiting_reply = true;
  CDataBlock* const block = MakeBlock(message, /*timeout_ms=*/0);
  if (block == nullptr) return false;
  const bool sequenced = message.type != EPivoMessage::kOffPoll;
  const bool sent = Send(sequenced, panel.address, block->data(), block);
  ReleaseBlock(*block);
  return sent;
}

bool CPivoProtocol::SendLine(Panel& panel, CDataBlock& block, std::string_view text) {
  panel.awaiting_reply = true;
  ScTrace(kTrace, "Send data %.*s to %s\n", static_cast<int>(text.size()), text.data(),
          inet_ntoa(panel.address).c_str());
  return Send(/*reliable=*/true, panel.address, block.data(), &block);
}

bool CPivoProtocol::SendToAll(std::string_view text) {
  if (!CPlatformServices::IsInControl() || !ListOf(State::kOnline).NotEmpty()) return false;
  CDataBlock* const block = MakeBlock({EPivoMessage::kText, AsBytes(text)}, kBlockWaitMs);
  if (block == nullptr) return false;
  const MutexLock lock(mutex_);
  bool sent = false;
  for (Panel& panel : ListOf(State::kOnline)) sent |= SendLine(panel, *block, text);
  ReleaseBlock(*block);
  return sent;
}

// These lines are answers, sent by the protocol thread: it does not wait for a block.
bool CPivoProtocol::SendToDevice(in_addr address, std::string_view text) {
  const MutexLock lock(mutex_);
  Panel* const panel = FindPanel(address);
  if (!CPlatformServices::IsInControl() || !ListOf(State::kOnline).Contains(panel)) return false;
  CDataBlock* const block = MakeBlock({EPivoMessage::kText, AsBytes(text)}, /*timeout_ms=*/0);
  if (block == nullptr) return false;
  const bool sent = SendLine(*panel, *block, text);
  ReleaseBlock(*block);
  return sent;
}

}  // namespace zor
