#include "services/ftp/ftp_session.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "board/watchdog.h"
#include "kernel/timer.h"
#include "services/ftp/ftp_reply.h"
#include "services/ftp/ftp_server.h"

namespace zor {
namespace {

constexpr std::string_view kGreeting =
    "220-Dravik FTP Server.\r\n"
    "   ZOR frame controller\r\n"
    "220 Type QUOTE HELP for information.\r\n";

constexpr std::string_view kHelp =
    "214-The following commands are recognized:\r\n"
    "   ABOR  ALLO  DELE  HELP  LIST  MODE  NLST  NOOP  PASS  PASV\r\n"
    "   PORT  QUIT  RETR  SITE  STOR  STRU  SYST  TYPE  USER\r\n"
    "   Only MODE I (image, binary) is supported.\r\n"
    "214 Type QUOTE HELP SITE for additional information.\r\n";

constexpr std::string_view kSiteHelp =
    "214-Recognized SITE commands:\r\n"
    "   REBOOT - performs a soft reboot of the frame controller\r\n"
    "214 Type QUOTE HELP for additional information.\r\n";

constexpr const char* kNotImplemented = "Command not implemented.";
constexpr const char* kOkay = "Command okay.";

// Lets the reply leave before the board resets.
constexpr std::chrono::milliseconds kRebootDelay{250};
// Checking a password is slow by design. Without a pause, a stream of guesses would take the
// processor from every thread below this one, the main loop among them.
constexpr std::chrono::milliseconds kFailedLoginPause{500};

bool NeedsLogin(std::string_view word) {
  return word != "USER" && word != "PASS" && word != "QUIT" && word != "HELP";
}

}  // namespace

// A command has a handler, or else always the same reply.
struct FtpSession::Command {
  std::string_view word;
  void (FtpSession::*handler)(Argument);
  int code = 0;
  const char* text = nullptr;
};

const FtpSession::Command* FtpSession::FindCommand(std::string_view word) {
  static constexpr Command kCommands[] = {
      {"ABOR", nullptr, 502, kNotImplemented},
      {"ACCT", nullptr, 202, "Command not implemented, superfluous at this site."},
      {"ALLO", nullptr, 200, "File space allocated."},  // No medium needs to know in advance.
      {"CDUP", &FtpSession::Cdup},
      {"CWD", &FtpSession::Cwd},
      {"DELE", &FtpSession::Dele},
      {"HELP", &FtpSession::Help},
      {"LIST", &FtpSession::List},
      {"MKD", &FtpSession::Mkd},
      {"MODE", &FtpSession::Mode},
      {"MDTM", &FtpSession::Mdtm},
      {"NLST", &FtpSession::Nlst},
      {"NOOP", nullptr, 200, kOkay},
      {"PASS", &FtpSession::Pass},
      {"PASV", &FtpSession::Pasv},
      {"PORT", &FtpSession::Port},
      {"PWD", &FtpSession::Pwd},
      {"QUIT", &FtpSession::Quit},
      {"RETR", &FtpSession::Retr},
      {"RMD", &FtpSession::Rmd},
      {"RNFR", nullptr, 550, "Requested action not taken."},
      {"RNTO", nullptr, 503, "Bad sequence of commands."},
      {"SITE", &FtpSession::Site},
      {"SIZE", &FtpSession::ftpSize},
      {"STAT", nullptr, 211, "System status okay."},
      {"STOR", &FtpSession::Stor},
      {"STRU", &FtpSession::Stru},
      {"SYST", nullptr, 215, "UNIX Type: L8"},
      {"TYPE", &FtpSession::Type},
      {"USER", &FtpSession::User},
  };
  const auto found = std::ranges::find_if(
      kCommands, [word](const Command& command) { return EqualsIgnoringCase(word, command.word); });
  return found != std::end(kCommands) ? found : nullptr;
}

FtpSession::FtpSession(const TcpSocket& control, const sockaddr& client)
    : control_(control), data_(control, client) {}

void FtpSession::Greet() {
  control_.Send(kGreeting);
  EnterFirstMedium();
}

void FtpSession::Execute(std::string_view line) {
  line = BoundedText(line);
  const Command* const command = FindCommand(TakeUntil(line, ' '));
  if (command == nullptr) {
    ftpReply(control_, 502, kNotImplemented);
  } else if (!logged_in_ && NeedsLogin(command->word)) {
    ftpReply(control_, 530, "Please log in with USER and PASS.");
  } else if (command->handler != nullptr) {
    (this->*command->handler)(line);
  } else {
    ftpReply(control_, command->code, "%s", command->text);
  }
}

void FtpSession::User(Argument name) {
  user_ = name;
  logged_in_ = false;
  ftpReply(control_, 331, "User name okay, need password.");
}

void FtpSession::Pass(Argument password) {
  logged_in_ = CheckFtpLogin(user_, password);
  if (logged_in_) return ftpReply(control_, 230, "User logged in, proceed.");
  ftpReply(control_, 530, "Login incorrect.");
  kthread_sleep_for(kFailedLoginPause);
}

void FtpSession::Quit(Argument) {
  ftpReply(control_, 221, "Goodbye.");
  ended_ = true;
}

void FtpSession::Help(Argument topic) {
  control_.Send(StartsWithIgnoringCase(topic, "SITE") ? kSiteHelp : kHelp);
}

// None of these changes anything: bytes always travel as they are.
void FtpSession::Mode(Argument letter) { AcceptLetter("Mode", "S", letter); }
void FtpSession::Stru(Argument letter) { AcceptLetter("STRU", "F", letter); }
void FtpSession::Type(Argument letter) { AcceptLetter("TYPE", "AI", letter); }

void FtpSession::AcceptLetter(const char* setting, std::string_view allowed, Argument letter) {
  if (!letter.empty() && allowed.find(letter[0]) != allowed.npos) {
    ftpReply(control_, 200, "%s set to %c.", setting, letter[0]);
  } else {
    ftpReply(control_, 504, "Command not implemented for that parameter.");
  }
}

void FtpSession::Site(Argument line) {
  static constexpr struct {
    std::string_view word;
    void (FtpSession::*handler)();
  } kSiteCommands[] = {
      {"reboot", &FtpSession::ftpSiteReboot},
      {"reconfigure", &FtpSession::ftpSiteReconfigure},
  };
  std::array<std::string_view, 2> parts;
  if (splitArgs(line, parts) == 0) return ReplySyntaxError();
  for (const auto& [word, handler] : kSiteCommands) {
    if (StartsWithIgnoringCase(parts[0], word)) return (this->*handler)();
  }
  ftpReply(control_, 502, kNotImplemented);
}

void FtpSession::ftpSiteReboot() {
  ftpReply(control_, 221, "Rebooting.");
  kthread_sleep_for(kRebootDelay);
  watchdogStop();
  ended_ = true;
}

void FtpSession::ftpSiteReconfigure() {
  if (!ftp_reconfigure_hook) return ftpReply(control_, 550, "Requested action not taken.");
  ftpReply(control_, 200, kOkay);
  ftp_reconfigure_hook();
}

void FtpSession::ReplySyntaxError() {
  ftpReply(control_, 501, "Syntax error in parameters or arguments.");
}

}  // namespace zor
