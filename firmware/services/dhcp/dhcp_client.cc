/*
 * Runs one DHCP state machine for each interface in a table, driven by three hooks that
 * dhcp_attach installs. The timer hook does the sending: it counts an enabled client down and
 * emits a discover or a request when the count has run out. The input hook filters datagrams down
 * to server replies for the client's own hardware address and moves the state on. The link hook
 * starts over or drops the address. The stack lock guards the table; dhcp_input is entered with it
 * held, whereas the timer and link hooks take it themselves.
 */
#include "services/dhcp/dhcp_client.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/fixed_vector.h"
#include "kernel/console.h"
#include "kernel/random.h"
#include "kernel/time.h"
#include "net/ether/framing.h"
#include "net/hooks.h"
#include "net/ip/ip.h"
#include "net/locks.h"
#include "net/udp.h"
#include "services/dhcp/dhcp_message.h"

namespace zor {
namespace {

// In ticks of 500 ms.
constexpr int kFirstDelay = 2;
// The waits between discovers grow as 4, 8, 16, 32, 60, 60 ticks, from 2 to 30 seconds, give or
// take the random part.
constexpr int kFirstBackOff = 4;
constexpr int kLongestBackOff = 60;
constexpr int kRequestInterval = 60;

constexpr uint32_t kDefaultRenewalSeconds = 21600;
constexpr uint32_t kDefaultRebindingSeconds = 32400;

// The order matters: dhcp_link_change tests for `>= kBound`, so the states that hold a leased
// address must stay last.
enum class State { kDiscovering, kRequesting, kBound, kRenewing, kRebinding };

struct ExtraOption {
  DhcpOption code;
  ByteSpan value;
};

struct Client {
  ether_softc* sc = nullptr;
  bool enabled = false;
  uint32_t user_word = 0;
  State state = State::kDiscovering;
  int back_off = 0;
  // Ticks left before dhcp_timer acts on the state; zero means that it acts at its next call.
  int countdown = 0;
  uint32_t transaction = 0;
  in_addr server;
  in_addr address;
  uint64_t renew_at_ms = 0;
  uint64_t rebind_at_ms = 0;
  // Holds spans only. The bytes belong to the caller of dhcp_add_option and must stay valid for
  // good, because entries are never removed from the table.
  FixedVector<ExtraOption, 10> extra_options;
};

// Guarded by the stack lock.
FixedVector<Client, 8> clients;

// Works by pointer distance, so `client` must be the element in the table and not a copy of it.
unsigned IndexOf(const Client& client) { return static_cast<unsigned>(&client - &clients[0]); }

Client* Find(const ether_softc* sc) {
  const auto found = std::ranges::find(clients, sc, &Client::sc);
  return found != clients.end() ? &*found : nullptr;
}

// Null when the table is full.
Client* FindOrCreate(ether_softc* sc) {
  if (Find(sc) == nullptr && !clients.full()) {
    Client client;
    client.sc = sc;
    clients.push_back(client);
  }
  return Find(sc);
}

// Leaves the enabled flag, the extra options and the interface's address alone. With a countdown
// of 2 the first two ticks only count, and the third sends the discover at the earliest.
void Restart(Client& client) {
  client.state = State::kDiscovering;
  client.back_off = kFirstBackOff;
  client.countdown = kFirstDelay;
  client.transaction = net_random();
}

void WriteRequest(const Client& client, MutableByteSpan buffer) {
  DhcpRequestWriter request(buffer, client.transaction, static_cast<uint16_t>(clock_time()),
                            ether_get_hwaddr(client.sc));
  // Only the request that answers an offer names the address and the server; one that renews a
  // lease carries neither option.
  const bool takes_offer = client.state == State::kRequesting;
  if (takes_offer) request.Add(DhcpOption::kRequestedAddress, client.address);
  request.Add(client.state == State::kDiscovering ? DhcpType::kDiscover : DhcpType::kRequest);
  if (takes_offer) request.Add(DhcpOption::kServerId, client.server);
  // These come last because Add drops what no longer fits. In a request that takes an offer, 300
  // bytes less 240 fixed, 15 for the options above and 1 for the end mark leave 44 for them.
  for (const ExtraOption& option : client.extra_options) request.Add(option.code, option.value);
  request.Finish();
}

// Goes straight to the driver: without an address there is no route and no ARP.
void dhcp_output(const Client& client) {
  if (client.state == State::kBound) {
    puts("dhcp_output called from incorrect state");
    return;
  }
  // The packet is built back to front: the headroom covers all three parts, and each m_prepend
  // puts the next outer header before what is already there.
  mbuf* const packet = m_get_with_headroom(kIpHeaderSize + kUdpHeaderSize + kBootpMessageSize);
  // The callers set their countdown all the same, so a discover lost for want of a buffer is tried
  // again after the usual wait.
  if (packet == nullptr) return;
  WriteRequest(client, m_prepend(packet, kBootpMessageSize));

  ByteWriter udp(m_prepend(packet, kUdpHeaderSize));
  udp.Be16(kDhcpClientPort);
  udp.Be16(kDhcpServerPort);
  // The length covers header and message, 8 + 300 = 308, since the UDP header has already been
  // prepended.
  udp.Be16(static_cast<uint16_t>(packet->len));
  udp.Be16(0);  // No checksum.

  // The length is taken before the IP header is prepended, which is why that header's size is
  // added here.
  const IpHeader header{
      .total_length = kIpHeaderSize + packet->len,
      .id = ip_next_id(),
      .protocol = IpProtocol::kUdp,
      .destination = client.state == State::kRenewing ? client.server : kBroadcastAddress};
  WriteIpHeader(header, m_prepend(packet, kIpHeaderSize));
  ether_prepend_header(packet, kBroadcastMac, ether_get_hwaddr(client.sc), kEtherTypeIp);
  ether_driver_output(client.sc, packet);
}

void SendRequest(Client& client, State state) {
  // The state must change first: WriteRequest picks the options from it, and dhcp_output refuses
  // to send while it is still kBound.
  client.state = state;
  dhcp_output(client);
  client.countdown = kRequestInterval;
}

// With a back_off of 4 the countdown becomes 1 to 5, so the next discover follows after 2 to 6
// ticks, and back_off doubles to 8.
void SendDiscover(Client& client) {
  dhcp_output(client);
  // A signed remainder, so that clients that started together spread out on both sides.
  client.countdown = client.back_off - 1 + static_cast<int32_t>(net_random()) % 3;
  client.back_off = std::min(client.back_off * 2, kLongestBackOff);
}

// Uses the address that TakeOffer stored; the ack supplies the mask, the broadcast address, the
// gateway and the times. Without a netmask option the mask comes from the class of the address.
void dhcp_apply_lease(Client& client, const DhcpReply& ack) {
  ether_set_addr(client.sc, client.address,
                 ack.Address(DhcpOption::kNetmask).value_or(ClassMaskOf(client.address)));
  if (const auto broadcast = ack.Address(DhcpOption::kBroadcast)) {
    ether_set_broadcast(client.sc, *broadcast);
  }
  if (!ack.relay_agent.IsAny()) ether_set_gateway(client.sc, ack.relay_agent);

  const auto deadline = [&](DhcpOption code, uint32_t default_seconds) {
    // The seconds are widened before the multiplication, since 32 bits of milliseconds would
    // overflow after some 49 days.
    return tb_msec64() + uint64_t{ack.Number(code).value_or(default_seconds)} * 1000;
  };
  client.renew_at_ms = deadline(DhcpOption::kRenewalTime, kDefaultRenewalSeconds);
  client.rebind_at_ms = deadline(DhcpOption::kRebindingTime, kDefaultRebindingSeconds);
}

void TakeOffer(Client& client, const DhcpReply& offer) {
  const std::optional<in_addr> server = offer.Address(DhcpOption::kServerId);
  // Without a server identifier the request could not say whose offer it takes, so the client goes
  // on discovering.
  if (!server) return;
  client.server = *server;
  client.address = offer.assigned;
  printf("move dhcp interface %u to requesting state (ip %s)\n", IndexOf(client),
         inet_ntoa(client.address).c_str());
  client.state = State::kRequesting;
  // Nothing is sent from here; the zero makes dhcp_timer send the request at its next turn for
  // this client.
  client.countdown = 0;
}

void TakeAck(Client& client, const DhcpReply& ack) {
  dhcp_apply_lease(client, ack);
  if (client.state == State::kRequesting) {
    printf("move dhcp interface %u to bound state (ip %s)\n", IndexOf(client),
           inet_ntoa(client.address).c_str());
  } else {
    printf("move dhcp interface %u to bound state\n", IndexOf(client));
  }
  client.state = State::kBound;
  client.countdown = 0;
}

void TakeReply(Client& client, const DhcpReply& reply) {
  // A repeated ack or a late answer from another server must not disturb a lease that is in place.
  if (client.state == State::kBound) return;
  // The first usable offer wins: it moves the state to kRequesting, where further offers match no
  // branch.
  if (client.state == State::kDiscovering) {
    if (reply.type == DhcpType::kOffer) TakeOffer(client, reply);
  } else if (reply.type == DhcpType::kAck) {
    TakeAck(client, reply);
  } else if (reply.type == DhcpType::kNak) {
    printf("move dhcp interface %u to init state\n", IndexOf(client));
    client.state = State::kDiscovering;
    client.back_off = kFirstBackOff;
  }
}

}  // namespace

void dhcp_attach() {
  dhcp_input_hook.Set(dhcp_input);
  dhcp_timer_hook.Set(dhcp_timer);
  dhcp_link_change_hook.Set(dhcp_link_change);
}

void dhcp_enable(ether_softc* sc, bool enable, uint32_t user_word) {
  NetLockGuard lock;
  Client* const client = FindOrCreate(sc);
  if (client == nullptr) return;
  Restart(*client);
  client->user_word = user_word;
  client->enabled = enable;
  printf("dhcp if %u %sabled\n", IndexOf(*client), enable ? "en" : "dis");
}

bool dhcp_is_enabled(const ether_softc* sc) {
  NetLockGuard lock;
  const Client* const client = Find(sc);
  return client != nullptr && client->enabled;
}

void dhcp_add_option(ether_softc* sc, uint8_t code, ByteSpan value) {
  NetLockGuard lock;
  Client* const client = FindOrCreate(sc);
  if (client == nullptr || client->extra_options.full()) return;
  printf("dhcp if %u added option %u code %u len %u data %p\n", IndexOf(*client),
         static_cast<unsigned>(client->extra_options.size()), code,
         static_cast<unsigned>(value.size()), value.data());
  client->extra_options.push_back({DhcpOption{code}, value});
}

void dhcp_link_change(ether_softc* sc, bool up) {
  NetLockGuard lock;
  // An entry made here is disabled, so the timer and the input hook pass over it until dhcp_enable
  // is called.
  Client* const client = FindOrCreate(sc);
  if (client == nullptr) return;
  if (up) {
    Restart(*client);
  } else if (client->state >= State::kBound) {
    ether_set_addr(sc, kAnyAddress, kAnyAddress);
  }
}

void dhcp_input(const mbuf* packet, const IpHeader& header) {
  // Only the first fragment of a datagram carries the UDP header, so fragments are not looked at.
  if (header.protocol != IpProtocol::kUdp || header.IsFragment()) return;
  Client* const client = Find(packet->receiver);
  if (client == nullptr || !client->enabled) return;

  // The shorter length counts: Ethernet pads short frames beyond the datagram, and a header may
  // claim more bytes than arrived.
  ByteReader datagram(packet->bytes().first(std::min(packet->len, header.total_length)));
  datagram.Skip(header.header_length);
  ByteReader udp(datagram.Bytes(kUdpHeaderSize));
  // Each Be16 moves the reader on, so the source port has to be tested before the destination
  // port.
  if (udp.Be16() != kDhcpServerPort || udp.Be16() != kDhcpClientPort) return;
  const std::optional<DhcpReply> reply = DhcpReply::Parse(datagram.rest());
  if (reply && ether_hwaddr_cmp(client->sc, reply->client) == 0) TakeReply(*client, *reply);
}

void dhcp_timer() {
  NetLockGuard lock;
  for (Client& client : clients) {
    if (!client.enabled) continue;
    if (client.countdown > 0) {
      --client.countdown;
    } else if (client.state == State::kDiscovering) {
      return SendDiscover(client);  // The others wait for the next tick.
    } else if (client.state == State::kRequesting) {
      return SendRequest(client, State::kRequesting);
    } else if (client.state == State::kBound && tb_msec64() >= client.renew_at_ms) {
      SendRequest(client, State::kRenewing);
    } else if (client.state == State::kBound && tb_msec64() >= client.rebind_at_ms) {
      SendRequest(client, State::kRebinding);
    }
  }
}

}  // namespace zor
