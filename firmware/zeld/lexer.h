// Splits a stream of ZELD text into tokens. See docs/configuration.md for the language.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zeld/stream_buf.h"
#include "zeld/token.h"

namespace zor {

class Lexer {
 public:
  static constexpr size_t kMaxTextLength = 254;

  // Why no more tokens come.
  enum class Stop { kNone, kEndOfInput, kUnexpectedCharacter, kTokenTooLong, kReadError };

  // Starts on line 1 of `stream`. Unless `quiet`, an unexpected character is reported.
  void Start(EStreamBuf& stream, bool quiet = false);
  // Returns the next token, whose text lasts until the next call. Once stopped, for whatever
  // reason, it returns the end-of-file token and reads no more.
  token_t Next();

  int line() const { return line_; }
  Stop stop() const { return stop_; }

  // What messages call a kind of token.
  static const char* KindName(TokenKind kind);

 private:
  token_t Scan(uint8_t first);
  token_t ScanWord(uint8_t first);
  token_t ScanNumber(uint8_t first);
  token_t ScanString();
  void SkipComment();
  // Adds the characters that `accepts` to the text and makes the token.
  token_t Collect(TokenKind kind, bool (*accepts)(int));
  void Append(uint8_t c) { text_[length_++] = static_cast<char>(c); }
  token_t StopWith(Stop reason);

  EStreamBuf* stream_ = nullptr;
  bool quiet_ = false;
  int line_ = 0;
  Stop stop_ = Stop::kNone;
  size_t length_ = 0;
  std::array<char, kMaxTextLength + 1> text_{};
  std::array<uint8_t, 255> offered_buffer_{};
};

}  // namespace zor
