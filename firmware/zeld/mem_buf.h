// A stream over a buffer in memory: what has been written to it can be read from it.
#pragma once

#include "zeld/stream_buf.h"

namespace zor {

class EMemBuf final : public EStreamBuf {
 public:
  // Attaches `buffer`, with nothing written yet. Null if it is empty or one is attached already.
  EStreamBuf* setbuf(std::span<uint8_t> buffer) override;
  // As setbuf, but replaces an attached buffer.
  EMemBuf* SetBuffer(std::span<uint8_t> buffer);
  // Mode 'r' makes the whole buffer the stream's contents, 'w' changes nothing; else null.
  EMemBuf* Open(int mode);

  // What has been written so far.
  std::span<const uint8_t> contents() const { return {pbase, pptr}; }

  bool is_open() const override { return eback != nullptr; }
  int sync() override { return 0; }

 private:
  int underflow() override;
};

}  // namespace zor
