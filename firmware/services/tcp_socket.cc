#include "services/tcp_socket.h"

#include "base/bytes.h"

namespace zor {

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  const int fd = std::exchange(other.fd_, -1);
  Close();
  fd_ = fd;
  return *this;
}

TcpSocket TcpSocket::Listen(const sockaddr& local, int backlog) {
  TcpSocket listener(socket());
  if (bind(listener.fd_, local) < 0 || listen(listener.fd_, backlog) < 0) listener.Close();
  return listener;
}

TcpSocket TcpSocket::Connect(const sockaddr& peer) {
  TcpSocket connection(socket());
  if (connect(connection.fd_, peer) < 0) connection.Close();
  return connection;
}

TcpSocket TcpSocket::CompleteAccept(sockaddr* peer) const {
  NetError error;
  return TcpSocket(accept_complete(fd_, peer, &error));
}

bool TcpSocket::Send(std::string_view text) const { return send(fd_, AsBytes(text)) >= 0; }

sockaddr TcpSocket::LocalAddress() const {
  sockaddr local;
  getsockname(fd_, &local);
  return local;
}

void TcpSocket::Abort() {
  if (fd_ >= 0) setsockopt(fd_, SocketOption::kLinger, Linger{.on = true, .seconds = 0});
  Close();
}

void TcpSocket::Close() {
  if (fd_ >= 0) socket_close(std::exchange(fd_, -1));
}

}  // namespace zor
