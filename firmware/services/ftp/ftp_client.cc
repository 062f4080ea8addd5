/*
 * Moves one file over two connections: control carries commands and replies, data carries the
 * bytes. Both ways of opening lead to StartTransfer, which logs in, asks for a passive address,
 * connects to it and sends RETR or STOR; a failure on the way closes both connections. position_
 * is the file offset of the next byte on the data connection, and a read before it makes a new
 * transfer necessary.
 */
#include "services/ftp/ftp_client.h"

#include <algorithm>
#include <cstdarg>

#include "base/text.h"

namespace zor {
namespace {

constexpr size_t kCodeLength = 3;

// Of a reply in several lines, "220-Hello" does not end it and "220 Ready" does. The size test
// comes first so that the index is valid.
bool EndsReply(std::string_view line) {
  return line.size() > kCodeLength && std::all_of(&line[0], &line[kCodeLength], IsDigit) &&
         line[kCodeLength] == ' ';
}

}  // namespace

int FtpStream::ftp_stream_open(std::string_view url) { return Open(url, false); }

int FtpStream::ftp_store(std::string_view url) { return Open(url, true); }

int FtpStream::ftp_stream_read(uint32_t offset, MutableByteSpan buffer) {
  if (offset < position_) {
    ftp_stream_close();
    // Cleared only after the close, which needs the old value to finish an upload properly.
    storing_ = false;
    StartTransfer(offset);
  }
  while (position_ < offset) {
    std::array<uint8_t, 1024> skipped;
    // Going from 1000 to 3000, this asks for at most 1024 bytes and then for what is left, so it
    // never reads past `offset`.
    const size_t wanted = std::min<size_t>(skipped.size(), offset - position_);
    // A file that ends before `offset` is a failure too, not an empty read.
    if (Receive(std::span(skipped).first(wanted)) <= 0) return -1;
  }
  size_t filled = 0;
  while (filled < buffer.size()) {
    const int size = Receive(buffer.subspan(filled));
    if (size < 0) return -1;
    if (size == 0) break;
    filled += size;
  }
  return static_cast<int>(filled);
}

int FtpStream::ftp_stream_write(uint32_t offset, ByteSpan data) {
  if (offset != position_) return -1;
  const int sent = send(data_.fd(), data);
  // The send may take only part of `data`; the caller goes on from the new position.
  if (sent > 0) position_ += sent;
  return sent;
}

void FtpStream::ftp_stream_close() {
  // Noted before the data connection is closed, since afterwards `data_` no longer tells.
  const bool was_storing = storing_ && data_;
  data_.Close();
  // Closing the data connection marks the end of the stored file. The server's answer to that is
  // awaited before QUIT; a fetch is simply dropped.
  if (was_storing && ReadReply() != Reply::kNone) ftp_command("QUIT");
  control_.Close();
}

int FtpStream::Open(std::string_view url, bool store) {
  const std::optional<FtpUrl> parsed = ftp_parse_url(url);
  if (!parsed) return -1;
  url_ = *parsed;
  storing_ = store;
  return StartTransfer(0);
}

int FtpStream::StartTransfer(uint32_t offset) {
  position_ = 0;
  const std::optional<sockaddr> data_address = ftp_login() ? ftp_passive() : std::nullopt;
  if (data_address && ftp_retrieve(offset, *data_address)) return 0;
  data_.Close();
  control_.Close();
  return -1;
}

bool FtpStream::ftp_login() {
  control_ = TcpSocket::Connect({url_.host, kFtpPort});
  // Bytes left over from an earlier control connection must not be taken for this server's
  // greeting.
  unread_ = {};
  lines_ = {};
  if (ReadReply() != Reply::kDone) return false;

  // A server may be content at any step: 230 after USER skips PASS and ACCT, while 331 asks for
  // the password.
  Reply reply = ftp_command("USER %s", url_.user.c_str());
  if (reply == Reply::kSendMore) reply = ftp_command("PASS %s", url_.password.c_str());
  if (reply == Reply::kSendMore) reply = ftp_command("ACCT anonymous");
  return reply == Reply::kDone && ftp_command("STRU F") == Reply::kDone &&
         ftp_command("MODE S") == Reply::kDone &&
         (url_.directory.empty() ||
          ftp_command("CWD %s", url_.directory.c_str()) == Reply::kDone) &&
         ftp_command("TYPE I") == Reply::kDone;
}

std::optional<sockaddr> FtpStream::ftp_passive() {
  if (ftp_command("PASV") != Reply::kDone) return std::nullopt;
  // The search starts behind the code, or the digits of 227 itself would be found. From "227 Ok
  // (10,0,0,5,19,137)" the port is 19 * 256 + 137 = 5001.
  const auto numbers = std::find_if(reply_line_.begin() + kCodeLength, reply_line_.end(), IsDigit);
  const std::optional<sockaddr> named = ParseFtpAddress({numbers, reply_line_.end()});
  if (!named) return std::nullopt;
  // Only the port is taken: a server must not be able to point us at another host.
  return sockaddr{url_.host, named->port};
}

bool FtpStream::ftp_retrieve(uint32_t offset, const sockaddr& data_address) {
  if (offset != 0) {
    // A server that cannot restart sends from the beginning, and the reads skip ahead.
    const Reply reply = ftp_command("REST %u", static_cast<unsigned>(offset));
    if (reply == Reply::kDone || reply == Reply::kSendMore) position_ = offset;
  }
  data_ = TcpSocket::Connect(data_address);
  return data_ &&
         ftp_command("%s %s", storing_ ? "STOR" : "RETR", url_.file.c_str()) == Reply::kPreliminary;
}

FtpStream::Reply FtpStream::ftp_command(const char* format, ...) {
  FixedString<511> command;
  va_list arguments;
  va_start(arguments, format);
  command.AppendFormatList(format, arguments);
  va_end(arguments);
  command.Append("\r\n");
  return control_.Send(command) ? ReadReply() : Reply::kNone;
}

FtpStream::Reply FtpStream::ReadReply() {
  while (true) {
    if (unread_.empty()) {
      const int size = recv(control_.fd(), cache_);
      if (size <= 0) return Reply::kNone;
      unread_ = std::span(cache_).first(size);
    }
    const auto line = lines_.Feed(static_cast<char>(unread_.front()));
    unread_ = unread_.subspan(1);
    if (line && EndsReply(line->text)) {
      reply_line_ = line->text;
      // A code such as 550 gives the value 5, which has no name and so equals none of the replies
      // that callers hope for.
      return Reply{reply_line_[0] - '0'};
    }
  }
}

int FtpStream::Receive(MutableByteSpan buffer) {
  const int size = recv(data_.fd(), buffer);
  if (size < 0) {
    data_.Close();  // The socket reports its error once; after that it would read as ended.
  } else {
    position_ += size;
  }
  return size;
}

}  // namespace zor
