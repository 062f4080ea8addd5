#include "services/stream.h"

#include "storage/boot_flash.h"

namespace zor {

struct StreamScheme {
  std::string_view prefix;
  int (*open)(stream_t& stream, std::string_view name);
  void (*close)(stream_t& stream);
  int (*read)(stream_t& stream, uint32_t offset, std::span<uint8_t> buffer);
};

namespace {

int OpenFlashFile(stream_t& stream, std::string_view name) {
  stream.flash_file = bf_open(name);
  return stream.flash_file >= 0 ? 0 : -1;
}

void CloseFlashFile(stream_t& stream) { bf_close(stream.flash_file); }

int ReadFlashFile(stream_t& stream, uint32_t offset, std::span<uint8_t> buffer) {
  bf_seek(stream.flash_file, offset);
  return bf_read(stream.flash_file, buffer);
}

int OpenFtpFile(stream_t& stream, std::string_view url) { return stream.ftp.ftp_stream_open(url); }

void CloseFtpFile(stream_t& stream) { stream.ftp.ftp_stream_close(); }

int ReadFtpFile(stream_t& stream, uint32_t offset, std::span<uint8_t> buffer) {
  return stream.ftp.ftp_stream_read(offset, buffer);
}

// The first row is the default.
constexpr StreamScheme STREAM_SCHEMES[] = {
    {"bffs:", OpenFlashFile, CloseFlashFile, ReadFlashFile},
    {"ftp:", OpenFtpFile, CloseFtpFile, ReadFtpFile},
};

}  // namespace

int stream_open(stream_t& stream, std::string_view name) {
  stream.scheme = &STREAM_SCHEMES[0];
  for (const StreamScheme& scheme : STREAM_SCHEMES) {
    if (name.starts_with(scheme.prefix)) {
      stream.scheme = &scheme;
      name.remove_prefix(scheme.prefix.size());
      break;
    }
  }
  return stream.scheme->open(stream, name);
}

int stream_read(stream_t& stream, uint32_t offset, std::span<uint8_t> buffer) {
  return stream.scheme->read(stream, offset, buffer);
}

void stream_close(stream_t& stream) { stream.scheme->close(stream); }

}  // namespace zor
