// Streams that decompress what is read from them, or compress what is written to them, on top of
// another stream. A compressed panel file is read through both: file, AHuffCompBuf, LzCompBuf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zeld/ahuff.h"
#include "zeld/codec.h"
#include "zeld/lz.h"
#include "zeld/stream_buf.h"

namespace zor {

class ECompBuf : public EStreamBuf {
 public:
  // Mode 'r' decompresses from `stream`, any other compresses into it. Returns 0.
  int Open(EStreamBuf* stream, int mode);
  // Ends the compressed data. A writer calls it after its last byte and before close.
  virtual void Finish() = 0;
  // Passes on what was written and closes, leaving the underlying stream open. Returns 0, or -1
  // if it was closed already or the underlying stream did not take everything.
  int close();

  // False also once the end of the data or an error has been met.
  bool is_open() const override { return open_ && !end_ && !error_; }
  bool failed() const override { return error_; }
  size_t in_avail() const override;
  int sync() override;

 protected:
  // The status with which Decompress reports the end; it then has produced nothing.
  static constexpr int kEndOfData = 1;

  // `in` collects the codec's input and `out` its output; both must outlive the stream.
  ECompBuf(std::span<uint8_t> in, std::span<uint8_t> out, size_t putback_size);
  ~ECompBuf() = default;

  virtual void InitCompress() = 0;
  virtual void InitDecompress() = 0;
  virtual CodecStep Compress(ByteSpan in, MutableByteSpan out) = 0;
  virtual CodecStep Decompress(ByteSpan in, MutableByteSpan out) = 0;

  bool compressing() const { return open_ && compress_; }
  MutableByteSpan output() const { return out_; }
  // Writes the first `count` bytes of output() to the underlying stream; false if it refuses.
  bool Emit(size_t count);

 private:
  int underflow() override;
  int overflow(int c) override;
  // In both directions the put area holds what the codec has not consumed yet.
  ByteSpan pending_input() const { return {pbase, pptr}; }
  void DropInput(size_t count);

  const std::span<uint8_t> in_;
  const std::span<uint8_t> out_;
  EStreamBuf* stream_ = nullptr;
  bool compress_ = false;
  bool open_ = false;
  bool end_ = true;
  bool error_ = false;
};

class AHuffCompBuf final : public ECompBuf {
 public:
  AHuffCompBuf(std::span<uint8_t> in, std::span<uint8_t> out, size_t putback_size = 0)
      : ECompBuf(in, out, putback_size) {}

  void Finish() override;

 private:
  void InitCompress() override { ahuff_init_encode(state_); }
  void InitDecompress() override { ahuff_init_decode(state_); }
  CodecStep Compress(ByteSpan in, MutableByteSpan out) override;
  CodecStep Decompress(ByteSpan in, MutableByteSpan out) override;

  AHuffState state_;
};

class LzCompBuf final : public ECompBuf {
 public:
  // `work` holds the dictionary. Reading needs an `in` of 4 bytes or more, writing an `out` of 5.
  LzCompBuf(std::span<uint8_t> work, std::span<uint8_t> in, std::span<uint8_t> out,
            size_t putback_size = 0)
      : ECompBuf(in, out, putback_size), work_(work) {}

  // The format has no end mark.
  void Finish() override {}

 private:
  void InitCompress() override { lz_init_encode(state_, work_); }
  void InitDecompress() override { lz_init_decode(state_, work_); }
  CodecStep Compress(ByteSpan in, MutableByteSpan out) override;
  CodecStep Decompress(ByteSpan in, MutableByteSpan out) override;

  const std::span<uint8_t> work_;
  LzState state_;
};

}  // namespace zor
