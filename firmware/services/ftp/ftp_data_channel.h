// How the FTP server's next data connection comes about: it calls the client (the default,
// and after PORT) or the client calls it (after PASV). Data goes only to and from the host
// that holds the control connection.
#pragma once

#include <string_view>

#include "net/address.h"
#include "services/tcp_socket.h"

namespace zor {

class FtpDataChannel {
 public:
  FtpDataChannel(const TcpSocket& control, const sockaddr& client)
      : control_(control), client_(client.address), active_address_(client) {}

  // The commands, with their replies.
  void Pasv();
  void Port(std::string_view argument);

  // Makes the connection for one transfer, or replies 425 and gives one that is not open.
  TcpSocket ftpOpenData();
  // Replies 150: the transfer on that connection begins.
  void Announce() const;

 private:
  TcpSocket AcceptClient() const;
  TcpSocket CallClient() const;

  const TcpSocket& control_;
  const in_addr client_;
  sockaddr active_address_;
  TcpSocket passive_listener_;
  bool opened_passive_ = false;
};

}  // namespace zor
