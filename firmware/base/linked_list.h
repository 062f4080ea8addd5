// An intrusive doubly linked list: the links live in the listed objects, so nothing is allocated.
// It has no lock.
#pragma once

#include <cstddef>

#include "base/pinned.h"

namespace zor {

// The links. An object that can be on several lists at once derives from one node per list, each
// with a `Tag` of its own.
template <typename Tag = void>
class ListNode : Pinned {
 public:
  bool on_list() const { return owner_ != nullptr; }

 private:
  template <typename, typename>
  friend class CLinkedList;

  ListNode* next_ = nullptr;
  ListNode* previous_ = nullptr;
  const void* owner_ = nullptr;
};

// A list of `T`, which derives publicly from ListNode<Tag>. All-zero memory is an empty list.
// Operations that return bool return false for a null argument.
template <typename T, typename Tag = void>
class CLinkedList : Pinned {
 public:
  // The object that an iterator stands on may be removed while iterating.
  class Iterator {
   public:
    explicit Iterator(T* object) : object_(object), next_(After(object)) {}
    T& operator*() const { return *object_; }
    Iterator& operator++() { return *this = Iterator(next_); }
    bool operator==(const Iterator& other) const { return object_ == other.object_; }

   private:
    static T* After(T* object) { return object ? Object(Links(object)->next_) : nullptr; }
    T* object_;
    T* next_;
  };

  // Forgets the contents without touching them.
  void Init() {
    head_ = tail_ = nullptr;
    count_ = 0;
  }

  bool AddHead(T* object) { return Link(nullptr, object, head_); }
  bool AddTail(T* object) { return Link(tail_, object, nullptr); }
  bool InsertBefore(T* reference, T* object) {
    return reference != nullptr && Link(Links(reference)->previous_, object, reference);
  }
  bool InsertAfter(T* reference, T* object) {
    return reference != nullptr && Link(reference, object, Links(reference)->next_);
  }

  // Also returns false, and changes nothing, for an object that is not on this list.
  bool Remove(T* object) {
    if (!Contains(object)) return false;
    Node* node = object;
    (node->previous_ ? node->previous_->next_ : head_) = node->next_;
    (node->next_ ? node->next_->previous_ : tail_) = node->previous_;
    node->next_ = node->previous_ = nullptr;
    node->owner_ = nullptr;
    --count_;
    return true;
  }

  // Removes and returns the first object; null when there is none.
  T* RemoveHead() {
    T* object = GetHead();
    Remove(object);
    return object;
  }

  T* GetHead() const { return Object(head_); }
  T* GetTail() const { return Object(tail_); }

  // The neighbour of `object`, or the object at the near end when that is null. Past the far end
  // comes null, or with `wrap` the near end again.
  T* GetNext(const T* object, bool wrap = false) const {
    Node* next = object ? Links(object)->next_ : head_;
    return Object(next == nullptr && wrap ? head_ : next);
  }
  T* GetPrev(const T* object, bool wrap = false) const {
    Node* previous = object ? Links(object)->previous_ : tail_;
    return Object(previous == nullptr && wrap ? tail_ : previous);
  }

  // The object `index` places from the head; null past the end.
  T* GetAt(size_t index) const {
    T* object = GetHead();
    for (; object != nullptr && index != 0; --index) object = GetNext(object);
    return object;
  }

  bool Contains(const T* object) const { return object && Links(object)->owner_ == this; }
  bool NotEmpty() const { return head_ != nullptr; }
  size_t GetCount() const { return count_; }
  size_t GetSize() const { return count_; }

  Iterator begin() const { return Iterator(GetHead()); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  using Node = ListNode<Tag>;

  static T* Object(Node* node) { return static_cast<T*>(node); }
  static const Node* Links(const T* object) { return object; }

  bool Link(Node* previous, Node* node, Node* next) {
    if (node == nullptr) return false;
    node->previous_ = previous;
    node->next_ = next;
    node->owner_ = this;
    (previous ? previous->next_ : head_) = node;
    (next ? next->previous_ : tail_) = node;
    ++count_;
    return true;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  size_t count_ = 0;
};

}  // namespace zor
