/*
 * Holds one optional address per card port in each of two flat tables. The discovery thread clears
 * and fills `next` without the lock, then copies it over `current` under the lock. The queries and
 * the display read `current` alone, so they see one whole pass, not a half-filled one.
 */
#include "board/switch/mac_table.h"

#include <algorithm>
#include <optional>

#include "kernel/console.h"
#include "kernel/mutex.h"

namespace zor {
namespace {

constexpr int kCardPorts = kSwitchChips * kSwitchCardPorts;
using Table = std::array<std::optional<ReversedMac>, kCardPorts>;

kthread_mutex_t lock;  // guards `current`; `next` belongs to the discovery thread
bool ready;
Table current;
Table next;

// Chip 1, port 3 becomes 1 * 24 + 3 = 27, and PortOf(27) gives back {1, 3}.
int IndexOf(SwitchPort port) { return port.chip * kSwitchCardPorts + port.port; }
SwitchPort PortOf(int index) { return {index / kSwitchCardPorts, index % kSwitchCardPorts}; }

}  // namespace

int bcm_card_of_mac(std::span<const uint8_t> mac) {
  if (!ready || mac.size() > std::tuple_size_v<ReversedMac>) return -1;
  MutexLock guard(lock);
  for (int i = 0; i < kCardPorts; ++i) {
    // Both sides run least significant byte first, so three bytes match on the low half of an
    // address.
    if (current[i] && std::equal(mac.begin(), mac.end(), current[i]->begin())) {
      return CardAddressOfSwitchPort(PortOf(i));
    }
  }
  return -1;
}

int bcm_card_has_mac(unsigned card_address, std::span<const uint8_t, 6> mac) {
  const std::optional<SwitchPort> port = SwitchPortOfCard(card_address);
  if (!port) return -2;
  MutexLock guard(lock);
  const std::optional<ReversedMac>& learned = current[IndexOf(*port)];
  return learned ? std::ranges::equal(*learned, mac) : -1;
}

void bcm_show_mac_table() {
  constexpr uint8_t kNoSlot = 255;
  puts("Chip    Port    MAC Address");
  MutexLock guard(lock);
  for (int i = 0; i < kCardPorts; ++i) {
    if (!current[i]) continue;
    const SwitchPort port = PortOf(i);
    const ReversedMac& mac = *current[i];
    printf(" %d      %d      %02x-%02x-%02x-%02x-%02x-%02x (0x%x)\n", port.chip + 1, port.port + 1,
           mac[5], mac[4], mac[3], mac[2], mac[1], mac[0],
           SlotOfCardAddress(CardAddressOfSwitchPort(port)).value_or(kNoSlot));
  }
}

void bcm_mac_table_init() {
  kthread_mutex_init(lock);
  ready = true;
}

// A port that is not learned again in this pass loses its address at the commit.
void BeginMacTableUpdate() { next = {}; }

void LearnCardMac(SwitchPort port, const ReversedMac& mac) { next[IndexOf(port)] = mac; }

void CommitMacTableUpdate() {
  MutexLock guard(lock);
  current = next;
}

}  // namespace zor
