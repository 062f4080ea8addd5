// The kernel's own intrusive list. Every operation needs interrupts masked and tests the magic
// words of all it touches; it reports what is wrong on the console and goes on. Other code uses
// base/linked_list.h.
#pragma once

#include <cstdint>
#include <span>

#include "base/pinned.h"

namespace zor {

struct DLLIST_NODE : Pinned {
  DLLIST_NODE* previous = nullptr;
  DLLIST_NODE* next = nullptr;
  uintptr_t magic = 0;
};

struct DLLIST {
  DLLIST() { Init(); }
  void Init();

  bool empty() const { return head.next == &tail; }

  DLLIST_NODE tail;
  DLLIST_NODE head;
  uintptr_t magic;
};

void DLLIST_append(DLLIST& list, DLLIST_NODE& node);
void DLLIST_insertafter(DLLIST& list, DLLIST_NODE& node, DLLIST_NODE& position);
void DLLIST_insertbefore(DLLIST& list, DLLIST_NODE& node, DLLIST_NODE& position);
void DLLIST_remove(DLLIST& list, DLLIST_NODE& node);

// Unlinks and returns the first node. The list must not be empty.
DLLIST_NODE& DLLIST_REMHEAD(DLLIST& list);

// Inserts `node` before the first node for which compare(node, that node) is positive.
void DLLIST_insert(DLLIST& list, DLLIST_NODE& node,
                   int (*compare)(const DLLIST_NODE&, const DLLIST_NODE&));

// Prints every node, with the text that `describe` writes for it.
void DLLIST_dump(const DLLIST& list, void (*describe)(const DLLIST_NODE&, std::span<char> text));

}  // namespace zor
