// The tokens of ZELD, the language of every configuration file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor {

enum class TokenKind : int32_t {
  kBegin,
  kEnd,
  kObject,
  kCmd,
  kOpenBracket,
  kCloseBracket,
  kOpenBrace,
  kCloseBrace,
  kOpenParen,
  kCloseParen,
  kIdentifier,
  kNumber,
  kString,
  kEquals,
  kComma,
  kHexNumber,
  kScriptArgument,
  kGlobalVariable,
  kEndOfFile,
  kUnknown,  // Never produced: what messages expect where any value or statement would do.
  kNone,     // No token has been read yet.
};

struct token_t {
  TokenKind kind;
  const char* text;
};

}  // namespace zor
