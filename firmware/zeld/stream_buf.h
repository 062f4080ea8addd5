// The byte stream that the ZELD parser and the compression codecs read and write: a get area and
// a put area, which a subclass refills and empties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zor {

// Characters are 0 to 255; kEnd means the end of the stream or a failure.
class EStreamBuf {
 public:
  static constexpr int kEnd = -1;

  EStreamBuf(const EStreamBuf&) = delete;
  EStreamBuf& operator=(const EStreamBuf&) = delete;

  virtual bool is_open() const = 0;
  // Whether the stream ended early because it could not be read or is damaged.
  virtual bool failed() const { return false; }
  // How many characters can be read at least, as far as the stream can tell.
  virtual size_t in_avail() const { return 0; }
  // Offers the stream a buffer. Returns the stream if it takes it, else null.
  virtual EStreamBuf* setbuf(std::span<uint8_t>) { return nullptr; }
  // Passes on what has been written. Returns 0 or kEnd.
  virtual int sync() = 0;

  // Returns the next character without taking it.
  int sgetc() { return gptr != egptr ? *gptr : underflow(); }
  // Takes the next character.
  int sbumpc() { return sgetc() == kEnd ? kEnd : *gptr++; }
  // Gives back `c`, the character just taken. Returns it, or kEnd if that cannot be done.
  int sputbackc(uint8_t c);
  // Fills `bytes` as far as the stream reaches and returns the number read.
  size_t sgetn(std::span<uint8_t> bytes);
  // Drops what is buffered, or else one character, and returns the next without taking it.
  int discardAndRefill();

  // Writes one character. Returns kEnd if it was not taken.
  int sputc(uint8_t c);
  // Writes `bytes` and returns the number taken.
  size_t sputn(std::span<const uint8_t> bytes);

 protected:
  constexpr EStreamBuf() = default;
  ~EStreamBuf() = default;

  // Refills the empty get area and returns its first character.
  virtual int underflow() { return kEnd; }
  // Gives back a character that is no longer in the get area.
  virtual int pbackfail(int) { return kEnd; }
  // Empties the put area, then stores the character unless it is kEnd. Returns kEnd on failure.
  virtual int overflow(int) { return kEnd; }

  void SetGetArea(std::span<uint8_t> area);
  void SetPutArea(std::span<uint8_t> area);

  uint8_t* eback = nullptr;  // The get area: start, next character, end.
  uint8_t* gptr = nullptr;
  uint8_t* egptr = nullptr;
  uint8_t* pbase = nullptr;  // The put area: start, next free place, end.
  uint8_t* pptr = nullptr;
  uint8_t* epptr = nullptr;
};

}  // namespace zor
