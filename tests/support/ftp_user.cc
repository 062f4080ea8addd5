/*
 * Speaks FTP over a control connection, with a new passive data connection for each transfer.
 * Command sends a line and hands over to Reply, which gathers the whole answer and keeps it in
 * last_reply_, where callers can look after a failure.
 */
#include "tests/support/ftp_user.h"

#include <cstdio>

#include "sim/board/factory_ftp.h"

namespace zor::test {
namespace {

constexpr auto kTransferLimit = 120s;

}  // namespace

FtpUser::FtpUser(NetPeer& peer, Ipv4 server)
    : peer_(peer), control_(peer.ConnectWhenListening(server, 21)) {
  Reply();
}

FtpUser::FtpUser(Rig& rig, NetPeer& peer, Ipv4 server) : FtpUser(peer, server) {
  const sim::FtpCredentials account = sim::FactoryFtpCredentials(rig.rack().state());
  LogIn(account.user, account.password);
}

std::string FtpUser::LogIn(const std::string& user, const std::string& password) {
  Command("USER " + user);
  return Command("PASS " + password);
}

std::string FtpUser::Command(const std::string& line) {
  control_.Send(line + "\r\n");
  return Reply();
}

// A reply may span lines: "230-Welcome" goes on, and "230 Done" ends it, because its fourth
// character is a space. If a line stays incomplete at the timeout, what has come so far is
// returned.
std::string FtpUser::Reply(Timeout timeout) {
  last_reply_.clear();
  while (true) {
    const std::string line = control_.ReadUntil("\r\n", timeout);
    last_reply_ += line;
    if (!line.ends_with("\r\n")) return last_reply_;
    if (line.size() > 4 && line[0] != ' ' && line[3] == ' ') break;
  }
  return last_reply_.erase(last_reply_.size() - 2);
}

uint16_t FtpUser::PassivePort() {
  uint8_t high = 0;
  uint8_t low = 0;
  // The last two numbers are the port's bytes: (10,0,0,1,4,1) gives 4 * 256 + 1 = 1025. A refusal
  // matches nothing and leaves both at zero.
  std::sscanf(Command("PASV").c_str(), "227 %*[^(](%*u,%*u,%*u,%*u,%hhu,%hhu)", &high, &low);
  return static_cast<uint16_t>(high << 8 | low);
}

TcpClient FtpUser::OpenPassive() { return peer_.Connect(control_.remote_address(), PassivePort()); }

std::string FtpUser::Store(const std::string& name, std::string_view contents) {
  TcpClient data = OpenPassive();
  if (!Command("STOR " + name).starts_with("150")) return last_reply_;
  data.Send(contents);
  // Closing the data connection marks the end of the file, so it has to come before the wait for
  // the final reply.
  data.Close();
  return Reply(kTransferLimit);
}

std::optional<std::string> FtpUser::Download(const std::string& command) {
  TcpClient data = OpenPassive();
  if (!Command(command).starts_with("150")) return std::nullopt;
  std::string contents = data.ReadToEnd(kTransferLimit);
  if (!Reply().starts_with("226")) return std::nullopt;
  return contents;
}

}  // namespace zor::test
