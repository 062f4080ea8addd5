/*
 * Exchanges bank checksums with the other controllers and keeps the table on which the verdict
 * rests. Each network has a receive thread whose datagrams end in the OnConfig handlers; these
 * either record a peer or send this controller's own data through every client. The configuration
 * manager publishes its own identity first, then sends queries and later asks for the verdict.
 * mutex_ covers the table and is released before anything is sent, while send_mutex_ lets one
 * sender at a time use the clients.
 */
#include "router/config/config_server.h"

#include "kernel/console.h"
#include "kernel/rationed_print.h"
#include "net/units.h"
#include "services/network_settings.h"

// Every message ends in the list of controllers that it has passed: their MAC addresses, one word
// for each byte, and then their number. The words before that list are
//   request: none
//   reply:   active checksum, pending checksum, MAC address, flags
//   query:   controller address, frame
//   info:    controller address, frame, active checksum, pending checksum, flags

namespace zor {
namespace {

using Mac = ConfigPeers::Mac;

constexpr size_t kMacWords = std::tuple_size_v<Mac>;
constexpr size_t kRequestWords = 0;
// Two checksums and the flags, plus six words of MAC address: 9 in all.
constexpr size_t kReplyWords = 3 + kMacWords;
constexpr size_t kQueryWords = 2;
constexpr size_t kInfoWords = 5;

constexpr uint32_t kActiveValid = 0x1;
constexpr uint32_t kPendingValid = 0x2;

constexpr int kThreadPriority = 17;
constexpr size_t kThreadStackSize = 0x8000;

void PutMac(RpcCall& call, const Mac& mac) {
  for (const uint8_t byte : mac) call.Put(byte);
}

Mac ReadMac(RpcReader& reader) {
  Mac mac;
  for (uint8_t& byte : mac) byte = static_cast<uint8_t>(reader.Word());
  return mac;
}

// A missing checksum travels as 0, which could also be a real one; only the flags word tells the
// two apart.
void PutChecksums(RpcCall& call, const ConfigIdentity& identity) {
  call.Put(identity.active.value_or(0), identity.pending.value_or(0));
}

void PutFlags(RpcCall& call, const ConfigIdentity& identity) {
  call.Put((identity.active ? kActiveValid : 0) | (identity.pending ? kPendingValid : 0));
}

// Braces evaluate from left to right, so the active checksum is read first, as PutChecksums wrote
// it.
ConfigIdentity ReadChecksums(RpcReader& reader) { return {reader.Low16(), reader.Low16()}; }

// ReadChecksums fills in both values; this takes back those that the sender did not mark as valid.
void ReadFlags(RpcReader& reader, ConfigIdentity& identity) {
  const uint32_t flags = reader.Word();
  if ((flags & kActiveValid) == 0) identity.active.reset();
  if ((flags & kPendingValid) == 0) identity.pending.reset();
}

// Works on a copy of the reader, so the caller's position stays put. At least one word must
// remain, or the subtraction wraps.
uint32_t LastWord(RpcReader reader) {
  reader.Skip(reader.remaining() - 1);
  return reader.Word();
}

void JoinMulticastGroup(udp_socket_t& endpoint, int unit) {
  const MulticastRequest request = {GetMulticastIp(unit), GetInterfaceIp(unit)};
  if (const int error = udp_setsockopt(&endpoint, UdpOption::kAddMembership, request); error != 0) {
    printf("ZORConfigServer: udp_setsockopt:IP_ADD_MEMBERSHIP:error %d\n", error);
  } else {
    printf("ZORConfigServer : Joined multicast group on interface %d\n", unit);
  }
}

}  // namespace

// Without a client for the first network nothing is started. Position, MAC address and clients are
// set before the threads start, because the handlers read them without a lock.
void CZORConfigServer::Init(ConfigPeers::Position own, const Network& b, const Network& c,
                            bool multicast) {
  if (b.client == nullptr) {
    printf("Failed to initialise ZORConfigServer\n");
    return;
  }
  position_ = own;
  mac_ = get_mac_address(0);
  listeners_[0].client = b.client;
  listeners_[1].client = c.client;
  SetProgram(kRpcProgram, kRpcProgramVersion, kRpcProgramVersion);
  ClearPeers();
  // The second network is tried only if the first socket could be created; a failed bind on the
  // first does not prevent it.
  if (Listen(listeners_[0], b, multicast, "ZORConfigServer") && c.client != nullptr) {
    Listen(listeners_[1], c, multicast, "CZORConfigServer");
  }
}

bool CZORConfigServer::Listen(Listener& listener, const Network& network, bool multicast,
                              const char* name) {
  if (const int error = udp_socket(&listener.endpoint); error != 0) {
    printf("%s: udp_socket: error %d\n", name, error);
    return false;
  }
  const sockaddr local = {GetInterfaceIp(network.unit), network.port};
  if (const int error = udp_bind(&listener.endpoint, local); error != 0) {
    printf("%s: udp_bind: error %d\n", name, error);
    return true;
  }
  if (multicast && IsMulticastIpValid(network.unit)) {
    JoinMulticastGroup(listener.endpoint, network.unit);
  }
  // Must be set before the thread starts, since ReceiveThread uses it for each datagram.
  listener.server = this;
  kthread_spawn<&Listener::ReceiveThread>(listener.thread, "RPC_CONFIG_SERVER", kThreadPriority,
                                          &listener, kThreadStackSize);
  return true;
}

void CZORConfigServer::Listener::ReceiveThread() {
  std::array<uint8_t, kRpcMaxBytes> datagram;
  for (;;) {
    sockaddr sender;
    const int size = udp_recv(&endpoint, datagram, &sender);
    // Errors and empty datagrams are skipped, which also keeps the cast to size_t below from
    // seeing a negative size.
    if (size <= 0) continue;
    server->HandleDatagram(sender, std::span(datagram).first(static_cast<size_t>(size)));
  }
}

void CZORConfigServer::ClearPeers() {
  MutexLock lock(mutex_);
  peers_ = {};
}

// Unlike ClearPeers this keeps the own entry, which CanActiveConfig still needs after a new round
// of questions.
void CZORConfigServer::ForgetPeers() {
  MutexLock lock(mutex_);
  peers_.ClearPeers();
}

void CZORConfigServer::SetOwnInfo(const ConfigIdentity& identity) {
  MutexLock lock(mutex_);
  peers_.own = {identity, mac_, position_};
}

// Returns a copy, so callers can build and send a message without holding mutex_.
ConfigIdentity CZORConfigServer::OwnIdentity() {
  MutexLock lock(mutex_);
  return peers_.own.identity;
}

Agreement CZORConfigServer::CanActiveConfig() {
  MutexLock lock(mutex_);
  const std::optional<uint16_t> pending = peers_.own.identity.pending;
  if (!pending) {
    printf("CZORConfigServer:invalid state to call CanActiveConfig \n");
    return Agreement::kMayNotActivate;
  }
  return peers_.Decide(*pending, position_.priority);
}

void CZORConfigServer::PrintPeers() {
  MutexLock lock(mutex_);
  peers_.Print();
}

void CZORConfigServer::SendConfigInfo() {
  const ConfigIdentity own = OwnIdentity();
  RpcCall call(position_.priority, position_.frame);
  PutChecksums(call, own);
  PutFlags(call, own);
  SendToAll(&ConfigRpcClient::CallInfo, call, "config info");
}

// Forgetting comes before the question, or quick answers to it would be erased. The next verdict
// thus counts only peers heard since this call.
void CZORConfigServer::SendConfigInfoQuery() {
  SendConfigInfo();
  ForgetPeers();
  RpcCall call(position_.priority, position_.frame);
  SendToAll(&ConfigRpcClient::CallInfoQuery, call, "config info request");
}

void CZORConfigServer::SendConfigInfoRequest() {
  ForgetPeers();
  RpcCall call;
  SendToAll(&ConfigRpcClient::CallInfoRequest, call, "config info request");
}

void CZORConfigServer::SendToAll(Procedure procedure, RpcCall& call, const char* what) {
  PutMac(call, mac_);
  // The number of senders in the list: just this controller.
  call.Put(1);
  MutexLock lock(send_mutex_);
  char letter = 'B';
  for (const Listener& listener : listeners_) {
    if (listener.client != nullptr && (listener.client->*procedure)(call) != RpcStatus::kSuccess) {
      printf("Send %s to client %c failed\n", what, letter);
    }
    // Advances for an absent network too, so a letter always means the same listener.
    ++letter;
  }
}

// An info message has 5 words, then 6 of MAC address and a count, 12 in all: (12 - 5 - 1) / 6
// leaves room for one sender. With 11 words there is room for none and it is refused. The reader
// is a copy, so the handler still starts at the first word.
bool CZORConfigServer::Accepts(RpcReader arguments, size_t words) const {
  const size_t length = arguments.remaining();
  const size_t room_for_senders = length > words ? (length - words - 1) / kMacWords : 0;
  // Room for a sender is tested first, which guarantees that LastWord has a word to read.
  if (room_for_senders == 0 || LastWord(arguments) > room_for_senders) {
    rationed_printf("Invalid msg len %d\n", static_cast<int>(length));
    return false;
  }
  const size_t senders = LastWord(arguments);
  // Finds the list from the end: for 12 words and one sender it skips 12 - 1 - 6 = 5.
  arguments.Skip(length - 1 - senders * kMacWords);
  for (size_t i = 0; i < senders; ++i) {
    // This controller's own message has come back, as a broadcast can; recording it would make it
    // its own peer.
    if (ReadMac(arguments) == mac_) return false;
  }
  return true;
}

void CZORConfigServer::OnConfigInfoRequest(RpcReader& arguments) {
  if (!Accepts(arguments, kRequestWords)) return;
  const ConfigIdentity own = OwnIdentity();
  RpcCall call;
  PutChecksums(call, own);
  // Precedes the flags here, the order in which OnConfigInfoReply reads them.
  PutMac(call, mac_);
  PutFlags(call, own);
  SendToAll(&ConfigRpcClient::CallInfoReply, call, "config info");
}

void CZORConfigServer::OnConfigInfoQuery(RpcReader& arguments) {
  if (Accepts(arguments, kQueryWords)) SendConfigInfo();
}

void CZORConfigServer::OnConfigInfoReply(RpcReader& arguments) {
  if (!Accepts(arguments, kReplyWords)) return;
  ConfigIdentity identity = ReadChecksums(arguments);
  const Mac mac = ReadMac(arguments);
  ReadFlags(arguments, identity);
  MutexLock lock(mutex_);
  // A reply carries no position. If the peer was forgotten before, its priority stays unknown and
  // this controller cannot outrank it in Decide.
  peers_.Record(mac, identity, std::nullopt);
}

void CZORConfigServer::OnConfigInfo(RpcReader& arguments) {
  if (!Accepts(arguments, kInfoWords)) return;
  const ConfigPeers::Position position = {static_cast<uint8_t>(arguments.Word()),
                                          static_cast<uint8_t>(arguments.Word())};
  ConfigIdentity identity = ReadChecksums(arguments);
  ReadFlags(arguments, identity);
  // The message has no MAC field of its own, so this reads the first entry of the sender list,
  // which follows the flags directly.
  const Mac mac = ReadMac(arguments);
  MutexLock lock(mutex_);
  peers_.Record(mac, identity, position);
}

}  // namespace zor
