// Parses ZELD text from memory, for tests and benchmarks of the parser and its readers.
#pragma once

#include <span>
#include <string>

#include "base/bytes.h"
#include "zeld/mem_buf.h"
#include "zeld/parser.h"

namespace zor::test {

// Returns the parser's result.
inline int ParseText(std::string text, Semantics& semantics,
                     std::span<const char* const> arguments = {}) {
  if (text.empty()) text = " ";  // A memory stream needs a buffer.
  EMemBuf stream;
  stream.setbuf(AsWritableBytes(text));
  stream.Open('r');
  Parser parser;
  parser.Init(&stream, &semantics);
  return parser.parse(arguments);
}

}  // namespace zor::test
