/*
 * Opens and parses configuration text into a Semantics reader, and turns written values into
 * 0-based numbers and level masks.
 */
#include "syscon/config/config_file.h"

#include <algorithm>

#include "base/text.h"
#include "zeld/file_buf.h"
#include "zeld/parser.h"

namespace zor {

TPath JoinPath(std::string_view directory, std::string_view file_name) {
  TPath path(directory);
  path.Append(file_name);
  return path;
}

// A mismatch is consumed too, so after false the stream must be opened again to be read from its
// start.
bool SkipSignature(EStreamBuf& stream) {
  constexpr std::string_view kSignature = "#####";
  return std::ranges::all_of(kSignature,
                             [&](char expected) { return stream.sbumpc() == expected; });
}

bool ParseConfig(EStreamBuf& stream, Semantics& reader) {
  Parser parser;
  parser.Init(&stream, &reader);
  return parser.parse() == Parser::kOk;
}

bool ParseConfigFile(std::string_view path, Semantics& reader) {
  EFileBuf file;
  file.Init(path);
  return file.Open('r') != nullptr && ParseConfig(file, reader);
}

// V is in kLetters twice and find returns the first place, 0, so "VAC" sets levels 0, 1 and 3.
TLevel ParseLevelLetters(std::string_view text) {
  constexpr std::string_view kLetters = "VABCDEFGHIJKLMNOPQRSTUVWXYZ";
  TLevel levels = 0;
  for (const char letter : text) {
    const size_t level = kLetters.find(letter);
    if (level == std::string_view::npos) break;
    levels |= LevelBit(static_cast<int>(level));
  }
  return levels;
}

// Clamping before the subtraction rules out overflow: "5" gives 4, while "0" and "-3" give -1.
int ParseIndex(std::string_view text) { return std::max<int>(LeadingSigned(text), 0) - 1; }

TSrcDest ToSrcDest(int number) {
  return number >= 0 && number < kInvalidSrcDest ? static_cast<TSrcDest>(number) : kInvalidSrcDest;
}

}  // namespace zor
