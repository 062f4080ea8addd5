#include "services/snmp/trap_destinations.h"

#include <algorithm>
#include <utility>

#include "kernel/console.h"

namespace zor {

bool SnmpTrapDestinations::Add(const sockaddr& manager, in_addr source,
                               const SnmpCommunity& community) {
  const auto record = std::ranges::find_if(records_, [this](const Destination& candidate) {
    return std::ranges::count(listed_, &candidate) == 0;
  });
  if (record == records_.end()) return false;

  udp_socket(&record->endpoint);
  record->open = true;
  if (udp_bind(&record->endpoint, {source}) != 0) {
    Close(*record);
    return false;
  }
  record->manager = manager;
  record->community = community;
  return listed_.push_back(&*record);
}

bool SnmpTrapDestinations::Remove(in_addr address) {
  const auto found = std::ranges::find(
      listed_, address, [](const Destination* listed) { return listed->manager.address; });
  if (found == listed_.end()) return false;
  Close(**found);
  listed_.erase(found);
  return true;
}

void SnmpTrapDestinations::Clear() {
  CloseEndpoints();
  listed_.clear();
}

void SnmpTrapDestinations::CloseEndpoints() {
  for (Destination* destination : listed_) Close(*destination);
}

void SnmpTrapDestinations::Close(Destination& destination) {
  if (std::exchange(destination.open, false)) udp_close(&destination.endpoint);
}

void SnmpTrapDestinations::Send(snmp_pdu_t& trap) {
  for (Destination* destination : listed_) {
    if (!destination->open) continue;
    trap.community = destination->community;
    const int length = snmp_encode(trap, buffer_);
    if (length < 0) {
      printf("Error generating trap packet %d\n", length);
      continue;
    }
    udp_sendto(&destination->endpoint, std::span(buffer_).first(length), destination->manager,
               kMbufNeverRepeated);
  }
}

}  // namespace zor
