// One client's stay on the FTP server: its login, its directory, and the commands.
// ftp_session.cc has those that concern the session, ftp_files.cc those that touch files.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/fixed_string.h"
#include "services/ftp/ftp_account.h"
#include "services/ftp/ftp_data_channel.h"
#include "services/tcp_socket.h"

namespace zor {

// There may be only one at a time: sessions share a file handle and a transfer buffer.
class FtpSession {
 public:
  FtpSession(const TcpSocket& control, const sockaddr& client);

  void Greet();
  // Carries out one command line, without its ending, and replies.
  void Execute(std::string_view line);
  // The client is to be disconnected.
  bool ended() const { return ended_; }

 private:
  static constexpr size_t kMaxDirectory = 127;

  using Argument = std::string_view;
  // Room for the directory and any argument.
  using Path = FixedString<kMaxDirectory + 1024>;
  struct Command;

  // Why a transfer failed, as the client is told. Negative values are the file API's.
  enum Outcome : int { kComplete = 0, kFileFailed = 2, kConnectionFailed = 3, kClientSilent = 4 };

  static const Command* FindCommand(std::string_view word);

  void User(Argument name);
  void Pass(Argument password);
  void Quit(Argument);
  void Help(Argument topic);
  void Mode(Argument letter);
  void Stru(Argument letter);
  void Type(Argument letter);
  void Pasv(Argument) { data_.Pasv(); }
  void Port(Argument address) { data_.Port(address); }
  void Site(Argument line);
  void ftpSiteReboot();
  void ftpSiteReconfigure();
  void AcceptLetter(const char* setting, std::string_view allowed, Argument letter);
  void ReplySyntaxError();

  void EnterFirstMedium();
  void Pwd(Argument);
  void Cwd(Argument path);
  void Cdup(Argument);
  void Mkd(Argument name);
  void Rmd(Argument name);
  void Dele(Argument name);
  void ftpSize(Argument name);
  void Mdtm(Argument line);
  void List(Argument) { ftpList(true); }
  void Nlst(Argument) { ftpList(false); }
  void Retr(Argument name);
  void Stor(Argument name);

  void ftpList(bool long_form);
  Outcome SendListing(const TcpSocket& data, bool long_form);
  static Outcome SendFile(const TcpSocket& data);
  static Outcome ReceiveFile(const TcpSocket& data);
  void ShowTime(const Path& path);
  void SetTime(std::string_view stamp, const Path& path);
  Path PathOf(std::string_view name) const;
  // These reply if they return false.
  bool CheckNewName(std::string_view name, const char* kind);
  bool CheckResult(int file_api_result);
  void ReplyOutcome(int outcome);
  void ReplyNotFound(const Path& path);
  void ReplyPathTooLong();

  const TcpSocket& control_;
  FtpDataChannel data_;
  FixedString<kMaxFtpUserLength + 1> user_;  // One more, so that a longer name matches nothing.
  FixedString<kMaxDirectory> directory_;     // Always ends in "/".
  bool logged_in_ = false;
  bool ended_ = false;
};

}  // namespace zor
