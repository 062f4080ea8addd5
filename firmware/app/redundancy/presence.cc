/*
 * Runs a broadcast service for a derived class on two threads: the poll thread calls Poll, from
 * which Announce can be used, and the server thread passes matching calls to OnAnnouncement. Both
 * hooks therefore run concurrently, and state that they share needs its own protection.
 */
#include "app/redundancy/presence.h"

#include <chrono>

#include "kernel/timer.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr uint32_t kAnnounceProcedure = 84;
constexpr std::chrono::seconds kPollPeriod{1};
constexpr int kServerPriority = 17;
constexpr int kPollPriority = 18;
constexpr size_t kStackSize = 0x8000;

}  // namespace

void PresenceService::Start(int unit, uint16_t port, const char* server_name,
                            const char* poll_name) {
  // The address must be in place before the poll thread starts, because its first Poll comes at
  // once, without waiting a period.
  client_.broadcast = GetInterfaceBroadcast(unit);
  client_.Open(port);
  Init(server_name, GetInterfaceIp(unit), port, kServerPriority, kStackSize);
  kthread_spawn<&PresenceService::PollThread>(poll_thread_, poll_name, kPollPriority, this,
                                              kStackSize);
}

void PresenceService::Announce(RpcCall call) { client_.Call(0, 0, kAnnounceProcedure, call); }

bool PresenceService::Dispatch(uint32_t, uint32_t procedure, RpcReader& arguments,
                               const sockaddr& sender) {
  if (procedure == kAnnounceProcedure) OnAnnouncement(arguments, sender.address);
  return procedure == kAnnounceProcedure;
}

void PresenceService::PollThread() {
  for (;;) {
    Poll();
    kthread_sleep_for(kPollPeriod);
  }
}

}  // namespace zor
