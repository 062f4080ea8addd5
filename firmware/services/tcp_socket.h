// An owned TCP socket descriptor, which cannot be leaked or closed twice.
#pragma once

#include <string_view>
#include <utility>

#include "net/socket.h"

namespace zor {

class TcpSocket {
 public:
  constexpr TcpSocket() = default;
  // Takes over what `socket` or `accept` returned; -1 gives one that is not open.
  explicit TcpSocket(int fd) : fd_(fd) {}
  TcpSocket(TcpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  ~TcpSocket() { Close(); }

  // Each gives a socket that is not open if any step fails.
  static TcpSocket Listen(const sockaddr& local, int backlog);
  static TcpSocket Connect(const sockaddr& peer);
  // The connection that ended a wait on this listener.
  TcpSocket CompleteAccept(sockaddr* peer) const;

  // Waits until all of `text` is queued.
  bool Send(std::string_view text) const;
  sockaddr LocalAddress() const;
  void Close();
  // Closes and resets the connection, dropping what the peer has not taken.
  void Abort();

  explicit operator bool() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace zor
