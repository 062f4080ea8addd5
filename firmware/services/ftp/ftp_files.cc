// The commands of an FTP session that touch files and directories.
#include <algorithm>
#include <array>
#include <optional>

#include "base/calendar.h"
#include "base/text.h"
#include "board/timekeeper.h"
#include "kernel/console.h"
#include "kernel/timer.h"
#include "services/ftp/ftp_listing.h"
#include "services/ftp/ftp_reply.h"
#include "services/ftp/ftp_session.h"
#include "services/socket_wait.h"
#include "storage/filesys.h"

namespace zor {
namespace {

constexpr size_t kMaxNewName = 16;
constexpr std::chrono::seconds kStoreSilenceLimit{5};

// The years that a directory entry can hold.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

// Too large for the thread's stack.
FileSysFile file;
// SendFile and ReceiveFile share this buffer, and all commands share `file`, so only one of them
// may run at a time.
std::array<uint8_t, 32768> transfer_buffer;

// The length of the parent of `directory`, with its slash. The root is its own parent.
size_t ParentLength(std::string_view directory) {
  // Expects a trailing slash and searches before it: "/a/b/" has 5 characters, the search from
  // index 3 finds the slash at 2, and the result 3 leaves "/a/".
  return directory.size() > 1 ? directory.rfind('/', directory.size() - 2) + 1 : 1;
}

// Leaves the position at the start.
uint32_t SizeOfOpenFile() {
  // Replaces any earlier position, so it has to run before the first read of a transfer.
  file.seek(0, kSeekEnd);
  const uint32_t size = file.tell();
  file.seek(0, kSeekSet);
  return size;
}

// Reads YYYYMMDDhhmmss.
std::optional<DateTime> ParseStamp(std::string_view stamp) {
  // With exactly 14 digits assured, the fields below can be cut out at fixed places:
  // "20240229123000" is 29 February 2024, 12:30:00.
  if (stamp.size() != 14 || !std::ranges::all_of(stamp, IsDigit)) return std::nullopt;
  const auto field = [&](size_t at, size_t digits) { return LeadingSigned({&stamp[at], digits}); };
  const DateTime time{field(0, 4), field(4, 2),  field(6, 2),
                      field(8, 2), field(10, 2), field(12, 2)};
  if (!IsValid(time) || time.year < kFirstYear || time.year > kLastYear) return std::nullopt;
  return time;
}

// False if the client keeps silent; true also when recv has the end or an error to report.
bool AwaitData(const TcpSocket& data) {
  // Made anew on each call, so the five seconds limit one silence and not the whole upload.
  ScopedTimeout silence(kStoreSilenceLimit);
  SocketWait<bool> wait;
  if (!wait.ForData(data.fd(), true)) return true;
  wait.For(silence.sema(), false);
  return wait.First();
}

}  // namespace

void FtpSession::EnterFirstMedium() {
  directory_ = "/";
  std::array<char, 32> medium;
  int index = 0;
  // Each call returns the index to pass to the next one, and zero ends the search. If only
  // "[boot]" turns up, the session stays at "/".
  while ((index = FileSysHandler::list_mounts(medium.data(), medium.size(), index)) != 0) {
    if (EqualsIgnoringCase(medium.data(), "[boot]")) continue;
    directory_.AppendFormat("%s/", medium.data());
    return;
  }
}

void FtpSession::Pwd(Argument) { ftpReply(control_, 257, "\"%s\"", directory_.c_str()); }

void FtpSession::Cwd(Argument path) {
  // An empty path or "." changes nothing and still gets the 250.
  if (!path.empty() && path != ".") {
    // Works on a copy: directory_ changes only after the target has been opened, so a failed
    // command leaves the session where it was. Each branch keeps the trailing slash that PathOf
    // and ParentLength rely on.
    Path target(directory_);
    size_t limit = kMaxDirectory;
    if (path == "..") {
      target.Truncate(ParentLength(target));
    } else if (path.starts_with('/')) {
      target = path;
      if (!path.ends_with('/')) target.Append('/');
    } else {
      target.Append(path);
      target.Append('/');
      limit -= 2;  // A relative path must leave room for a short name.
    }
    if (target.size() > limit) return ReplyPathTooLong();
    // Opened only to prove that the directory exists, and closed at once because `file` is needed
    // by the next command.
    if (file.opendir(target) != 0) {
      return ftpReply(control_, 550, "Invalid directory \"%s\".", target.c_str());
    }
    file.closedir();
    directory_ = target.view();
  }
  ftpReply(control_, 250, "Directory change ok.");
}

void FtpSession::Cdup(Argument) {
  // The root stays the root, and that too is answered with 200.
  directory_.Truncate(ParentLength(directory_));
  ftpReply(control_, 200, "Command successfully executed.");
}

void FtpSession::Mkd(Argument name) {
  // Both checks send their own 550 when they fail, and the second is not reached after the first,
  // so the client gets exactly one reply.
  if (CheckNewName(name, "directory") && CheckResult(FileSysHandler::mkdir(PathOf(name)))) {
    ftpReply(control_, 226, "Command okay.");
  }
}

void FtpSession::Rmd(Argument name) {
  if (CheckNewName(name, "directory") && CheckResult(FileSysHandler::rmdir(PathOf(name)))) {
    ftpReply(control_, 226, "Command okay.");
  }
}

void FtpSession::Dele(Argument name) {
  const Path path = PathOf(name);
  // Only the whole path is limited here, so a file whose name is longer than 16 characters can
  // still be deleted.
  if (path.size() > kMaxDirectory) return ReplyPathTooLong();
  if (CheckResult(FileSysHandler::remove(path))) ftpReply(control_, 250, "Delete successful.");
}

void FtpSession::ftpSize(Argument name) {
  if (!CheckResult(file.open(PathOf(name)))) return;
  ftpReply(control_, 213, "%u", SizeOfOpenFile());
  file.close();
}

void FtpSession::Mdtm(Argument line) {
  std::array<std::string_view, 2> parts;
  // One argument asks for the time of a file; two set it, with the stamp before the name.
  switch (splitArgs(line, parts)) {
    case 1:
      return ShowTime(PathOf(parts[0]));
    case 2:
      return SetTime(parts[0], PathOf(parts[1]));
    default:
      return ReplySyntaxError();
  }
}

void FtpSession::ShowTime(const Path& path) {
  FileSysStat status{};
  if (FileSysHandler::stat(path, status) != 0) return ReplyNotFound(path);
  const FileTime& t = status.modified;
  // The same 14 digits that ParseStamp accepts, so a client can send back what it was told.
  ftpReply(control_, 213, "%04u%02u%02u%02u%02u%02u", t.year, t.month, t.day, t.hour, t.minute,
           t.second);
}

void FtpSession::SetTime(std::string_view stamp, const Path& path) {
  const std::optional<DateTime> t = ParseStamp(stamp);
  if (!t) return ReplySyntaxError();
  if (FileSysHandler::utime(path, t->year, t->month, t->day, t->hour, t->minute, t->second) != 0) {
    return ReplyNotFound(path);
  }
  ftpReply(control_, 253, "Last modification time updated %d/%02d/%02d %02d:%02d:%02d", t->year,
           t->month, t->day, t->hour, t->minute, t->second);
}

void FtpSession::ftpList(bool long_form) {
  const TcpSocket data = data_.ftpOpenData();
  if (!data) return;
  data_.Announce();
  if (const int error = file.opendir(directory_)) {
    // The 150 has already gone out, so the client is reading the data connection and gets the
    // reason there, before the 451 on the control connection.
    data.Send(Format<Path::capacity()>("%s: No such file or directory.\r\n", directory_.c_str()));
    return ReplyOutcome(error);
  }
  const Outcome outcome = SendListing(data, long_form);
  file.closedir();
  ReplyOutcome(outcome);
}

// Expects the directory to be open in `file` and leaves closing it to ftpList. One `entry` is
// reused for each line, the made-up ones included.
FtpSession::Outcome FtpSession::SendListing(const TcpSocket& data, bool long_form) {
  const uint32_t this_year = rtcYear();
  FileSysStat entry{};
  const auto send_entry = [&] {
    return data.Send(long_form ? LongListingLine(entry, this_year) : ShortListingLine(entry));
  };
  const auto send_made_up = [&](std::string_view name) {
    CopyText(entry.name, name);
    FileSysHandler::stat_now(entry, true);
    return send_entry();
  };

  // Roots have no dot entries of their own.
  const bool is_medium_root = directory_.view().ends_with("]/");
  if ((is_medium_root || directory_ == "/") && !send_made_up(".")) return kConnectionFailed;
  if (is_medium_root && !send_made_up("..")) return kConnectionFailed;

  uint32_t bytes = 0;
  uint32_t files = 0;
  for (; file.readdir(entry) == 0; ++files) {
    if (!send_entry()) return kConnectionFailed;
    bytes += entry.size;
  }
  // readdir ends the loop both at the last entry and on an error; only this call tells them apart.
  if (file.readdir_failed()) return kFileFailed;
  // The dash after 226 makes this the first line of a longer reply, which the "226 Transfer
  // complete." from ReplyOutcome ends. It may therefore be sent only when kComplete follows.
  if (long_form) control_.Send(Format<63>("226-Total %u bytes in %u files.\r\n", bytes, files));
  return kComplete;
}

void FtpSession::Retr(Argument name) {
  // The file comes before the data connection, so a missing one is answered with 550 and no
  // connection is made.
  if (!CheckResult(file.open(PathOf(name)))) return;
  // When this fails ftpOpenData has already replied 425, and only the file remains to be closed.
  if (const TcpSocket data = data_.ftpOpenData()) {
    data_.Announce();
    ReplyOutcome(SendFile(data));
  }
  file.close();
}

FtpSession::Outcome FtpSession::SendFile(const TcpSocket& data) {
  const uint32_t size = SizeOfOpenFile();
  uint32_t sent = 0;
  while (const size_t count = file.read(transfer_buffer.data(), 1, transfer_buffer.size())) {
    if (send(data.fd(), std::span(transfer_buffer).first(count)) < 0) return kConnectionFailed;
    sent += count;
  }
  // A failed read looks like the end of the file, and a stale handle like an empty one.
  return sent == size && file.seek(0, kSeekCur) == 0 ? kComplete : kFileFailed;
}

// The file is emptied only once the data connection stands, and closed before the reply.
void FtpSession::Stor(Argument name) {
  if (!CheckNewName(name, "file")) return;
  TcpSocket data = data_.ftpOpenData();
  // Either failure has sent its own reply by now. On both paths `file` is not open, and `data`
  // closes itself on return.
  if (!data || !CheckResult(file.create(PathOf(name)))) return;
  data_.Announce();
  const Outcome outcome = ReceiveFile(data);
  data.Close();
  const int close_error = file.close();
  // An error in closing counts only after a complete transfer; otherwise the earlier failure is
  // the one reported.
  ReplyOutcome(outcome != kComplete ? int{outcome} : close_error);
}

FtpSession::Outcome FtpSession::ReceiveFile(const TcpSocket& data) {
  while (AwaitData(data)) {
    const int size = recv(data.fd(), transfer_buffer);
    // Zero means that the client closed the connection, which is how it marks the end of the file.
    if (size <= 0) return size == 0 ? kComplete : kConnectionFailed;
    const auto count = static_cast<size_t>(size);
    if (file.write(transfer_buffer.data(), 1, count) != count) return kFileFailed;
  }
  puts("FTP data inactivity timeout, closing connection");
  return kClientSilent;
}

FtpSession::Path FtpSession::PathOf(std::string_view name) const {
  Path path(directory_);
  // No separator is needed, because directory_ always ends in a slash.
  path.Append(name);
  return path;
}

bool FtpSession::CheckNewName(std::string_view name, const char* kind) {
  // A name of 16 characters passes and one of 17 does not, and the path with its directory must
  // also stay within kMaxDirectory.
  if (name.size() <= kMaxNewName && directory_.size() + name.size() <= kMaxDirectory) return true;
  ftpReply(control_, 550, "Requested action not taken: %s name exceeds 16 characters.", kind);
  return false;
}

bool FtpSession::CheckResult(int file_api_result) {
  if (file_api_result == 0) return true;
  ftpReply(control_, 550, "Requested action not taken, internal error %d.", file_api_result);
  return false;
}

// Takes an Outcome or an error of the file API alike; kComplete alone brings the 226, and any
// other number is shown in the 451.
void FtpSession::ReplyOutcome(int outcome) {
  outcome == kComplete
      ? ftpReply(control_, 226, "Transfer complete.")
      : ftpReply(control_, 451, "Requested file action aborted, internal error %d.", outcome);
}

void FtpSession::ReplyNotFound(const Path& path) {
  ftpReply(control_, 550, "\"%s\" File/Directory not found", path.c_str());
}

void FtpSession::ReplyPathTooLong() { ftpReply(control_, 550, "Path name too long."); }

}  // namespace zor
