#include "zeld/lexer.h"

#include <span>
#include <string_view>

#include "base/text.h"
#include "kernel/console.h"

namespace zor {
namespace {

using enum TokenKind;

constexpr token_t kKeywords[] = {
    {kBegin, "begin"}, {kEnd, "end"},     {kObject, "object"},
    {kObject, "obj"},  {kObject, "data"}, {kCmd, "cmd"},
};

constexpr token_t kPunctuation[] = {
    {kOpenBracket, "["}, {kCloseBracket, "]"}, {kEquals, "="},    {kComma, ","},
    {kOpenBrace, "{"},   {kCloseBrace, "}"},   {kOpenParen, "("}, {kCloseParen, ")"},
};

constexpr token_t kEndOfFileToken = {kEndOfFile, "End of file"};
constexpr token_t kUnknownToken = {kUnknown, "Unknown token"};

constexpr token_t kKindNames[] = {
    {kIdentifier, "identifier"},
    {kNumber, "numeric literal"},
    {kHexNumber, "hexidecimal literal"},
    {kString, "string"},
    {kScriptArgument, "script argument"},
    {kGlobalVariable, "global var"},
    kEndOfFileToken,
    kUnknownToken,
    {kNone, "Num tokens"},
};

bool IsWordCharacter(int c) { return IsAlnum(c) || c == '_'; }

}  // namespace

const char* Lexer::KindName(TokenKind kind) {
  const std::span<const token_t> tables[] = {kKeywords, kPunctuation, kKindNames};
  for (const auto table : tables) {
    for (const token_t& row : table) {
      if (row.kind == kind) return row.text;
    }
  }
  return kUnknownToken.text;
}

void Lexer::Start(EStreamBuf& stream, bool quiet) {
  stream_ = &stream;
  quiet_ = quiet;
  line_ = 1;
  stop_ = Stop::kNone;
  stream.setbuf(offered_buffer_);
}

token_t Lexer::Next() {
  while (stop_ == Stop::kNone) {
    const int c = stream_->sbumpc();
    if (c == EStreamBuf::kEnd) return StopWith(Stop::kEndOfInput);
    if (c == '\n') {
      ++line_;
    } else if (c == '#') {
      SkipComment();
    } else if (!IsSpace(c)) {
      return Scan(static_cast<uint8_t>(c));
    }
  }
  return kEndOfFileToken;
}

token_t Lexer::Scan(uint8_t first) {
  length_ = 0;
  if (IsAlpha(first)) return ScanWord(first);
  if (IsDigit(first) || first == '-') return ScanNumber(first);
  switch (first) {
    case '"':
      return ScanString();
    case '&':
      Append(first);
      return Collect(kHexNumber, IsAlnum);
    case '$':
      return Collect(kScriptArgument, IsAlnum);
    case '@':
      Append(first);
      return Collect(kGlobalVariable, IsWordCharacter);
    default:
      break;
  }
  for (const token_t& row : kPunctuation) {
    if (static_cast<uint8_t>(row.text[0]) == first) return row;
  }
  if (!quiet_) printf("Line %d: Unexpected character '%c(%02x)'\n", line_, first, first);
  return StopWith(Stop::kUnexpectedCharacter);
}

token_t Lexer::ScanWord(uint8_t first) {
  Append(first);
  const token_t word = Collect(kIdentifier, IsWordCharacter);
  const std::string_view text(text_.data(), length_);
  for (const token_t& row : kKeywords) {
    if (text == row.text) return row;
  }
  return word;
}

// "0x12" becomes "&012", and takes decimal digits only.
token_t Lexer::ScanNumber(uint8_t first) {
  const int next = stream_->sgetc();
  const bool hex = first == '0' && (next == 'x' || next == 'X');
  if (hex) {
    stream_->sbumpc();
    Append('&');
  }
  Append(first);
  return Collect(hex ? kHexNumber : kNumber, IsDigit);
}

token_t Lexer::ScanString() {
  const token_t string = Collect(kString, [](int c) { return c != '"' && c != EStreamBuf::kEnd; });
  if (stop_ != Stop::kNone) return string;
  return stream_->sbumpc() == '"' ? string : StopWith(Stop::kTokenTooLong);
}

// "!#" ends a comment of either kind.
void Lexer::SkipComment() {
  const bool block = stream_->sgetc() == '!';
  if (block) stream_->sbumpc();
  for (int previous = 0, c; (c = stream_->sbumpc()) != EStreamBuf::kEnd; previous = c) {
    if (c == '\n') ++line_;
    if ((c == '\n' && !block) || (c == '#' && previous == '!')) return;
  }
}

token_t Lexer::Collect(TokenKind kind, bool (*accepts)(int)) {
  while (accepts(stream_->sgetc())) {
    if (length_ == kMaxTextLength) return StopWith(Stop::kTokenTooLong);
    Append(static_cast<uint8_t>(stream_->sbumpc()));
  }
  text_[length_] = '\0';
  return {kind, text_.data()};
}

token_t Lexer::StopWith(Stop reason) {
  stop_ = stream_->failed() ? Stop::kReadError : reason;
  return kEndOfFileToken;
}

}  // namespace zor
