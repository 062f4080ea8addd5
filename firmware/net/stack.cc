#include "net/stack.h"

#include "kernel/console.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "net/debug.h"
#include "net/ether/arp.h"
#include "net/ether/framing.h"
#include "net/hooks.h"
#include "net/ifmgr.h"
#include "net/ip/igmp.h"
#include "net/ip/reassembly.h"
#include "net/ip/route_manager.h"
#include "net/locks.h"
#include "net/socket/socket_record.h"
#include "net/tcp/tcp.h"
#include "net/udp.h"
#include "net/units.h"

namespace zor {
namespace {

constexpr uint32_t kSlowTimerHertz = 2;
constexpr uint32_t kFastTimerHertz = 10;

kthread_t net_thread;
semaphore net_kick_sema;
net_timer_callback* timer_callbacks;

void RunSlowTimers() {
  for (const net_timer_callback* callback = timer_callbacks; callback != nullptr;
       callback = callback->next) {
    callback->function(callback->argument);
  }
  Ifmgr::Instance().Slowtimo();
  arp_timer();
  ip_reass_timer();
  tcp_slowtimo();
  dhcp_timer_hook();
}

void Restart(timeout_t& timer, uint32_t hertz) {
  timeout_complete(timer);
  timeout_after_hz(timer, hertz);
}

[[noreturn]] void netproc() {
  enum Event { kInput, kSlowTick, kFastTick };  // the first that is ready wins
  timeout_t slow_timer;
  timeout_t fast_timer;
  timeout_after_hz(slow_timer, kSlowTimerHertz);
  timeout_after_hz(fast_timer, kFastTimerHertz);
  net_debug_printf("networking started\n");

  for (;;) {
    const int event =
        procure_many({&net_kick_sema, timeout_sema(slow_timer), timeout_sema(fast_timer)}, nullptr,
                     "p1:netproc");
    if (event == kInput) {
      NetLockGuard lock;
      Ifmgr::Instance().Poll_input();
    } else if (event == kSlowTick) {
      Restart(slow_timer, kSlowTimerHertz);
      RunSlowTimers();
    } else {
      Restart(fast_timer, kFastTimerHertz);
      tcp_fasttimo();
      igmp_timer();
    }
  }
}

}  // namespace

int net_init(int max_interfaces, int buffer_count, uint32_t low, uint32_t high) {
  net_debug_printf("net_init\n");
  net_locks_init();
  const int level = net_lock();
  ArpLockGuard arp;
  printf("networking starting\n");
  m_init(buffer_count, low, high);
  ether_register_defaults();
  Ifmgr::Instance().Init(max_interfaces);
  return level;
}

void net_start(int priority, int level) {
  socket_pool_init();
  udp_init();
  tcp_init();
  net_unlock(level);
  Ifmgr::Instance().In_init();
  Routemgr::Instance().Init_routes(get_gateway());
  kthread_spawn<netproc>(net_thread, "net", priority);
}

void net_kick() { sema_post(net_kick_sema); }

void net_add_timer_callback(net_timer_callback* callback) {
  NetLockGuard lock;
  callback->next = nullptr;
  net_timer_callback** link = &timer_callbacks;
  while (*link != nullptr) link = &(*link)->next;
  *link = callback;
}

}  // namespace zor
