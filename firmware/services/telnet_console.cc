#include "services/telnet_console.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ring_buffer.h"
#include "board/console_device.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/thread.h"
#include "kernel/time.h"
#include "kernel/timer.h"
#include "services/socket_wait.h"
#include "services/tcp_socket.h"

namespace zor {
namespace {

constexpr uint16_t kTelnetPort = 23;
constexpr int kBacklog = 5;
constexpr uint32_t kStackSize = 32768;
constexpr std::chrono::milliseconds kIdleLimit{45'000};
constexpr uint8_t kControlD = 4;

// Enough telnet for character mode with remote echo. The client's answers are not parsed.
constexpr std::string_view kGreeting[] = {
    "\xff\xfd\x03",  // IAC DO SUPPRESS-GO-AHEAD
    "\xff\xfb\x01",  // IAC WILL ECHO
    "\xff\xfb\x03",  // IAC WILL SUPPRESS-GO-AHEAD
    "--------------------------\r\n",
    "Hit Ctrl-D to end session.\r\n",
    "--------------------------\r\n",
};

// Where the console meets the thread. The tap also runs inside the clock tick and in a
// panic, so this is guarded by masking interrupts and not by a mutex.
struct Relay {
  bool serving = false;
  RingBuffer<uint8_t, 256> input;
  // Holds what a thread of higher priority prints before this one gets its turn.
  RingBuffer<uint8_t, 16384> output;
  semaphore output_ready;  // Posted when `output` stops being empty.
  semaphore hang_up;
};

enum class Event { kCaller, kInput, kHangUp, kOutput, kRoom, kListenerFailed };

Relay relay;
kthread_t thread;

void ResetRelay(bool serving) {
  CriticalSection masked;
  relay.serving = serving;
  relay.input.clear();
  relay.output.clear();
  if (serving) relay.input.Push('\r');  // The console answers as if Enter had been pressed.
}

bool HasOutput() {
  CriticalSection masked;
  return !relay.output.empty();
}

// A client that has stopped taking its output would otherwise keep its socket for as long as it
// lives, the connection's end queued behind what it does not read.
void Drop(TcpSocket& client) {
  if (client && (HasOutput() || send_room(client.fd()) != kSendRingSize)) {
    client.Abort();
  } else {
    client.Close();
  }
}

bool serIOdGreeting(const TcpSocket& client) {
  if (!std::ranges::all_of(kGreeting, [&](auto text) { return client.Send(text); })) return false;
  ResetRelay(true);
  return true;
}

// Both return false when the session is over. Output is only sent when the socket has room for
// it, so that a client that stops reading holds up nothing but its own output.
bool RelayInput(const TcpSocket& client, std::span<uint8_t> buffer) {
  const int size = recv(client.fd(), buffer);
  if (size <= 0 || std::ranges::count(buffer.first(size), kControlD) > 0) return false;
  CriticalSection masked;
  for (const uint8_t byte : buffer.first(size)) relay.input.Push(byte);
  return true;
}

bool RelayOutput(const TcpSocket& client, std::span<uint8_t> buffer, bool* sent) {
  const int room = send_room(client.fd());
  if (room < 0) return false;
  buffer = buffer.first(std::min(buffer.size(), static_cast<size_t>(room)));
  {
    CriticalSection masked;
    buffer = buffer.first(std::min(buffer.size(), relay.output.size()));
    for (uint8_t& byte : buffer) byte = *relay.output.Pop();
  }
  *sent = !buffer.empty();
  return buffer.empty() || send(client.fd(), buffer) >= 0;
}

// The idle limit counts from the last input, output or new client.
Event NextEvent(const TcpSocket& listener, const TcpSocket& client, uint64_t idle_deadline) {
  ScopedTimeout idle(std::chrono::milliseconds(tb_msec_until(idle_deadline)));
  SocketWait<Event> wait;
  if (!wait.ForConnection(listener.fd(), Event::kCaller)) return Event::kListenerFailed;
  if (client && !wait.ForData(client.fd(), Event::kInput)) return Event::kHangUp;
  wait.For(&relay.hang_up, Event::kHangUp);
  if (!client || !HasOutput()) {
    wait.For(&relay.output_ready, Event::kOutput);
  } else if (!wait.ForRoom(client.fd(), Event::kRoom)) {
    return Event::kHangUp;
  }
  if (client) wait.For(idle.sema(), Event::kHangUp);
  return wait.First();
}

void SerIOd() {
  TcpSocket listener = TcpSocket::Listen({kAnyAddress, kTelnetPort}, kBacklog);
  TcpSocket client;
  std::array<uint8_t, 1024> buffer;
  uint64_t idle_deadline = 0;
  while (listener) {
    bool goes_on = false;
    bool active = true;
    switch (NextEvent(listener, client, idle_deadline)) {
      case Event::kCaller:
        Drop(client);
        client = listener.CompleteAccept(nullptr);
        goes_on = serIOdGreeting(client);
        break;
      case Event::kInput:
        goes_on = RelayInput(client, buffer);
        break;
      case Event::kOutput:  // The next wait is for room to send it.
        goes_on = true;
        break;
      case Event::kRoom:  // Perhaps too little: a client that takes nothing shows no life.
        active = false;
        goes_on = RelayOutput(client, buffer, &active);
        break;
      case Event::kHangUp:
        break;
      case Event::kListenerFailed:
        listener.Close();
        break;
    }
    if (!goes_on) {
      Drop(client);
      ResetRelay(false);
    }
    if (active) idle_deadline = tb_deadline_msec(kIdleLimit.count());
  }
}

}  // namespace

void serIOdInit(int priority) {
  kthread_spawn<SerIOd>(thread, "SerIOd", priority, kStackSize);
  cn_set_tap(serIOdPutc);
  condev_set_getc_hook(serIOdGetc);
  condev_set_kbhit_hook(serIOdKbhit);
}

void serIOdPutc(uint8_t byte) {
  CriticalSection masked;
  if (!relay.serving) return;
  if (relay.output.empty()) sema_post_without_switch(relay.output_ready);
  relay.output.Push(byte);
}

bool serIOdKbhit() {
  CriticalSection masked;
  return !relay.input.empty();
}

uint8_t serIOdGetc() {
  CriticalSection masked;
  return relay.input.Pop().value_or(0);
}

void serIOdNotify() {
  if (relay.serving) sema_post(relay.hang_up);
}

}  // namespace zor
