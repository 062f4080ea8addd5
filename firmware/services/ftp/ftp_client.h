// The FTP client behind the "ftp" stream scheme: one file on a server, read at any offset
// or written from its start, in passive mode. It prints nothing and retries nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "services/ftp/ftp_line.h"
#include "services/ftp/ftp_url.h"
#include "services/tcp_socket.h"

namespace zor {

// Calls wait for the server as long as TCP does, and return -1 on any failure.
class FtpStream {
 public:
  // Starts to fetch the file that `url` (ftp_url.h) names. Returns 0.
  int ftp_stream_open(std::string_view url);
  // Returns the bytes read, fewer than asked for only at the end of the file. Going back
  // starts a new transfer; going forward reads over what lies between.
  int ftp_stream_read(uint32_t offset, MutableByteSpan buffer);

  // Starts to store the file that `url` names. Returns 0.
  int ftp_store(std::string_view url);
  // `offset` must be the position. Returns the bytes written.
  int ftp_stream_write(uint32_t offset, ByteSpan data);

  uint32_t ftp_stream_position() const { return position_; }
  void ftp_stream_close();

 private:
  // The first digit of a reply's code.
  enum class Reply { kNone = 0, kPreliminary = 1, kDone = 2, kSendMore = 3 };

  int Open(std::string_view url, bool store);
  int StartTransfer(uint32_t offset);
  bool ftp_login();
  std::optional<sockaddr> ftp_passive();
  bool ftp_retrieve(uint32_t offset, const sockaddr& data_address);
  [[gnu::format(printf, 2, 3)]] Reply ftp_command(const char* format, ...);
  Reply ReadReply();
  int Receive(MutableByteSpan buffer);

  FtpUrl url_;
  TcpSocket control_;
  std::array<uint8_t, 128> cache_{};
  ByteSpan unread_;  // Of `cache_`.
  FtpLineReader<512> lines_;
  std::string_view reply_line_;
  TcpSocket data_;
  uint32_t position_ = 0;
  bool storing_ = false;
};

}  // namespace zor
