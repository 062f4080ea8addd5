// A client of a controller's FTP server, in virtual time.
//
//   FtpUser ftp(rig, peer);
//   EXPECT_EQ(ftp.Store("FrameConfig.zeld", text), "226 Transfer complete.");
//   ftp.Command("SITE reconfigure");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/net_peer.h"

namespace zor::test {

// Replies are given without their last line end, and are empty if none came.
class FtpUser {
 public:
  // Connects once the server listens, and reads the greeting.
  explicit FtpUser(NetPeer& peer, Ipv4 server = kTopAddress);
  // The same, and logs in with the rack's factory account.
  FtpUser(Rig& rig, NetPeer& peer, Ipv4 server = kTopAddress);

  std::string LogIn(const std::string& user, const std::string& password);
  std::string Command(const std::string& line);
  std::string Reply(Timeout timeout = std::chrono::seconds(60));

  // Sends PASV and returns the port it names, or 0.
  uint16_t PassivePort();
  // Sends PASV and connects to that port.
  TcpClient OpenPassive();

  // Whole passive transfers. Store returns the last reply; the others, nothing unless that
  // reply is a success.
  std::string Store(const std::string& name, std::string_view contents);
  std::optional<std::string> Fetch(const std::string& name) { return Download("RETR " + name); }
  std::optional<std::string> Download(const std::string& command);

  const std::string& last_reply() const { return last_reply_; }
  TcpClient& control() { return control_; }

 private:
  NetPeer& peer_;
  TcpClient control_;
  std::string last_reply_;
};

}  // namespace zor::test
