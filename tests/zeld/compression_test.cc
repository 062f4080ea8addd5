/*
 * Runs byte strings through the Huffman and LZ stream codecs and back. Compress writes through a
 * Stage into a memory buffer and Decompress reads through another, so a test can compare whole
 * byte vectors together with the failure flag. Each call to these two gets a fresh Stage, so
 * nothing carries over between streams. Further tests hold the codecs to fixed bytes, damaged
 * input and a full target.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zeld/comp_buf.h"
#include "zeld/mem_buf.h"

namespace zor {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Codec { kHuffman, kLz };

// A compressed stream with buffers of its own.
class Stage {
 public:
  Stage(Codec codec, size_t in_size, size_t out_size, size_t work_size = 0x10000)
      : codec_(codec), in_(in_size), out_(out_size), work_(work_size) {}
  ECompBuf* operator->() { return get(); }
  // The arms have different types, so one is cast to the common base and the other then converts
  // by itself.
  ECompBuf* get() { return codec_ == Codec::kLz ? static_cast<ECompBuf*>(&lz_) : &huffman_; }

 private:
  // The vectors must stay above the codecs, since members are built in this order and both codecs
  // take the vectors in their initializers. The codecs share in_ and out_, which works because
  // codec_ selects the same one for the whole life of the Stage.
  Codec codec_;
  Bytes in_, out_, work_;
  AHuffCompBuf huffman_{in_, out_};
  LzCompBuf lz_{work_, in_, out_};
};

Bytes ReadAll(EStreamBuf* stream) {
  Bytes bytes;
  // An int keeps kEnd apart from the byte values, so the 0xff that ends Skewed() does not stop the
  // loop.
  for (int c; (c = stream->sbumpc()) != EStreamBuf::kEnd;) {
    EXPECT_TRUE(stream->is_open());  // Or a parser would refuse what is left.
    bytes.push_back(static_cast<uint8_t>(c));
  }
  return bytes;
}

Bytes Compress(Stage&& stage, const Bytes& plain) {
  // Leaves room for output larger than the input. Empty input still gets 16 bytes, of which its
  // Huffman stream needs 5.
  Bytes memory(5 * plain.size() + 16);
  EMemBuf target;
  target.setbuf(memory);
  stage->Open(&target, 'w');
  EXPECT_EQ(stage->sputn(plain), plain.size());
  stage->Finish();
  EXPECT_EQ(stage->close(), 0);
  return {target.contents().begin(), target.contents().end()};
}

struct Decoded {
  Bytes bytes;
  bool failed;
  bool operator==(const Decoded&) const = default;
};

Decoded Decompress(Stage&& stage, Bytes packed) {
  EMemBuf source;
  source.setbuf(packed);
  source.Open('r');
  stage->Open(&source, 'r');
  // Braced initializers are evaluated left to right, so failed() is asked only after ReadAll has
  // drained the stream.
  return {ReadAll(stage.get()), stage->failed()};
}

Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// The generator gives the same sequence for a seed on every platform, so failures repeat. With
// symbols at 3 the values are 0 to 2; 256 covers every byte.
Bytes Random(size_t size, unsigned symbols, unsigned seed = 1) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % symbols);
  return bytes;
}

// Weights that grow like the Fibonacci numbers give the deepest tree and the longest codes.
Bytes Skewed() {
  Bytes bytes;
  // The exchange moves b into a and adds the old a to b, so a runs 1, 1, 2, 3, 5 up to 610 for
  // symbol 14. With the closing 0xff that makes 1597 bytes.
  for (size_t symbol = 0, a = 1, b = 1; symbol < 15; ++symbol, b += std::exchange(a, b)) {
    bytes.insert(bytes.end(), a, static_cast<uint8_t>(symbol));
  }
  bytes.push_back(0xff);
  return bytes;
}

TEST(Compression, RoundTripsAcrossBufferBoundaries) {
  const Bytes inputs[] = {
      {}, {0}, Text("ab"), Bytes(3000, 'x'), Skewed(), Random(2000, 3), Random(2000, 256)};
  const std::pair<size_t, size_t> sizes[] = {{5, 5}, {10, 10}, {7, 4096}, {4096, 6}};
  for (const Codec codec : {Codec::kHuffman, Codec::kLz}) {
    for (const Bytes& plain : inputs) {
      for (const auto& [in, out] : sizes) {
        SCOPED_TRACE(testing::Message() << plain.size() << " bytes through " << in << "/" << out);
        constexpr size_t kWork = 200;  // Small, so that the dictionary wraps.
        const Bytes packed = Compress({codec, in, out, kWork}, plain);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(Decompress({codec, in, out, kWork}, packed), (Decoded{plain, false}));
      }
    }
  }
}

TEST(Compression, HuffmanWorksThroughOneByteBuffers) {
  const Bytes packed = Compress({Codec::kHuffman, 1, 1}, Skewed());
  // Buffer sizes must not show in the output, only in how often the buffers are refilled.
  EXPECT_EQ(packed, Compress({Codec::kHuffman, 4096, 4096}, Skewed()));
  EXPECT_EQ(Decompress({Codec::kHuffman, 1, 1}, packed), (Decoded{Skewed(), false}));
}

TEST(Compression, BothStagesStackAsInAPanelFile) {
  std::string text = "#";
  for (int key = 0; key < 3000; ++key)
    text += "obj Key(" + std::to_string(key % 40) + ") { a = 1 }\n";
  // The inner call runs first, so text passes through LZ and then Huffman. Reading stacks them in
  // reverse, with the Huffman stage next to the file.
  Bytes file = Compress({Codec::kHuffman, 10, 10},
                        Compress({Codec::kLz, 0x10000, 0x10000, 2000}, Text(text)));
  // The lines repeat every 40 keys, which is 870 bytes and less than the 2000-byte work buffer.
  EXPECT_LT(file.size(), text.size() / 20);

  EMemBuf source;
  source.setbuf(file);
  source.Open('r');
  Stage huffman(Codec::kHuffman, 10, 10);
  Stage lz(Codec::kLz, 0x10000, 0x10000);
  huffman->Open(&source, 'r');
  lz->Open(huffman.get(), 'r');
  EXPECT_EQ(ReadAll(lz.get()), Text(text));
  EXPECT_FALSE(lz->failed());
}

// The longer streams were made apart from this code, from the rules by which the tree changes;
// between them they exchange nodes with their siblings and with nodes elsewhere in the tree.
TEST(Compression, HuffmanKeepsTheStoredFormat) {
  const std::pair<Bytes, Bytes> cases[] = {
      {{}, {0, 0, 0, 0, 0x80}},
      {Text("aa"), {0, 0, 0, 0, 0x30, 0xa8}},
      {Text("abracadabra"), {0, 0, 0, 0, 0x30, 0x8c, 0x51, 0xcb, 0x0c, 0x7c, 0x32, 0x25, 0x40}},
      {Text("mississippi river"), {0,    0,    0,    0,    0x36, 0x8d, 0x31, 0xcc, 0xba, 0x87,
                                   0x0a, 0xdc, 0x20, 0x63, 0x94, 0x87, 0x62, 0x32, 0x9d, 0x00}},
  };
  for (const auto& [plain, packed] : cases) {
    // Both directions are checked against fixed bytes, because a round trip would still pass if
    // writer and reader changed together.
    EXPECT_EQ(Compress({Codec::kHuffman, 10, 10}, plain), packed);
    EXPECT_EQ(Decompress({Codec::kHuffman, 10, 10}, packed), (Decoded{plain, false}));
  }
}

TEST(Compression, LzReachesTheFarthestDistanceAfterTheDictionaryWraps) {
  Bytes packed;
  Bytes plain;
  for (unsigned run = 0; run < 3; ++run) {
    // Each run needs its own seed. Equal runs would repeat every 0x7fff bytes, and distance 0x8000
    // would then read the same bytes as distance 1.
    const Bytes literal = Random(0x7fff, 256, run);
    packed.insert(packed.end(), {0x7f, 0xff});
    packed.insert(packed.end(), literal.begin(), literal.end());
    plain.insert(plain.end(), literal.begin(), literal.end());
  }
  // The first two bytes are the negated distance, so 0x8000 reaches back 32768 bytes; the next two
  // are the length, 65535.
  packed.insert(packed.end(), {0x80, 0x00, 0xff, 0xff});
  // The length exceeds the distance, so the copy goes on into bytes it has itself produced.
  // Appending one byte at a time models that overlap.
  for (int i = 0; i < 0xffff; ++i) plain.push_back(plain[plain.size() - 0x8000]);
  EXPECT_EQ(Decompress({Codec::kLz, 1000, 1000}, packed), (Decoded{plain, false}));
}

TEST(Compression, DamagedAndCutOffStreamsFail) {
  const std::pair<Codec, Bytes> cases[] = {
      {Codec::kHuffman, {1, 0, 0, 0, 0x80}},        // Header.
      {Codec::kHuffman, {0, 0, 0, 0, 0x30}},        // No end code.
      {Codec::kLz, {0, 0}},                         // No such token.
      {Codec::kLz, {0, 1, 'x', 0xff, 0xfe, 0, 1}},  // Reaches before the start.
      {Codec::kLz, {0, 1, 'x', 0xff, 0xff, 0, 0}},  // Copies nothing.
      {Codec::kLz, {0, 1, 'x', 0xff, 0xff}},        // Half a header.
      {Codec::kLz, {0, 3, 'x'}},                    // Half a run.
  };
  for (const auto& [codec, packed] : cases) {
    EXPECT_TRUE(Decompress({codec, 10, 10}, packed).failed) << testing::PrintToString(packed);
  }
}

TEST(Compression, WritingFailsWhenTheTargetIsFull) {
  Bytes memory(20);
  EMemBuf target;
  target.setbuf(memory);
  Stage stage(Codec::kHuffman, 10, 10);
  stage->Open(&target, 'w');
  // Random bytes hardly shrink, so 100 of them cannot fit into the target's 20 bytes and the
  // stage's small buffers.
  EXPECT_LT(stage->sputn(Random(100, 256)), 100u);
  EXPECT_EQ(stage->close(), -1);
}

}  // namespace
}  // namespace zor
