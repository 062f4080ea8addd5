#include "services/telnet_console.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ring_buffer.h"
#include "board/console_device.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "services/socket_wait.h"
#include "services/tcp_socket.h"

namespace zor {
namespace {

constexpr uint16_t kTelnetPort = 23;
constexpr int kBacklog = 5;
constexpr uint32_t kStackSize = 32768;
constexpr std::chrono::seconds kIdleLimit{45};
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

enum class Event { kCaller, kInput, kHangUp, kOutput, kListenerFailed };

Relay relay;
kthread_t thread;

void ResetRelay(bool serving) {
  CriticalSection masked;
  relay.serving = serving;
  relay.input.clear();
  relay.output.clear();
  if (serving) relay.input.Push('\r');  // The console answers as if Enter had been pressed.
}

bool serIOdGreeting(const TcpSocket& client) {
  if (!std::ranges::all_of(kGreeting, [&](auto text) { return client.Send(text); })) return false;
  ResetRelay(true);
  return true;
}

// Both return false when the session is over.
bool RelayInput(const TcpSocket& client, std::span<uint8_t> buffer) {
  const int size = recv(client.fd(), buffer);
  if (size <= 0 || std::ranges::count(buffer.first(size), kControlD) > 0) return false;
  CriticalSection masked;
  for (const uint8_t byte : buffer.first(size)) relay.input.Push(byte);
  return true;
}

bool RelayOutput(const TcpSocket& client, std::span<uint8_t> buffer) {
  {
    CriticalSection masked;
    buffer = buffer.first(std::min(buffer.size(), relay.output.size()));
    for (uint8_t& byte : buffer) byte = *relay.output.Pop();
    if (!relay.output.empty()) sema_post_without_switch(relay.output_ready);
  }
  return buffer.empty() || send(client.fd(), buffer) >= 0;
}

Event NextEvent(const TcpSocket& listener, const TcpSocket& client) {
  ScopedTimeout idle(kIdleLimit);
  SocketWait<Event> wait;
  if (!wait.ForConnection(listener.fd(), Event::kCaller)) return Event::kListenerFailed;
  if (client && !wait.ForData(client.fd(), Event::kInput)) return Event::kHangUp;
  wait.For(&relay.hang_up, Event::kHangUp);
  wait.For(&relay.output_ready, Event::kOutput);
  if (client) wait.For(idle.sema(), Event::kHangUp);
  return wait.First();
}

void SerIOd() {
  TcpSocket listener = TcpSocket::Listen({kAnyAddress, kTelnetPort}, kBacklog);
  TcpSocket client;
  std::array<uint8_t, 1024> buffer;
  while (listener) {
    bool goes_on = false;
    switch (NextEvent(listener, client)) {
      case Event::kCaller:
        client.Close();
        client = listener.CompleteAccept(nullptr);
        goes_on = serIOdGreeting(client);
        break;
      case Event::kInput:
        goes_on = RelayInput(client, buffer);
        break;
      case Event::kOutput:
        goes_on = RelayOutput(client, buffer);
        break;
      case Event::kHangUp:
        break;
      case Event::kListenerFailed:
        listener.Close();
        break;
    }
    if (!goes_on) {
      ResetRelay(false);
      client.Close();
    }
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
