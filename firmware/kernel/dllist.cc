#include "kernel/dllist.h"

#include <array>

#include "arch/cpu.h"
#include "kernel/console.h"
#include "kernel/thread.h"

namespace zor {
namespace {

constexpr uintptr_t kListMagic = 0xdeadcafe;
constexpr uintptr_t kNodeMagic = 0xcafebabe;

uintptr_t MagicOf(const DLLIST& list) { return reinterpret_cast<uintptr_t>(&list) ^ kListMagic; }
uintptr_t MagicOf(const DLLIST_NODE& node) {
  return reinterpret_cast<uintptr_t>(&node) ^ kNodeMagic;
}

bool IsSound(const auto& list_or_node) { return list_or_node.magic == MagicOf(list_or_node); }

void CheckMasked(const char* operation) {
  if (cpu_interrupts_enabled()) {
    kprintf("NOT IN A CRITICAL SECTION: %s (%p)\n", operation, kthread_self());
  }
}

void CheckList(const char* operation, const DLLIST& list, const DLLIST_NODE& node) {
  CheckMasked(operation);
  if (!IsSound(list)) {
    kprintf("%s: l=%p n=%p bad magic (%p %.16s)\n", operation, &list, &node, kthread_self(),
            kthread_self_name());
  }
}

[[gnu::cold, gnu::noinline]] void ReportUnsoundRemoval(const DLLIST& list,
                                                       const DLLIST_NODE& node) {
  if (!IsSound(list)) {
    kprintf("DLLIST_remove l=%p n=%p list bad magic (%p %.16s)\n", &list, &node, kthread_self(),
            kthread_self_name());
  }
  if (!IsSound(node)) {
    kprintf("DLLIST_remove l=%p n=%p node bad magic(%08x != %08x) (%p %.16s)\n", &list, &node,
            static_cast<unsigned>(node.magic), static_cast<unsigned>(MagicOf(node)), kthread_self(),
            kthread_self_name());
  }
}

void Link(DLLIST_NODE& previous, DLLIST_NODE& node, DLLIST_NODE& next) {
  node.previous = &previous;
  node.next = &next;
  node.magic = MagicOf(node);
  previous.next = &node;
  next.previous = &node;
}

}  // namespace

void DLLIST::Init() {
  head.previous = nullptr;
  head.next = &tail;
  head.magic = MagicOf(head);
  tail.previous = &head;
  tail.next = nullptr;
  tail.magic = MagicOf(tail);
  magic = MagicOf(*this);
}

void DLLIST_append(DLLIST& list, DLLIST_NODE& node) {
  if (!IsSound(list)) {
    kprintf("DLLIST_append: l=%p n=%p bad magic (%p %.16s)\n", &list, &node, kthread_self(),
            kthread_self_name());
  }
  DLLIST_insertafter(list, node, *list.tail.previous);
}

void DLLIST_insertafter(DLLIST& list, DLLIST_NODE& node, DLLIST_NODE& position) {
  CheckList("DLLIST_insertafter", list, node);
  if (!IsSound(position)) {
    kprintf("DLLIST_insertafter l=%p n=%p p=%p bad magic (%p %.16s)\n", &list, &node, &position,
            kthread_self(), kthread_self_name());
  }
  Link(position, node, *position.next);
}

void DLLIST_insertbefore(DLLIST& list, DLLIST_NODE& node, DLLIST_NODE& position) {
  CheckList("DLLIST_insertbefore", list, node);
  if (!IsSound(position)) {
    kprintf("%s: l=%p n=%p p=%p bad magic (%p %.16s)\n", "DLLIST_insertbefore", &list, &node,
            &position, kthread_self(), kthread_self_name());
  }
  Link(*position.previous, node, position);
}

void DLLIST_remove(DLLIST& list, DLLIST_NODE& node) {
  CheckMasked("DLLIST_remove");
  if (!IsSound(list) || !IsSound(node)) {
    ReportUnsoundRemoval(list, node);
    if (!IsSound(node) && node.next == nullptr) return;  // Unlinked already: nothing to follow.
  }
  node.previous->next = node.next;
  node.next->previous = node.previous;
  node.previous = node.next = nullptr;
  node.magic = ~MagicOf(node);
}

DLLIST_NODE& DLLIST_REMHEAD(DLLIST& list) {
  CheckMasked("DLLIST_REMHEAD");
  if (!IsSound(list)) {
    kprintf("DLLIST_REMHEAD: l=%p bad magic (%p %.16s)\n", &list, kthread_self(),
            kthread_self_name());
  }
  DLLIST_NODE& node = *list.head.next;
  DLLIST_remove(list, node);
  return node;
}

void DLLIST_insert(DLLIST& list, DLLIST_NODE& node,
                   int (*compare)(const DLLIST_NODE&, const DLLIST_NODE&)) {
  CheckMasked("DLLIST_insert");
  if (!IsSound(list)) {
    kprintf("%s: l=%p n=%p bad magic (%p)\n", "DLLIST_insert", &list, &node, kthread_self());
  }
  DLLIST_NODE* position = list.head.next;
  while (position != &list.tail && compare(node, *position) <= 0) position = position->next;
  DLLIST_insertbefore(list, node, *position);
}

void DLLIST_dump(const DLLIST& list, void (*describe)(const DLLIST_NODE&, std::span<char> text)) {
  kprintf("DLLIST %p:\n", &list);
  for (const DLLIST_NODE* node = list.head.next; node != &list.tail; node = node->next) {
    std::array<char, 64> text{};
    describe(*node, text);
    kprintf("  l=%p n=%p (%p.%p) %s\n", &list, node, node->previous, node->next, text.data());
  }
  kprintf("DLLIST %p end\n", &list);
}

}  // namespace zor
