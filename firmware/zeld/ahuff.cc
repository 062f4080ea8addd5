#include "zeld/ahuff.h"

#include <optional>
#include <utility>

#include "base/assert.h"

namespace zor {

void AHuffTree::Reset() {
  leaves_.fill(nullptr);
  next_allocation_node = 0;
  next_allocation_ppnode = 0;
  free_blocks_ = nullptr;
  root_ = lhead = leaves_[NYT] = NewNode(NYT, 0);
  add_ref(kEndSymbol);
}

AHuffTree::Node* AHuffTree::NewNode(uint16_t symbol, uint32_t weight) {
  ZOR_ASSERT_AS(next_allocation_node < kPoolSize, "h->next_allocation_node < (MAX +2) *2");
  Node& node = nodes_[next_allocation_node++];
  node = {};
  node.symbol = symbol;
  node.weight = weight;
  return &node;
}

void AHuffTree::add_ref(uint16_t symbol) {
  ZOR_ASSERT_AS(symbol <= kEndSymbol, "ch <= MAX+1");
  if (leaves_[symbol] != nullptr) return increment(leaves_[symbol]);

  // A new branch takes NYT's place, with NYT on its left and the new leaf on its right.
  Node* leaf = leaves_[symbol] = NewNode(symbol, 1);
  Node* branch = NewNode(INTERNAL_NODE, 1);
  LinkTo(lhead) = branch;
  branch->parent = lhead->parent;
  branch->left = lhead;
  branch->right = leaf;
  lhead->parent = leaf->parent = branch;
  for (Node* node : {branch, leaf}) {
    InsertAfter(lhead, node);
    JoinBlock(node);
  }
  if (branch->parent != nullptr) increment(branch->parent);
}

void AHuffTree::increment(Node* node) {
  if (node->next != nullptr && node->next->weight == node->weight) {
    Node* leader = node->block->leader;
    if (leader != node->parent) SwapInTree(leader, node);
    SwapInList(leader, node);
  }
  LeaveBlock(node);
  ++node->weight;
  JoinBlock(node);

  Node* parent = node->parent;
  if (parent == nullptr) return;
  increment(parent);
  if (node->previous == parent) {
    SwapInList(node, parent);
    if (node->block->leader == node) node->block->leader = parent;
  }
}

AHuffTree::Node*& AHuffTree::LinkTo(const Node* node) {
  Node* parent = node->parent;
  if (parent == nullptr) return root_;
  return parent->left == node ? parent->left : parent->right;
}

// Not a plain swap: of two siblings, the leader always ends up on the left.
void AHuffTree::SwapInTree(Node* leader, Node* node) {
  LinkTo(leader) = node;
  LinkTo(node) = leader;
  std::swap(leader->parent, node->parent);
}

void AHuffTree::SwapInList(Node* a, Node* b) {
  std::swap(a->next, b->next);
  std::swap(a->previous, b->previous);
  // Neighbours now point at themselves where they should point at each other.
  for (auto [node, other] : {std::pair(a, b), std::pair(b, a)}) {
    if (node->next == node) node->next = other;
    if (node->previous == node) node->previous = other;
  }
  for (Node* node : {a, b}) {
    if (node->next != nullptr) node->next->previous = node;
    if (node->previous != nullptr) node->previous->next = node;
  }
}

void AHuffTree::InsertAfter(Node* place, Node* node) {
  node->previous = place;
  node->next = place->next;
  if (node->next != nullptr) node->next->previous = node;
  place->next = node;
}

void AHuffTree::JoinBlock(Node* node) {
  if (node->next != nullptr && node->next->weight == node->weight) {
    node->block = node->next->block;
    return;
  }
  if (free_blocks_ != nullptr) {
    node->block = std::exchange(free_blocks_, free_blocks_->next_free);
  } else {
    ZOR_ASSERT_AS(next_allocation_ppnode < kPoolSize, "h->next_allocation_ppnode < (MAX +2) *2");
    node->block = &blocks_[next_allocation_ppnode++];
  }
  node->block->leader = node;
}

void AHuffTree::LeaveBlock(Node* node) {
  if (node->previous != nullptr && node->previous->weight == node->weight) {
    node->block->leader = node->previous;
  } else {
    node->block->next_free = std::exchange(free_blocks_, node->block);
  }
}

namespace {

using Node = AHuffTree::Node;
using Progress = AHuffState::Progress;

constexpr uint8_t kHeaderBytes = 4;  // All zero.
constexpr uint8_t kByteBits = 8;

void Init(AHuffState& state) {
  state.tree.Reset();
  state.progress = {};
  state.progress.header_left = kHeaderBytes;
}

// One step of the decoder.
class Decoder {
 public:
  Decoder(AHuffState& state, ByteSpan in, MutableByteSpan out)
      : tree_(state.tree), at_(state.progress), in_(in), out_(out) {}

  CodecStep Run() {
    for (; at_.header_left > 0; --at_.header_left) {
      if (step_.consumed == in_.size()) return step_;
      if (in_[step_.consumed++] != 0) return Result(kAHuffBadHeader);
    }
    while (!at_.ended && step_.produced < out_.size()) {
      const std::optional<bool> bit = NextBit();
      if (!bit) break;
      if (at_.escape_bits_left > 0) {
        TakeEscapeBit(*bit);
      } else if (!Walk(*bit)) {
        return Result(kAHuffBadCode);
      }
    }
    return Result(at_.ended ? kAHuffEnd : 0);
  }

 private:
  std::optional<bool> NextBit() {
    if (at_.bit_count == 0) {
      if (step_.consumed == in_.size()) return std::nullopt;
      at_.byte = in_[step_.consumed++];
      at_.bit_count = kByteBits;
    }
    return (at_.byte >> --at_.bit_count & 1) != 0;
  }

  void TakeEscapeBit(bool bit) {
    at_.escape_value = static_cast<uint8_t>(at_.escape_value << 1 | bit);
    if (--at_.escape_bits_left == 0) Output(at_.escape_value);
  }

  bool Walk(bool right) {
    const Node* from = at_.walk != nullptr ? at_.walk : tree_.root();
    const Node* node = right ? from->right : from->left;
    if (node == nullptr) return false;
    at_.walk = nullptr;
    switch (node->symbol) {
      case AHuffTree::INTERNAL_NODE:
        at_.walk = node;
        break;
      case AHuffTree::NYT:
        at_.escape_bits_left = kByteBits;
        break;
      case AHuffTree::kEndSymbol:
        at_.ended = true;
        break;
      default:
        Output(static_cast<uint8_t>(node->symbol));
    }
    return true;
  }

  void Output(uint8_t byte) {
    out_[step_.produced++] = byte;
    tree_.add_ref(byte);
  }

  CodecStep Result(int status) const { return {status, step_.consumed, step_.produced}; }

  AHuffTree& tree_;
  Progress& at_;
  const ByteSpan in_;
  const MutableByteSpan out_;
  CodecStep step_;
};

// One step of the encoder. Its operations return false when the output is full, and go on where
// they stopped when they are repeated in the next step.
class Encoder {
 public:
  Encoder(AHuffState& state, MutableByteSpan out)
      : tree_(state.tree), at_(state.progress), out_(out) {}

  bool WriteHeader() {
    for (; at_.header_left > 0; --at_.header_left) {
      if (!Write(0)) return false;
    }
    return true;
  }

  bool transmit(uint16_t symbol) {
    // The code, last bit first. No path is as long as there are symbols.
    std::array<bool, AHuffTree::kSymbols + kByteBits> code;
    size_t length = 0;
    const Node* node = tree_.leaf(symbol);
    if (node == nullptr) {
      for (; length < kByteBits; ++length) code[length] = (symbol >> length & 1) != 0;
      node = tree_.leaf(AHuffTree::NYT);
    }
    for (; node->parent != nullptr; node = node->parent) {
      code[length++] = node->parent->right == node;
    }
    for (; at_.code_bits_sent < length; ++at_.code_bits_sent) {
      if (!add_bit(code[length - 1 - at_.code_bits_sent])) return false;
    }
    at_.code_bits_sent = 0;
    return true;
  }

  // The byte being assembled is written even if it holds no bit.
  bool WriteEnd() {
    at_.end_code_sent = at_.end_code_sent || transmit(AHuffTree::kEndSymbol);
    at_.ended = at_.ended || (at_.end_code_sent && Write(at_.byte));
    return at_.ended;
  }

  size_t produced() const { return produced_; }

 private:
  bool add_bit(bool bit) {
    const int shift = kByteBits - 1 - at_.bit_count;
    const auto byte = static_cast<uint8_t>(at_.byte | bit << shift);
    const bool complete = shift == 0;
    if (complete && !Write(byte)) return false;
    at_.byte = complete ? 0 : byte;
    at_.bit_count = complete ? 0 : static_cast<uint8_t>(at_.bit_count + 1);
    return true;
  }

  bool Write(uint8_t byte) {
    if (produced_ == out_.size()) return false;
    out_[produced_++] = byte;
    return true;
  }

  const AHuffTree& tree_;
  Progress& at_;
  const MutableByteSpan out_;
  size_t produced_ = 0;
};

}  // namespace

void ahuff_init_decode(AHuffState& state) { Init(state); }

void ahuff_init_encode(AHuffState& state) { Init(state); }

CodecStep ahuff_decode(AHuffState& state, ByteSpan in, MutableByteSpan out) {
  return Decoder(state, in, out).Run();
}

CodecStep ahuff_encode(AHuffState& state, ByteSpan in, MutableByteSpan out) {
  Encoder encoder(state, out);
  size_t consumed = 0;
  if (encoder.WriteHeader()) {
    while (consumed < in.size() && encoder.transmit(in[consumed])) {
      state.tree.add_ref(in[consumed++]);
    }
  }
  return {0, consumed, encoder.produced()};
}

CodecStep ahuff_flush(AHuffState& state, MutableByteSpan out) {
  Encoder encoder(state, out);
  const bool ended = encoder.WriteHeader() && encoder.WriteEnd();
  return {ended ? kAHuffEnd : 0, 0, encoder.produced()};
}

}  // namespace zor
