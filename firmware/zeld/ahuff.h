// Adaptive Huffman coding. Encoder and decoder grow the same tree from the bytes seen so far, so
// the rules by which the tree changes are part of the file format (docs/configuration.md).
#pragma once

#include <array>
#include <cstdint>

#include "zeld/codec.h"

namespace zor {

// The coding tree. Besides the tree, all nodes form a list in order of weight, each after its
// children. A run of equal weights in that list is a block, and its last node leads it.
class AHuffTree {
 public:
  // The symbols above the byte values.
  static constexpr uint16_t NYT = 256;  // "Not yet transmitted": the byte's 8 bits follow.
  static constexpr uint16_t kEndSymbol = 257;
  static constexpr uint16_t INTERNAL_NODE = 258;
  static constexpr size_t kSymbols = 258;

  struct Node;
  struct Block {
    Node* leader;
    Block* next_free;
  };
  struct Node {
    uint32_t weight;
    uint16_t symbol;
    Node* left;
    Node* right;
    Node* parent;
    Node* next;
    Node* previous;
    Block* block;
  };

  // Makes the starting tree, which holds NYT and the end symbol.
  void Reset();
  // Counts one more of `symbol`.
  void add_ref(uint16_t symbol);

  const Node* root() const { return root_; }
  // Null for a byte that has not been seen.
  const Node* leaf(uint16_t symbol) const { return leaves_[symbol]; }

 private:
  static constexpr size_t kPoolSize = kSymbols * 2;

  void increment(Node* node);
  Node* NewNode(uint16_t symbol, uint32_t weight);
  void InsertAfter(Node* place, Node* node);
  void SwapInTree(Node* leader, Node* node);
  void SwapInList(Node* a, Node* b);
  void JoinBlock(Node* node);
  void LeaveBlock(Node* node);
  // The pointer through which `node` hangs in the tree.
  Node*& LinkTo(const Node* node);

  std::array<Node*, kSymbols> leaves_{};
  std::array<Node, kPoolSize> nodes_{};
  std::array<Block, kPoolSize> blocks_{};
  size_t next_allocation_node = 0;
  size_t next_allocation_ppnode = 0;
  Block* free_blocks_ = nullptr;
  Node* root_ = nullptr;
  Node* lhead = nullptr;  // The NYT leaf, always first in the list.
};

// One coder, of either direction.
struct AHuffState {
  struct Progress {
    uint8_t header_left = 0;  // Header bytes still to come.
    uint8_t byte = 0;         // The byte being read or assembled,
    uint8_t bit_count = 0;    // and how many bits it holds.
    bool ended = false;

    const AHuffTree::Node* walk = nullptr;  // Decoder: where the walk down the tree stands.
    uint8_t escape_bits_left = 0;
    uint8_t escape_value = 0;

    uint16_t code_bits_sent = 0;  // Encoder: how much of the current code is out.
    bool end_code_sent = false;
  };

  AHuffTree tree;
  Progress progress;
};

// Statuses besides 0, "call again".
inline constexpr int kAHuffEnd = 1;
inline constexpr int kAHuffBadCode = -1;
inline constexpr int kAHuffBadHeader = -2;

void ahuff_init_decode(AHuffState& state);
// Reports kAHuffEnd from the step that meets the end symbol onward.
CodecStep ahuff_decode(AHuffState& state, ByteSpan in, MutableByteSpan out);

void ahuff_init_encode(AHuffState& state);
// A byte whose code did not fit is not consumed and must be offered again.
CodecStep ahuff_encode(AHuffState& state, ByteSpan in, MutableByteSpan out);
// Ends the stream, once all input is consumed. Call it until it reports kAHuffEnd.
CodecStep ahuff_flush(AHuffState& state, MutableByteSpan out);

}  // namespace zor
