/*
 * Sets up the data connection for each transfer of the server. PASV opens a listener and PORT
 * stores an address; ftpOpenData then accepts or calls accordingly. The listener serves one
 * transfer, after which the stored address applies again.
 */
#include "services/ftp/ftp_data_channel.h"

#include <array>

#include "base/byte_writer.h"
#include "kernel/timer.h"
#include "services/ftp/ftp_line.h"
#include "services/ftp/ftp_reply.h"
#include "services/socket_wait.h"

namespace zor {
namespace {

constexpr uint16_t kFtpDataPort = 20;
constexpr std::chrono::seconds kPassiveLimit{30};

}  // namespace

void FtpDataChannel::Pasv() {
  passive_listener_.Close();
  // Port 0 lets the stack choose. The reply gives the port as two bytes: 5001 becomes 19,137.
  passive_listener_ = TcpSocket::Listen({control_.LocalAddress().address, 0}, 1);
  if (!passive_listener_) return ftpReply(control_, 425, "Can't open passive connection.");

  const sockaddr local = passive_listener_.LocalAddress();
  std::array<uint8_t, 6> n;
  ByteWriter writer(n);
  writer.Be32(local.address.s_addr);
  writer.Be16(local.port);
  ftpReply(control_, 227, "Entering passive move (%u,%u,%u,%u,%u,%u).", n[0], n[1], n[2], n[3],
           n[4], n[5]);
}

void FtpDataChannel::Port(std::string_view argument) {
  const std::optional<sockaddr> address = ParseFtpAddress(argument);
  // A refused address leaves the earlier choice, a listener included, as it was.
  if (!address || address->address != client_) {
    return ftpReply(control_, 501, "Syntax error in parameters or arguments.");
  }
  active_address_ = *address;
  passive_listener_.Close();
  ftpReply(control_, 200, "PORT command successful.");
}

TcpSocket FtpDataChannel::ftpOpenData() {
  // Kept for the wording of the replies, because the listener is closed before Announce runs.
  opened_passive_ = static_cast<bool>(passive_listener_);
  TcpSocket data = opened_passive_ ? AcceptClient() : CallClient();
  passive_listener_.Close();
  if (!data) {
    ftpReply(control_, 425, "Can't open %sdata connection.", opened_passive_ ? "passive " : "");
  }
  return data;
}

void FtpDataChannel::Announce() const {
  ftpReply(control_, 150, "Opening %sdata connection.", opened_passive_ ? "passive " : "");
}

TcpSocket FtpDataChannel::AcceptClient() const {
  enum class Event { kTimeout, kCaller };
  // Set outside the loop, so that callers from other hosts cannot prolong the 30 seconds.
  ScopedTimeout limit(kPassiveLimit);
  while (true) {
    SocketWait<Event> wait;
    wait.For(limit.sema(), Event::kTimeout);
    if (!wait.ForConnection(passive_listener_.fd(), Event::kCaller)) return {};
    if (wait.First() == Event::kTimeout) return {};
    sockaddr caller;
    TcpSocket data = passive_listener_.CompleteAccept(&caller);
    // A failed accept is returned as it is; a connection from another host is dropped and the wait
    // goes on.
    if (!data || caller.address == client_) return data;
  }
}

TcpSocket FtpDataChannel::CallClient() const {
  TcpSocket data(socket());
  // Successive transfers bind the same local port, which an earlier connection may still occupy.
  if (setsockopt(data.fd(), SocketOption::kReuseAddress, 1) < 0 ||
      bind(data.fd(), {kAnyAddress, kFtpDataPort}) < 0 || connect(data.fd(), active_address_) < 0) {
    data.Close();
  }
  return data;
}

}  // namespace zor
