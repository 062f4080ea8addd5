// Both decoders on any bytes, alone and stacked as for a panel's file; and whatever the encoders
// make of those bytes must decode to them again.

#include <utility>

#include "base/bytes.h"
#include "tests/fuzz/fuzzer.h"
#include "zeld/comp_buf.h"
#include "zeld/mem_buf.h"

namespace zor::test {
namespace {

using Buffer = std::vector<uint8_t>;

// Both codecs with buffers of the sizes that the input's first bytes choose.
struct Codecs {
  // Takes its own copy of the sizes, so two Codecs made from the same input get equal buffers, as
  // encoder and decoder do in the round trip. The added constants keep each buffer from being
  // empty: a byte of 20 gives 28, 84, 24, 25 and 384.
  explicit Codecs(Input sizes)
      : huffman_in(sizes.Byte() + 8),
        huffman_out(sizes.Byte() + 64),
        lz_in(sizes.Byte() + 4),
        lz_out(sizes.Byte() + 5),
        dictionary(sizes.Byte() * 16 + 64) {}

  // Must stay above the codecs, which are handed these buffers: members are initialised in the
  // order of declaration. That order also decides which size byte goes to which buffer.
  Buffer huffman_in, huffman_out, lz_in, lz_out, dictionary;
  AHuffCompBuf huffman{huffman_in, huffman_out};
  LzCompBuf lz{dictionary, lz_in, lz_out};
};
// One for each call of Byte in the constructor of Codecs.
constexpr size_t kSizeBytes = 5;

// The values are bits, so kBoth passes both tests in Decode.
enum Layers { kHuffman = 1, kLz = 2, kBoth = 3 };

std::string Decode(Codecs&& codecs, Layers layers, const std::string& packed) {
  constexpr size_t kEnough = 10000;  // A few bytes can stand for gigabytes.
  Buffer memory(packed.begin(), packed.end());
  EMemBuf source;
  source.setbuf(memory);
  source.Open('r');
  EStreamBuf* stream = &source;
  // Puts the codec on top of the stream so far: it reads from the old one and becomes the one to
  // read. With both layers, LZ draws on Huffman, and that on memory.
  if (layers & kHuffman) codecs.huffman.Open(std::exchange(stream, &codecs.huffman), 'r');
  if (layers & kLz) codecs.lz.Open(std::exchange(stream, &codecs.lz), 'r');
  std::string plain;
  for (int c; plain.size() < kEnough && (c = stream->sbumpc()) != EStreamBuf::kEnd;) {
    plain += static_cast<char>(c);
  }
  return plain;
}

std::string Encode(Codecs&& codecs, const std::string& plain) {
  Buffer memory(10 * plain.size() + 64);
  EMemBuf target;
  target.setbuf(memory);
  codecs.huffman.Open(&target, 'w');
  codecs.lz.Open(&codecs.huffman, 'w');
  // Closing the LZ layer may still pass data down, so it comes before the Huffman layer is
  // finished and closed.
  bool written = codecs.lz.sputn(AsBytes(plain)) == plain.size() && codecs.lz.close() == 0;
  codecs.huffman.Finish();
  written &= codecs.huffman.close() == 0;
  Require(written, "the encoders refused data");
  return std::string(AsText(target.contents()));
}

class CompressionFuzzer : public Fuzzer {
 public:
  void Run(Input input) override {
    const std::string size_bytes = input.Take(kSizeBytes);
    const Input sizes(size_bytes);
    const std::string data = input.Rest();
    for (const Layers layers : {kHuffman, kLz, kBoth}) Decode(Codecs(sizes), layers, data);
    // Data longer than kEnough would fail here, as Decode stops at that size.
    Require(Decode(Codecs(sizes), kBoth, Encode(Codecs(sizes), data)) == data,
            "the round trip changed the data");
  }
};

Strings Seeds() {
  const std::string sizes(kSizeBytes, 20);
  const std::string text = "object Key(1) { source = 1 } object Key(2) { source = 2 }";
  const std::string packed = Encode(Codecs(Input{sizes}), text);
  // Plain text, both layers, and the LZ layer alone, which is left once Huffman is undone.
  return {sizes + text, sizes + packed, sizes + Decode(Codecs(Input{sizes}), kHuffman, packed)};
}

const bool kRegistered = Register<CompressionFuzzer>({"compression", 1024, 0, Seeds});

}  // namespace
}  // namespace zor::test
