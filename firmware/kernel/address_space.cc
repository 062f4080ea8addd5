/*
 * Hands out address ranges that do not overlap. Each space links its segments in a list sorted by
 * base, using nodes that the callers provide and must keep alive. space_alloc() picks a base and
 * leaves the checks and the linking to space_reserve(). There is no lock here.
 */
#include "kernel/address_space.h"

#include <algorithm>

#include "base/numbers.h"
#include "kernel/console.h"

namespace zor {
namespace {

space_t* root;

uint64_t Limit(const space_t& node) { return node.base + node.size; }

void Dump(const space_t& node, int indent) {
  kprintf(node.is_space ? "%*.*sspace %010qx size %010qx \"%s\"\n"
                        : "%*.*s  segment %010qx size %010qx \"%s\"\n",
          indent, indent, "", static_cast<unsigned long long>(node.base),
          static_cast<unsigned long long>(node.size), node.name);
  for (const space_t* child = node.first_child; child != nullptr; child = child->next_sibling) {
    Dump(*child, child->is_space ? indent + 2 : indent);
  }
}

}  // namespace

// Call it after space_reserve(), which marks the node as a plain segment again.
void space_init(space_t& node) {
  node.is_space = true;
  node.first_child = nullptr;
}

void space_set_root(space_t& node) {
  node.name = "root";
  node.base = 0;
  node.size = uint64_t{1} << 32;
  space_init(node);
  root = &node;
}

int space_alloc(space_t& segment, const char* name, uint64_t size, uint64_t alignment,
                space_t& space) {
  alignment = std::max<uint64_t>(alignment, 1);
  uint64_t base = RoundUp(space.base, alignment);
  // First fit: with 0x0-0x1000 and 0x3000-0x4000 taken, a request for 0x1000 moves on to base
  // 0x1000 and stops, as 0x3000 lies beyond its end at 0x2000.
  for (const space_t* child = space.first_child; child != nullptr && child->base < base + size;
       child = child->next_sibling) {
    base = RoundUp(Limit(*child), alignment);
  }
  return space_reserve(segment, name, base, size, space);
}

int space_reserve(space_t& segment, const char* name, uint64_t base, uint64_t size,
                  space_t& space) {
  // Compares `size` with the room left, because base + size could overflow.
  if (base < space.base || base > Limit(space) || size > Limit(space) - base) return -1;
  // `link` is the pointer to change, so inserting at the head needs no special case.
  space_t** link = &space.first_child;
  while (*link != nullptr && Limit(**link) <= base) link = &(*link)->next_sibling;
  if (*link != nullptr && (*link)->base < base + size) return -1;

  segment.name = name;
  segment.base = base;
  segment.size = size;
  segment.parent = &space;
  segment.first_child = nullptr;
  segment.is_space = false;
  segment.next_sibling = *link;
  *link = &segment;
  return 0;
}

int space_reserve_offset(space_t& segment, const char* name, uint64_t offset, uint64_t size,
                         space_t& space) {
  return space_reserve(segment, name, space.base + offset, size, space);
}

void space_dump() {
  if (root != nullptr) Dump(*root, 0);
}

}  // namespace zor
