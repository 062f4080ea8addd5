// Pieces of a datagram or a byte stream that came out of order: sorted by `mbuf::position`, with
// every overlap cut away. Positions may wrap.
#pragma once

#include "net/mbuf.h"

namespace zor {

class ReassemblyList {
 public:
  // Takes one buffer with `position` and `is_last` set. It is freed if it adds nothing.
  void Insert(mbuf* piece);

  // The earliest piece, or null. The others follow through `nextpkt`.
  mbuf* front() const { return head_; }
  mbuf* PopFront();

  void FreeAll();
  int size() const { return size_; }

 private:
  mbuf* head_ = nullptr;
  int size_ = 0;
};

}  // namespace zor
