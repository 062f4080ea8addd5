// "SNMP Setup": trap destinations and communities.
#include <algorithm>

#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "app/mib/snmp_settings.h"
#include "base/byte_order.h"
#include "kernel/console.h"
#include "router/entry_points.h"
#include "router/model/zor_router.h"

namespace zor {
namespace {

constexpr std::string_view kRule = "----------------------------------";

// The working copies that the actions edit. Reload fills all four from storage, and each submenu
// stores its own part: the destinations on one side, the three communities on the other.
TrapDestinations destinations;
StoredCommunity read_only;
StoredCommunity read_write;
StoredCommunity traps;

// Drops every edit that was not saved.
void Reload() {
  destinations = LoadTrapDestinations();
  read_only = snmpLoadRoCommunity();
  read_write = snmpLoadRwCommunity();
  traps = snmpLoadTrapCommunity();
}

// ---- Trap Setup ----

void ShowDestinations() {
  puts(kRule);
  if (destinations.empty()) puts("No Trap Destinations Assigned");
  int position = 0;
  for (const in_addr address : destinations) {
    // Counts from 1, and RemoveDestination takes these same numbers.
    printf("Trap Destination %d: %s\n", ++position, inet_ntoa(address).c_str());
  }
  puts(kRule);
  putchar('\n');
}

void AddDestination() {
  // Checked before the question, so nobody types an address that has no room. A full list has as
  // many entries as are allowed, which is why its size can be printed as the maximum.
  if (destinations.full()) {
    printf("ERR - maximum %d trap destinations allowed\n", static_cast<int>(destinations.size()));
    return;
  }
  const Answer answer = Ask("Enter new trap destination IP address > ", kAddressLength);
  in_addr address;
  // The record keeps 0.0.0.0 for an empty slot.
  if (!inet_aton_strict(answer.whole(), &address) || address.IsAny()) {
    puts("invalid ip address");
  } else if (std::ranges::count(destinations, address) == 0) {
    // An address that is already in the list is dropped without a message.
    destinations.push_back(address);
  }
}

void RemoveDestination() {
  if (destinations.empty()) {
    puts("no trap destinations specified");
    return;
  }
  const int count = static_cast<int>(destinations.size());
  // The answer is one character long, so positions up to 9 can be entered. A list with room for
  // more would need a longer answer.
  const Answer answer = Ask(Format<40>("Enter the Trap Position 1 - %d > ", count), 1);
  if (const auto position = NumberIn(answer, 1, count, "unassigned trap position")) {
    // Position 1 is element 0.
    destinations.erase(&destinations[*position - 1]);
  }
}

// The running agent gets the list only after it has been stored. When storing fails, the result is
// -1 and the agent goes on with its earlier destinations.
int SaveDestinations() {
  puts("Saving SNMP information ... please wait");
  if (FinishSave(SaveTrapDestinations(destinations), "Saving complete") < 0) return -1;
  ApplyTrapDestinations(destinations);
  return 0;
}

// Sends the list as edited, whether or not it has been saved. All control numbers, from the
// highest down to 0, go to every card position before the first address does. With an empty list
// the controls are still sent and no address follows.
void CopyDestinationsToCards() {
  if (pRouter == nullptr) return;
  for (int control = destinations.capacity() - 1; control >= 0; --control) {
    for (int card = 0; card < kCardPositions; ++card) pRouter->SetCardTrapControl(card, control);
  }
  for (const in_addr destination : destinations) {
    CardIpAddress address;
    StoreBe32(address.data(), destination.s_addr);
    for (int card = 0; card < kCardPositions; ++card) pRouter->SetCardTrapAddress(card, address);
  }
}

constexpr MenuNode kTrapEntries[] = {
    Action("Set Trap IP Address", AddDestination),
    Action("Remove Trap IP Address", RemoveDestination),
    Action("Copy trap address to cards", CopyDestinationsToCards),
};

// ---- Community Setup ----

StoredCommunity Masked(StoredCommunity community) {
  // The community is a copy, so the stars never reach the one being edited. The text keeps its
  // length.
  std::ranges::fill(community.characters(), '*');
  return community;
}

void ShowCommunities() {
  puts(kRule);
  printf(" Read-only community: %s\n", Masked(read_only).c_str());
  printf("Read-write community: %s\n", Masked(read_write).c_str());
  printf("      Trap community: %s\n", Masked(traps).c_str());
  puts(kRule);
}

// An empty community is a valid one.
void EnterCommunity(const char* kind, StoredCommunity& community) {
  const auto prompt = Format<48>("Enter the %s community name > ", kind);
  const Answer answer = Ask(prompt, community.capacity(), Echo::kSecret);
  // A name that is too long is refused whole and the earlier one stays. Only the cut is tested,
  // because usable() would turn down an empty answer too.
  if (answer.cut) {
    puts("invalid");
  } else {
    community = answer.text.view();
  }
}

// The trap community is stored only if the first two were. The running agent is not touched:
// StartSnmp reads these values at the next start.
int SaveCommunities() {
  const bool saved = SaveSnmpCommunities(read_only, read_write) && SaveSnmpTrapCommunity(traps);
  return FinishSave(saved, kSavedForNextStart);
}

constexpr MenuNode kCommunityEntries[] = {
    Action("Set read-only community", [] { EnterCommunity("read-only", read_only); }),
    Action("Set read-write community", [] { EnterCommunity("read-write", read_write); }),
    Action("Set trap community", [] { EnterCommunity("trap", traps); }),
};

constexpr MenuNode kEntries[] = {
    Submenu("Trap Setup", kTrapEntries, ShowDestinations, SaveDestinations),
    Submenu("Community Setup", kCommunityEntries, ShowCommunities, SaveCommunities),
};

}  // namespace

constexpr MenuNode kSnmpMenu = Submenu("SNMP Setup", kEntries, Reload);

}  // namespace zor
