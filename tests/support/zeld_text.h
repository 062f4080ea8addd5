// Parses ZELD text from memory, for tests and benchmarks of the parser and its readers.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "zeld/comp_buf.h"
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

// The compressed form of a panel file.
inline std::string CompressText(std::string_view text) {
  using Buffer = std::vector<uint8_t>;
  Buffer packed(5 * text.size() + 16), huffman_in(64), huffman_out(64);
  Buffer dictionary(LzDictionary::kMaxSize), lz_in(4096), lz_out(4096);
  EMemBuf target;
  target.setbuf(packed);
  AHuffCompBuf huffman(huffman_in, huffman_out);
  LzCompBuf lz(dictionary, lz_in, lz_out);
  huffman.Open(&target, 'w');
  lz.Open(&huffman, 'w');
  lz.sputn(AsBytes(text));
  lz.close();
  huffman.Finish();
  huffman.close();
  return {target.contents().begin(), target.contents().end()};
}

}  // namespace zor::test
