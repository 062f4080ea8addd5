// Reads a byte source named "scheme:rest" at explicit offsets, wherever the bytes come from.
// "bffs" is a file of the flash image directory, and also opens a name without a known scheme.
// "ftp" is a file on an FTP server (ftp/ftp_url.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "services/ftp/ftp_client.h"

namespace zor {

struct StreamScheme;

// Owned by the caller; each scheme keeps its state here.
struct stream_t {
  const StreamScheme* scheme;
  int flash_file;
  FtpStream ftp;
};

// Returns 0, or a negative value on failure. Only an open stream may be read and closed.
int stream_open(stream_t& stream, std::string_view name);

// Returns the bytes placed in `buffer`: 0 at the end, negative on failure.
int stream_read(stream_t& stream, uint32_t offset, std::span<uint8_t> buffer);

void stream_close(stream_t& stream);

}  // namespace zor
