/*
 * Gives a test blocking reads and waits on top of a TcpConnection, which does the protocol work
 * and owns the receive buffer. Waiting means running the rack through the connection's peer until
 * a condition holds or the virtual time is up. Reads first wait through Await or Find and then cut
 * their result off the front of the buffer with Take, so bytes left over stay for the next read.
 */
#include "tests/support/tcp_client.h"

#include <algorithm>

#include "tests/support/net_peer.h"
#include "tests/support/tcp_connection.h"

namespace zor::test {

// An unconnected client still has a connection object, so its methods need no null check; lacking
// a peer, its waits end at once.
TcpClient::TcpClient() : connection_(std::make_shared<TcpConnection>()) {}

TcpClient::TcpClient(std::shared_ptr<TcpConnection> connection)
    : connection_(std::move(connection)) {}

TcpClient& TcpClient::operator=(TcpClient&& other) noexcept {
  if (this == &other) return *this;
  // Closes the old connection before it is replaced. The source is left with a null pointer, so it
  // may only be destroyed or assigned to.
  Release();
  connection_ = std::move(other.connection_);
  return *this;
}

TcpClient::~TcpClient() { Release(); }

void TcpClient::Release() {
  if (!connection_) return;
  // The connection may outlive this client, for instance in a pending timer, so the handler goes
  // first: what it captured may be gone by then.
  connection_->OnReceive(nullptr);
  connection_->Close();
}

void TcpClient::Send(std::string_view data) { connection_->Send(data); }

bool TcpClient::Flush(Timeout timeout) {
  if (NetPeer* peer = connection_->peer()) {
    // A reset ends the wait as well, since no acknowledgement will follow it.
    peer->WaitUntil([this] { return unacknowledged() == 0 || was_reset(); }, timeout);
  }
  return unacknowledged() == 0;
}

std::string TcpClient::ReadUntil(std::string_view end, Timeout timeout) {
  const size_t at = Find(end, timeout);
  return at == std::string::npos ? TakeAll() : Take(at + end.size());
}

std::string TcpClient::Read(size_t size, Timeout timeout) {
  Await([&] { return received().size() >= size; }, timeout);
  return Take(size);
}

std::string TcpClient::ReadToEnd(Timeout timeout) {
  WaitForClose(timeout);
  return TakeAll();
}

std::string TcpClient::ReadFor(Timeout duration) {
  // The condition is never met, so the full duration passes even if the other end closes.
  if (NetPeer* peer = connection_->peer()) peer->WaitUntil([] { return false; }, duration);
  return TakeAll();
}

std::string TcpClient::TakeAll() { return Take(received().size()); }

bool TcpClient::WaitFor(std::string_view text, Timeout timeout) {
  const size_t at = Find(text, timeout);
  if (at != std::string::npos) Take(at + text.size());
  return at != std::string::npos;
}

bool TcpClient::WaitForClose(Timeout timeout) {
  // Await itself stops at a close, so nothing else has to be tested.
  Await([] { return false; }, timeout);
  return closed();
}

const std::string& TcpClient::received() const { return connection_->received(); }
void TcpClient::OnReceive(std::function<void()> handler) {
  connection_->OnReceive(std::move(handler));
}
void TcpClient::Stall(size_t room) { connection_->Stall(room); }
void TcpClient::Resume() { connection_->Resume(); }
void TcpClient::Close() { connection_->Close(); }
void TcpClient::Abort() { connection_->Abort(); }
bool TcpClient::connected() const { return connection_->established() && !closed(); }
bool TcpClient::closed() const { return connection_->remote_closed() || was_reset(); }
bool TcpClient::was_reset() const { return connection_->reset(); }
size_t TcpClient::unacknowledged() const { return connection_->unacknowledged(); }
uint16_t TcpClient::local_port() const { return connection_->local_port(); }
Ipv4 TcpClient::remote_address() const { return connection_->remote(); }
uint16_t TcpClient::remote_port() const { return connection_->remote_port(); }

void TcpClient::Await(const std::function<bool()>& done, Timeout timeout) {
  if (NetPeer* peer = connection_->peer()) {
    peer->WaitUntil([&] { return done() || closed(); }, timeout);
  }
}

size_t TcpClient::Find(std::string_view text, Timeout timeout) {
  size_t searched = 0;  // The test runs after every step: look at each byte once.
  size_t at = std::string::npos;
  const auto found = [&] {
    if (at != std::string::npos || searched == received().size()) return at != std::string::npos;
    // Steps back by the length of `text` to catch one split between two arrivals: with 10 bytes
    // searched and 3 wanted, it starts at 7.
    at = received().find(text, searched - std::min(searched, text.size()));
    searched = received().size();
    return at != std::string::npos;
  };
  // Tested once up front, so text already in the buffer is found without running the rack.
  if (!found()) Await(found, timeout);
  return at;
}

std::string TcpClient::Take(size_t size) {
  std::string& buffer = connection_->received();
  // substr clamps, so a size beyond the buffer takes all there is.
  std::string taken = buffer.substr(0, size);
  buffer.erase(0, size);
  return taken;
}

}  // namespace zor::test
