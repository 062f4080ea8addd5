/*
 * Keeps buffers sorted by position and free of overlap by trimming or freeing what two of them
 * share. `Insert` finds the place, cuts the new piece against its predecessor, then cuts or frees
 * the successors it covers.
 */
#include "net/reassembly_list.h"

#include <cstdint>

namespace zor {
namespace {

// How far `earlier` reaches past the start of `later`.
int Overlap(const mbuf* earlier, const mbuf* later) {
  // Read as signed, the difference survives a wrap: position 0xFFFFFFF0 with length 32 reaches 16
  // past a `later` at 0. A gap gives a negative number.
  return static_cast<int32_t>(earlier->position + earlier->len - later->position);
}

// Takes from `later` what `earlier` already has. Returns false when nothing is left of it.
bool CutOverlap(mbuf* earlier, mbuf* later) {
  const int overlap = Overlap(earlier, later);
  if (overlap >= later->len) {
    // Both end at the same byte, so the end mark must outlive the buffer that carried it.
    if (overlap == later->len && later->is_last) earlier->is_last = true;
    return false;
  }
  if (overlap > 0) {
    m_trim(later, overlap);
    later->position += overlap;
  }
  return true;
}

}  // namespace

void ReassemblyList::Insert(mbuf* piece) {
  mbuf* previous = nullptr;
  mbuf** link = &head_;
  while (*link != nullptr && static_cast<int32_t>((*link)->position - piece->position) <= 0) {
    previous = *link;
    link = &previous->nextpkt;
  }
  if (previous != nullptr && !CutOverlap(previous, piece)) {
    m_free_chain(piece);
    return;
  }

  mbuf* following = *link;
  while (following != nullptr && !CutOverlap(piece, following)) {
    mbuf* covered = following;
    following = following->nextpkt;
    m_free_chain(covered);
    --size_;
  }
  piece->nextpkt = following;
  *link = piece;
  ++size_;
}

mbuf* ReassemblyList::PopFront() {
  mbuf* piece = head_;
  if (piece == nullptr) return nullptr;
  head_ = piece->nextpkt;
  piece->nextpkt = nullptr;
  --size_;
  return piece;
}

void ReassemblyList::FreeAll() {
  while (mbuf* piece = PopFront()) m_free_chain(piece);
}

}  // namespace zor
