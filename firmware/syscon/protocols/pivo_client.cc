/*
 * Carries Brimal text lines inside the messages of a datagram link to one server, in place of a
 * stream port. OnData feeds received bytes to the collector, HandleMessage answers the link's own
 * messages, and text goes on to HandleLine as if a port had read it. Replies return through
 * WriteText, which wraps them in a message for SendMessage. The server's polls decide whether the
 * client counts as online, and the thread loop ends that state when they cease.
 */
#include "syscon/protocols/pivo_client.h"

#include <array>
#include <utility>

#include "syscon/platform/periods.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr ScTraceCategory kTrace = ScTraceCategory::kPivoClient;

constexpr int kWaitMs = 50;
constexpr uint32_t kOnlineTimeoutMs = 3000;

constexpr std::array<uint8_t, 3> kIdentity = {0x37, 0, 1};  // The panel type, and the value 1.
// The length is given because the text holds zero bytes, at which a plain conversion would stop.
constexpr std::string_view kOffPollPayload{"N\0\0", TPivoMessage::kHeaderSize};

}  // namespace

CPivoClientProtocol::CPivoClientProtocol()
    : CBrimalProtocol(EProtocolType::PIVOLAN_CLIENT, "PV_CLIENT") {}

void CPivoClientProtocol::InitResources() {
  // Later calls return at once, so the resources of both bases are made a single time.
  if (std::exchange(resources_made_, true)) return;
  CProtocol::InitResources();
  CDataLayer::InitResources();
}

void CPivoClientProtocol::Init(IDatagramPortIO& port, CProtocolManager* manager) {
  online_ = false;
  CDataLayer::Init(port, Peers::kSingle);
  // No stream port is needed, as WriteText is overridden here.
  Attach(nullptr, manager);
}

void CPivoClientProtocol::ProcessShutdown() {
  CBrimalProtocol::ProcessShutdown();
  CDataLayer::Cancel();
}

void CPivoClientProtocol::ProtocolThreadMain() {
  collector_.Reset();
  online_ = false;
  while (IsRunning()) {
    WaitAndService(kWaitMs);
    // The tick means something only once an online poll has set it, hence the test of online_
    // first. Other messages do not renew it, so text alone will not keep the client online.
    if (online_ && HasPassed(kOnlineTimeoutMs, poll_tick_)) {
      ScTrace(kTrace, "PIVO CLIENT: Slave online timeout, now offline!");
      online_ = false;
    }
  }
}

void CPivoClientProtocol::OnData(in_addr sender, ByteSpan payload) {
  // Set before any byte is handled, because the replies sent from HandleMessage go to this
  // address.
  server_ = sender;
  // The server starts afresh. Polls alone would never bring a collector that has lost its place
  // back into step.
  if (AsText(payload) == kOffPollPayload) collector_.Reset();
  // The collector keeps its place between calls, so a message may span payloads and one payload
  // may hold several.
  for (const uint8_t byte : payload) {
    if (const std::optional<TPivoMessage> message = collector_.Feed(byte)) HandleMessage(*message);
  }
}

void CPivoClientProtocol::HandleMessage(const TPivoMessage& message) {
  switch (message.type) {
    case EPivoMessage::kConfigBlock:
      SendMessage(/*sequenced=*/true, {EPivoMessage::kAck});
      return;
    case EPivoMessage::kOffPoll:
      // The link state is reset before the acknowledgement, which goes out unsequenced, unlike the
      // other replies.
      ResetClient(server_);
      if (std::exchange(online_, false)) {
        ScTrace(kTrace, "PIVO CLIENT: Slave now offline (due to OFF POLL)!");
      }
      SendMessage(/*sequenced=*/false, {EPivoMessage::kAck});
      return ScTrace(kTrace, "PIVO CLIENT: RX Offline Poll");
    case EPivoMessage::kOnPoll:
      if (!std::exchange(online_, true)) ScTrace(kTrace, "PIVO CLIENT: Slave now online!");
      poll_tick_ = CPlatformServices::GetTickMs();
      SendMessage(/*sequenced=*/true, {EPivoMessage::kAck});
      return ScTrace(kTrace, "PIVO CLIENT: RX Online Poll");
    case EPivoMessage::kQuery:
      SendMessage(/*sequenced=*/true, {EPivoMessage::kQueryResponse, kIdentity});
      return;
    case EPivoMessage::kText:
      return HandleLine(AsText(message.body));
    default:
      return;
  }
}

bool CPivoClientProtocol::WriteText(std::string_view text) {
  return SendMessage(/*sequenced=*/true, {EPivoMessage::kText, AsBytes(text)});
}

bool CPivoClientProtocol::SendMessage(bool sequenced, const TPivoMessage& message) {
  if (!CPlatformServices::IsInControl()) return false;
  // Does not wait for a block: when none is free the message is dropped and the caller gets false.
  CDataBlock* const block = AllocBlock(message.size(), /*timeout_ms=*/0);
  if (block == nullptr) return false;
  message.Write(block->data());
  const bool sent = CDataLayer::Send(sequenced, server_, block->data(), block);
  // Released whether or not the send succeeded, so neither path keeps the block held here.
  ReleaseBlock(*block);
  return sent;
}

}  // namespace zor
