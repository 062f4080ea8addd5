// A registry of the board's physical address map: a tree of named spaces and the segments claimed
// in them. It allocates no memory; every node belongs to its caller and must live for good.
#pragma once

#include <cstdint>

#include "base/pinned.h"

namespace zor {

struct space_t : Pinned {
  const char* name = nullptr;
  uint64_t base = 0;
  uint64_t size = 0;
  space_t* next_sibling = nullptr;
  space_t* parent = nullptr;
  space_t* first_child = nullptr;  // Children are in order of address.
  bool is_space = false;
};

// Lets `node` accept children. It keeps its name, base and size.
void space_init(space_t& node);
// Makes `node` the space "root", which spans all 32-bit addresses.
void space_set_root(space_t& node);

// Each claims `segment` within `space` and returns 0, or -1 when it does not fit: in the first gap
// with that alignment; at an address; at an offset from the base of the space.
int space_alloc(space_t& segment, const char* name, uint64_t size, uint64_t alignment,
                space_t& space);
int space_reserve(space_t& segment, const char* name, uint64_t base, uint64_t size, space_t& space);
int space_reserve_offset(space_t& segment, const char* name, uint64_t offset, uint64_t size,
                         space_t& space);

inline uint64_t space_base(const space_t& node) { return node.base; }
inline uint64_t space_size(const space_t& node) { return node.size; }
// The last address.
inline uint64_t space_end(const space_t& node) { return node.base + node.size - 1; }
inline uint64_t space_offset(const space_t& node) { return node.base - node.parent->base; }

// Prints the tree.
void space_dump();

}  // namespace zor
