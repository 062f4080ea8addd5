// A test's end of a TCP connection, made by NetPeer (net_peer.h). It reads all that
// arrives into a buffer without limit, unless it is stalled, and closes when destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/packets.h"

namespace zor::test {

// In virtual time.
using Timeout = std::chrono::nanoseconds;
inline constexpr Timeout kDefaultTimeout = std::chrono::seconds(5);

class TcpConnection;

class TcpClient {
 public:
  // One that is closed and was never connected.
  TcpClient();
  explicit TcpClient(std::shared_ptr<TcpConnection> connection);
  TcpClient(TcpClient&& other) noexcept = default;
  TcpClient& operator=(TcpClient&& other) noexcept;
  ~TcpClient();

  // Queues any amount and returns at once; it leaves as the rack runs.
  void Send(std::string_view data);
  // Waits until the other end has acknowledged all that was sent.
  bool Flush(Timeout timeout = kDefaultTimeout);

  // The reads wait until they are satisfied, the other end closes or `timeout` passes, and
  // take what they return. One that falls short returns all there is, so that a failed
  // comparison shows it.
  std::string ReadUntil(std::string_view end, Timeout timeout = kDefaultTimeout);  // With `end`.
  std::string Read(size_t size, Timeout timeout = kDefaultTimeout);
  std::string ReadToEnd(Timeout timeout = kDefaultTimeout);
  // All that has arrived after `duration` more.
  std::string ReadFor(Timeout duration);
  // All that has arrived, without waiting.
  std::string TakeAll();
  // Reads up to and including `text`; if it does not come, takes nothing and is false.
  bool WaitFor(std::string_view text, Timeout timeout = kDefaultTimeout);
  bool WaitForClose(Timeout timeout = kDefaultTimeout);
  // What has arrived and not been taken.
  const std::string& received() const;
  // Calls `handler` from the event loop when data or the other end's close arrives.
  void OnReceive(std::function<void()> handler);

  // Stops reading, like a hung program: 64 KB more are acknowledged (or `room` bytes),
  // then the window stays shut until Resume.
  void Stall(size_t room = 65535);
  void Resume();

  // Ends the sending direction after what is queued; reading goes on.
  void Close();
  // Resets the connection.
  void Abort();

  // Established, and not closed or reset by the other end.
  bool connected() const;
  // The other end has closed, reset or refused the connection.
  bool closed() const;
  bool was_reset() const;
  // Bytes queued or sent that the other end has not acknowledged.
  size_t unacknowledged() const;
  uint16_t local_port() const;
  Ipv4 remote_address() const;
  uint16_t remote_port() const;

 private:
  // Runs the rack until `done`, the other end's close or `timeout`.
  void Await(const std::function<bool()>& done, Timeout timeout);
  size_t Find(std::string_view text, Timeout timeout);
  std::string Take(size_t size);
  void Release();

  std::shared_ptr<TcpConnection> connection_;
};

}  // namespace zor::test
