#include "zeld/comp_buf.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/console.h"

namespace zor {

ECompBuf::ECompBuf(std::span<uint8_t> in, std::span<uint8_t> out, size_t putback_size)
    : in_(in), out_(out) {
  ZOR_ASSERT_AS(!in.empty(), "in_size");
  ZOR_ASSERT_AS(!out.empty(), "out_size");
  ZOR_ASSERT_AS(putback_size < out.size(), "putback_size_ < out_size_");
  SetPutArea(in_);
}

int ECompBuf::Open(EStreamBuf* stream, int mode) {
  stream_ = stream;
  compress_ = mode != 'r';
  if (compress_) {
    InitCompress();
  } else {
    InitDecompress();
  }
  open_ = true;
  end_ = false;
  error_ = false;
  SetGetArea(out_.first(0));
  SetPutArea(in_);
  return 0;
}

int ECompBuf::close() {
  if (!open_) {
    printf("ECompBuf::close allready closed(%p)\n", static_cast<void*>(this));
    return kEnd;
  }
  const int result = sync();
  open_ = false;
  end_ = true;
  error_ = false;
  return result;
}

size_t ECompBuf::in_avail() const {
  return end_ ? 0 : std::max<size_t>(static_cast<size_t>(egptr - gptr), 1);
}

int ECompBuf::sync() { return compress_ ? overflow(kEnd) : 0; }

// The end is never flagged together with data, or is_open would turn false with text left to read.
int ECompBuf::underflow() {
  ZOR_ASSERT(!compress_);
  while (!end_) {
    pptr += stream_->sgetn({pptr, epptr});
    const CodecStep step = Decompress(pending_input(), out_);
    DropInput(step.consumed);
    if (step.status >= 0 && step.produced > 0) {
      SetGetArea(out_.first(step.produced));
      return *gptr;
    }
    if (step.status < 0 || step.idle()) {
      // A codec that gets no further and is not at its end has been given a cut-off stream.
      end_ = true;
      error_ = step.status != kEndOfData || stream_->failed();
    }
  }
  return kEnd;
}

int ECompBuf::overflow(int c) {
  ZOR_ASSERT(compress_);
  while (!error_ && pptr != pbase) {
    const CodecStep step = Compress(pending_input(), out_);
    DropInput(step.consumed);
    error_ = step.idle();
    Emit(step.produced);
  }
  if (error_) return kEnd;
  if (c != kEnd) *pptr++ = static_cast<uint8_t>(c);
  return 0;
}

bool ECompBuf::Emit(size_t count) {
  if (stream_->sputn(out_.first(count)) != count) error_ = true;
  return !error_;
}

void ECompBuf::DropInput(size_t count) {
  if (count > 0) pptr = std::copy(pbase + count, pptr, pbase);
}

CodecStep AHuffCompBuf::Compress(ByteSpan in, MutableByteSpan out) {
  return ahuff_encode(state_, in, out);
}

CodecStep AHuffCompBuf::Decompress(ByteSpan in, MutableByteSpan out) {
  CodecStep step = ahuff_decode(state_, in, out);
  if (step.status == kAHuffEnd) step.status = step.idle() ? kEndOfData : 0;
  return step;
}

void AHuffCompBuf::Finish() {
  if (!compressing()) return;
  bool sound = sync() == 0;
  for (CodecStep step; sound && step.status != kAHuffEnd;) {
    step = ahuff_flush(state_, output());
    sound = Emit(step.produced);
  }
  if (!sound) printf("222\n");
}

CodecStep LzCompBuf::Compress(ByteSpan in, MutableByteSpan out) {
  return lz_compress(state_, in, out);
}

CodecStep LzCompBuf::Decompress(ByteSpan in, MutableByteSpan out) {
  CodecStep step = lz_decompress(state_, in, out);
  if (step.status >= 0)
    step.status = step.status == 0 && in.empty() && step.idle() ? kEndOfData : 0;
  return step;
}

}  // namespace zor
