// The members of a document's object: the object type the JSON library is given, so that every
// find, insert, erase, iteration, pointer resolution, message and dump is still the library's.
// Members are kept in ascending order of their names (by the library's comparator), each name
// once, like the map the library uses by default, but without a tree node per member:
//
// - The flat form: the members side by side in one block of the document's memory. A parse
//   builds every object this way at its close, in one step and at its final size (AdoptSorted),
//   and finds a member by binary search. A member added or removed moves the members after it,
//   which is cheap while an object is small.
// - The tree form: once an object already holding kMaxFlatChangeSize members changes in its
//   middle, its members move into a map (one node each), so that an object built member by
//   member stays O(log n) per change however large it grows. It never goes back.
//
// Invariants (tests/unit/json/sorted_members_test.cpp):
// - flat: `block_` holds `size_` constructed members in strictly ascending name order, room
//   for `capacity_`; capacity_ is never kInTree. Empty and new: no block at all.
// - tree: capacity_ == kInTree and `block_` is the map.
// - Every change gives the strong guarantee: what throws (a name's or a value's construction,
//   a block) leaves the object as it was. Moving a member never throws.
// - Removing the last member (how values are taken apart before they go) allocates nothing.
// - Iterators and references stay valid across changes in the tree form only. A change of a
//   flat object invalidates those at and after its place, and all of them when the block grows
//   or the members move into the tree form. The library's code relies on no more: it keeps a
//   member's reference only until the next change of that object.
#pragma once

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zep {

// An object with this many members moves into the tree form at its next change in the middle.
// Moving a member is a string's and a value's move, not a copy of bytes: objects built member
// by member in shuffled order, flat against a map, took 1.04x the map's time to add and 1.2x
// to remove at 16 members, 1.7-2x and 2-3x at 32, 2.3-3.8x and 3.5-3.9x at 64 to 128 (see
// bench/README.md); lookups cost the same at every size.
inline constexpr std::size_t kMaxFlatChangeSize = 16;

template <class Key, class T, class Compare = std::less<>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class SortedMembers {
 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using key_compare = Compare;
  using allocator_type = Allocator;
  using reference = value_type&;
  using const_reference = const value_type&;
  using pointer = value_type*;
  using const_pointer = const value_type*;

 private:
  // A member in the flat form. Iterators show it as value_type, with a name that cannot be
  // changed; moving members about needs the name movable, which the second view gives. The
  // two pairs have one layout, and reading a union through the member it was not written as
  // is what both compilers of the module define.
  union Slot {
    Slot() noexcept {}
    ~Slot() {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    value_type member;
    std::pair<Key, T> movable;
  };
  using Tree = std::map<Key, T, Compare, Allocator>;
  using SlotAllocator = typename std::allocator_traits<Allocator>::template rebind_alloc<Slot>;
  using TreeAllocator = typename std::allocator_traits<Allocator>::template rebind_alloc<Tree>;
  static constexpr std::uint32_t kInTree = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::size_t kMaxFlatSize = kInTree - 1;

  template <bool Const>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = SortedMembers::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    Iterator() = default;
    // An iterator converts to a const_iterator.
    template <bool C = Const, class = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other) noexcept  // NOLINT(google-explicit-constructor)
        : slot_(other.slot_), node_(other.node_), inTree_(other.inTree_) {}

    reference operator*() const noexcept { return inTree_ ? *node_ : slot_->member; }
    pointer operator->() const noexcept { return &**this; }
    Iterator& operator++() noexcept {
      if (inTree_) {
        ++node_;
      } else {
        ++slot_;
      }
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() noexcept {
      if (inTree_) {
        --node_;
      } else {
        --slot_;
      }
      return *this;
    }
    Iterator operator--(int) noexcept {
      Iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
      return a.inTree_ ? a.node_ == b.node_ : a.slot_ == b.slot_;
    }

   private:
    friend class SortedMembers;
    friend class Iterator<!Const>;
    explicit Iterator(Slot* slot) noexcept : slot_(slot) {}
    explicit Iterator(typename Tree::iterator node) noexcept : node_(node), inTree_(true) {}

    Slot* slot_ = nullptr;
    typename Tree::iterator node_{};
    bool inTree_ = false;
  };

 public:
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  SortedMembers() noexcept = default;
  template <class InputIterator>
  SortedMembers(InputIterator first, InputIterator last) {
    try {
      for (; first != last; ++first) emplace(*first);
    } catch (...) {
      Release();
      throw;
    }
  }
  SortedMembers(std::initializer_list<value_type> members)
      : SortedMembers(members.begin(), members.end()) {}
  // A copy is flat, at the size of what it copies, whatever form that has.
  SortedMembers(const SortedMembers& other) {
    const size_type count = other.size();
    if (count == 0) return;
    if (count > kMaxFlatSize) throw std::length_error("SortedMembers: too many members");
    Slot* slots = SlotAllocator().allocate(count);
    size_type made = 0;
    try {
      for (const value_type& member : other) {
        ::new (static_cast<void*>(&slots[made].member)) value_type(member);
        ++made;
      }
    } catch (...) {
      DestroySlots(slots, made);
      SlotAllocator().deallocate(slots, count);
      throw;
    }
    block_ = slots;
    size_ = static_cast<std::uint32_t>(count);
    capacity_ = static_cast<std::uint32_t>(count);
  }
  SortedMembers(SortedMembers&& other) noexcept { StealFrom(other); }
  SortedMembers& operator=(const SortedMembers& other) {
    if (this != &other) {
      SortedMembers copy(other);
      swap(copy);
    }
    return *this;
  }
  SortedMembers& operator=(SortedMembers&& other) noexcept {
    if (this != &other) {
      Release();
      StealFrom(other);
    }
    return *this;
  }
  ~SortedMembers() { Release(); }

  allocator_type get_allocator() const noexcept { return Allocator(); }
  key_compare key_comp() const { return Compare(); }

  iterator begin() noexcept { return InTree() ? iterator(Members()->begin()) : iterator(Slots()); }
  iterator end() noexcept {
    return InTree() ? iterator(Members()->end()) : iterator(Slots() + size_);
  }
  const_iterator begin() const noexcept { return Self().begin(); }
  const_iterator end() const noexcept { return Self().end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  bool empty() const noexcept { return size() == 0; }
  size_type size() const noexcept { return InTree() ? Members()->size() : size_; }
  size_type max_size() const noexcept { return Tree().max_size(); }

  template <class K>
  iterator find(const K& key) {
    if (InTree()) return iterator(Members()->find(key));
    if constexpr (kComparedAsText<K>) {
      return iterator(Slots() + FindText(std::string_view(key)));
    } else {
      const size_type at = LowerBound(key);
      return at < size_ && !Compare()(key, Slots()[at].member.first) ? iterator(Slots() + at)
                                                                     : end();
    }
  }
  template <class K>
  const_iterator find(const K& key) const {
    return Self().find(key);
  }
  template <class K>
  size_type count(const K& key) const {
    return find(key) == end() ? 0 : 1;
  }
  template <class K>
  bool contains(const K& key) const {
    return find(key) != end();
  }

  // Adds the member unless its name is there already; then the object is unchanged (and the
  // value given is not moved from).
  template <class... Arguments>
  std::pair<iterator, bool> emplace(Arguments&&... arguments) {
    if constexpr (sizeof...(Arguments) == 2) {
      return EmplaceNamed(std::forward<Arguments>(arguments)...);
    } else {
      std::pair<Key, T> member(std::forward<Arguments>(arguments)...);
      return EmplaceNamed(std::move(member.first), std::move(member.second));
    }
  }
  std::pair<iterator, bool> insert(const value_type& member) {
    return EmplaceNamed(member.first, member.second);
  }
  std::pair<iterator, bool> insert(value_type&& member) {
    return EmplaceNamed(member.first, std::move(member.second));
  }
  template <class InputIterator>
  void insert(InputIterator first, InputIterator last) {
    for (; first != last; ++first) emplace(*first);
  }
  T& operator[](const Key& key) { return EmplaceNamed(key, T()).first->second; }
  T& operator[](Key&& key) { return EmplaceNamed(std::move(key), T()).first->second; }

  // A member that the caller knows belongs at `hint`: at the end, after every name there, it
  // is appended without a search (a copy made in the order of its source); anywhere else it
  // goes where its name says, as emplace would put it.
  template <class K, class V>
  iterator emplace_hint(const_iterator hint, K&& key, V&& value) {
    if constexpr (kComparable<std::remove_cvref_t<K>>) {
      if (!InTree() && hint == end() &&
          (size_ == 0 || Compare()(Slots()[size_ - 1].member.first, key))) {
        return InsertFlat(size_, std::forward<K>(key), std::forward<V>(value));
      }
    }
    return EmplaceNamed(std::forward<K>(key), std::forward<V>(value)).first;
  }

  // A member whose name the caller knows sorts after every name there, as in a copy made in
  // its source's order: appended without a comparison, which a copy of many short names pays
  // for in a memcmp each. In the tree form it goes where its name says.
  template <class K, class V>
  iterator AppendInOrder(K&& key, V&& value) {
    if (InTree()) return EmplaceNamed(std::forward<K>(key), std::forward<V>(value)).first;
    assert(size_ == 0 || Compare()(Slots()[size_ - 1].member.first, key));
    if (size_ == capacity_) return InsertFlat(size_, std::forward<K>(key), std::forward<V>(value));
    // Into room at the end: nothing moves, and a member that cannot be made leaves none.
    ::new (static_cast<void*>(&Slots()[size_].member))
        value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                   std::forward_as_tuple(std::forward<V>(value)));
    return iterator(Slots() + size_++);
  }

  // Room for `count` members in the flat form, so that appending that many moves nothing; an
  // object in the tree form, or one with room already, is left as it is.
  void reserve(size_type count) {
    if (InTree() || count <= capacity_ || count > kMaxFlatSize) return;
    Slot* slots = SlotAllocator().allocate(count);
    Relocate(Slots(), Slots() + size_, slots);
    if (Slots() != nullptr) SlotAllocator().deallocate(Slots(), capacity_);
    block_ = slots;
    capacity_ = static_cast<std::uint32_t>(count);
  }

  // The member after the one removed. Never throws, so that values can be taken apart member
  // by member while memory is exhausted.
  iterator erase(const_iterator position) noexcept {
    if (position.inTree_) return iterator(Members()->erase(position.node_));
    const auto at = static_cast<size_type>(position.slot_ - Slots());
    if (at + 1 != size_ && size_ >= kMaxFlatChangeSize) {
      if (auto after = TryMoveIntoTree(at)) return iterator(*after);
    }
    EraseFlat(at, 1);
    return iterator(Slots() + at);
  }
  iterator erase(iterator position) noexcept { return erase(const_iterator(position)); }
  iterator erase(const_iterator first, const_iterator last) noexcept {
    if (first.inTree_) return iterator(Members()->erase(first.node_, last.node_));
    const auto at = static_cast<size_type>(first.slot_ - Slots());
    EraseFlat(at, static_cast<size_type>(last.slot_ - first.slot_));
    return iterator(Slots() + at);
  }
  template <class K, class = std::enable_if_t<!std::is_convertible_v<const K&, const_iterator>>>
  size_type erase(const K& key) {
    const iterator member = find(key);
    if (member == end()) return 0;
    erase(member);
    return 1;
  }

  void clear() noexcept { Release(); }

  void swap(SortedMembers& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  friend void swap(SortedMembers& a, SortedMembers& b) noexcept { a.swap(b); }

  friend bool operator==(const SortedMembers& a, const SortedMembers& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend auto operator<=>(const SortedMembers& a, const SortedMembers& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

  // Fills an empty object with `count` members at once, in the flat form: member n is named
  // by nameOf(n), which names them in strictly ascending order, and takes its value moved
  // from valueOf(n). Nothing is compared. Should a name's construction throw, the values
  // already taken are moved back and the object stays empty.
  template <class NameOf, class ValueOf>
  void AdoptSorted(size_type count, NameOf&& nameOf, ValueOf&& valueOf) {
    if (count == 0) return;
    if (count > kMaxFlatSize) throw std::length_error("SortedMembers: too many members");
    Slot* slots = SlotAllocator().allocate(count);
    size_type made = 0;
    try {
      for (; made < count; ++made) {
        ::new (static_cast<void*>(&slots[made].member))
            value_type(std::piecewise_construct, std::forward_as_tuple(nameOf(made)),
                       std::forward_as_tuple(std::move(valueOf(made))));
      }
    } catch (...) {
      for (size_type n = 0; n < made; ++n) valueOf(n) = std::move(slots[n].movable.second);
      DestroySlots(slots, made);
      SlotAllocator().deallocate(slots, count);
      throw;
    }
    Release();
    block_ = slots;
    size_ = static_cast<std::uint32_t>(count);
    capacity_ = static_cast<std::uint32_t>(count);
  }

  // Whether the members lie in the flat form (for tests and benchmarks).
  bool IsFlat() const noexcept { return !InTree(); }

 private:
  bool InTree() const noexcept { return capacity_ == kInTree; }
  Slot* Slots() const noexcept { return static_cast<Slot*>(block_); }
  Tree* Members() const noexcept { return static_cast<Tree*>(block_); }
  SortedMembers& Self() const noexcept { return const_cast<SortedMembers&>(*this); }

  // The first member whose name is not less than `key`.
  template <class K>
  size_type LowerBound(const K& key) const {
    size_type first = 0;
    size_type count = size_;
    while (count > 0) {
      const size_type half = count / 2;
      if (Compare()(Slots()[first + half].member.first, key)) {
        first += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return first;
  }

  // Whether names and `key` are texts that the comparator orders byte by byte, unsigned, and
  // the shorter first where one begins the other: what a three-way comparison of their views
  // gives too.
  template <class K>
  static constexpr bool kComparedAsText =
      std::is_same_v<Compare, std::less<>>&& std::is_convertible_v<const Key&, std::string_view>&&
          std::is_convertible_v<const K&, std::string_view>;

  // Below, at or above zero as `a` comes before, is or comes after `b`. Names whose first bytes
  // differ, as most names a search passes do, are told apart here, without a call of the C
  // library's compare.
  static int CompareTexts(std::string_view a, std::string_view b) noexcept {
    if (!a.empty() && !b.empty() && a.front() != b.front()) {
      return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front()) ? -1 : 1;
    }
    return a.compare(b);
  }

  // The place of the member named `key` in the flat form, or size_ when there is none. Each
  // step compares one name three ways and stops at the name looked for, so that a find takes
  // one comparison a step and none after, where a lower bound takes one more to tell a match.
  size_type FindText(std::string_view key) const noexcept {
    size_type first = 0;
    size_type last = size_;
    while (first < last) {
      const size_type middle = first + (last - first) / 2;
      const int order = CompareTexts(key, std::string_view(Slots()[middle].member.first));
      if (order == 0) return middle;
      if (order < 0) {
        last = middle;
      } else {
        first = middle + 1;
      }
    }
    return size_;
  }

  // Whether `key` is compared with the names as it is.
  template <class K>
  static constexpr bool kComparable =
      std::is_invocable_r_v<bool, const Compare&, const Key&, const K&>&&
          std::is_invocable_r_v<bool, const Compare&, const K&, const Key&>;

  // A name of another string type is looked for through a view of its text, so that a name
  // is only ever made in its member.
  template <class K, class V>
  std::pair<iterator, bool> EmplaceNamed(K&& key, V&& value) {
    using Given = std::remove_cvref_t<K>;
    if constexpr (kComparable<Given>) {
      return EmplaceLookedUp(key, std::forward<K>(key), std::forward<V>(value));
    } else if constexpr (std::is_convertible_v<const Given&, std::string_view> &&
                         kComparable<std::string_view>) {
      const std::string_view view(key);
      return EmplaceLookedUp(view, std::forward<K>(key), std::forward<V>(value));
    } else {
      Key made(std::forward<K>(key));
      return EmplaceLookedUp(made, std::move(made), std::forward<V>(value));
    }
  }

  // `lookedUp` is `key`, or names the same text; the name is made from `key`.
  template <class L, class K, class V>
  std::pair<iterator, bool> EmplaceLookedUp(const L& lookedUp, K&& key, V&& value) {
    if (InTree()) {
      const auto hint = Members()->lower_bound(lookedUp);
      if (hint != Members()->end() && !Compare()(lookedUp, hint->first)) {
        return {iterator(hint), false};
      }
      return {iterator(Members()->emplace_hint(hint, std::piecewise_construct,
                                               std::forward_as_tuple(std::forward<K>(key)),
                                               std::forward_as_tuple(std::forward<V>(value)))),
              true};
    }
    const size_type at = LowerBound(lookedUp);
    if (at < size_ && !Compare()(lookedUp, Slots()[at].member.first)) {
      return {iterator(Slots() + at), false};
    }
    if (at != size_ && size_ >= kMaxFlatChangeSize && TryMoveIntoTree(kNone)) {
      return EmplaceLookedUp(lookedUp, std::forward<K>(key), std::forward<V>(value));
    }
    return {InsertFlat(at, std::forward<K>(key), std::forward<V>(value)), true};
  }

  // Makes the member at `at`, moving those from there on one place up, into a larger block
  // when the object's is full.
  template <class K, class V>
  iterator InsertFlat(size_type at, K&& key, V&& value) {
    if (size_ < capacity_) {
      Relocate(Slots() + at, Slots() + size_, Slots() + at + 1);
      try {
        ::new (static_cast<void*>(&Slots()[at].member))
            value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                       std::forward_as_tuple(std::forward<V>(value)));
      } catch (...) {
        Relocate(Slots() + at + 1, Slots() + size_ + 1, Slots() + at);
        throw;
      }
      ++size_;
      return iterator(Slots() + at);
    }
    if (size_ == kMaxFlatSize) throw std::length_error("SortedMembers: too many members");
    const size_type capacity =
        std::min<size_type>(kMaxFlatSize, std::max<size_type>(1, size_type{2} * size_));
    Slot* slots = SlotAllocator().allocate(capacity);
    try {
      ::new (static_cast<void*>(&slots[at].member))
          value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                     std::forward_as_tuple(std::forward<V>(value)));
    } catch (...) {
      SlotAllocator().deallocate(slots, capacity);
      throw;
    }
    Relocate(Slots(), Slots() + at, slots);
    Relocate(Slots() + at, Slots() + size_, slots + at + 1);
    if (Slots() != nullptr) SlotAllocator().deallocate(Slots(), capacity_);
    block_ = slots;
    ++size_;
    capacity_ = static_cast<std::uint32_t>(capacity);
    return iterator(Slots() + at);
  }

  void EraseFlat(size_type at, size_type count) noexcept {
    if (count == 0) return;
    DestroySlots(Slots() + at, count);
    Relocate(Slots() + at + count, Slots() + size_, Slots() + at);
    size_ -= static_cast<std::uint32_t>(count);
  }

  static constexpr size_type kNone = static_cast<size_type>(-1);

  // Moves the members into the tree form, all but the one at `left` (kNone: all), which is
  // destroyed: the node after where it was, or the end. Nothing, and the object as it was,
  // when memory for the tree runs out.
  std::optional<typename Tree::iterator> TryMoveIntoTree(size_type left) noexcept {
    Tree* tree = nullptr;
    try {
      tree = TreeAllocator().allocate(1);
    } catch (...) {
      return std::nullopt;
    }
    ::new (static_cast<void*>(tree)) Tree();
    auto after = tree->end();
    size_type moved = 0;
    try {
      for (; moved < size_; ++moved) {
        if (moved == left) continue;
        std::pair<Key, T>& member = Slots()[moved].movable;
        const auto node =
            tree->emplace_hint(tree->end(), std::move(member.first), std::move(member.second));
        if (moved == left + 1) after = node;
      }
    } catch (...) {
      // Every member moved so far goes back where it came from, in order.
      for (size_type n = 0; n < moved; ++n) {
        if (n == left) continue;
        auto node = tree->extract(tree->begin());
        Slots()[n].movable.first.swap(node.key());
        Slots()[n].movable.second.swap(node.mapped());
      }
      tree->~Tree();
      TreeAllocator().deallocate(tree, 1);
      return std::nullopt;
    }
    DestroySlots(Slots(), size_);
    SlotAllocator().deallocate(Slots(), capacity_);
    block_ = tree;
    size_ = 0;
    capacity_ = kInTree;
    return after;
  }

  // Moves the members of [first, last) to start at `to`, leaving their places unmade; in
  // either direction, overlapping or not.
  static void Relocate(Slot* first, Slot* last, Slot* to) noexcept {
    if (to < first) {
      for (; first != last; ++first, ++to) RelocateOne(*first, *to);
    } else if (to > first) {
      for (Slot* target = to + (last - first); last != first;) RelocateOne(*--last, *--target);
    }
  }
  static void RelocateOne(Slot& from, Slot& to) noexcept {
    ::new (static_cast<void*>(&to.member))
        value_type(std::move(from.movable.first), std::move(from.movable.second));
    from.member.~value_type();
  }
  static void DestroySlots(Slot* slots, size_type count) noexcept {
    for (size_type n = 0; n < count; ++n) slots[n].member.~value_type();
  }

  void Release() noexcept {
    if (InTree()) {
      Members()->~Tree();
      TreeAllocator().deallocate(Members(), 1);
    } else if (Slots() != nullptr) {
      DestroySlots(Slots(), size_);
      SlotAllocator().deallocate(Slots(), capacity_);
    }
    block_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  void StealFrom(SortedMembers& other) noexcept {
    block_ = other.block_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.block_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }

  // The flat form's members, or the tree form's map: one word, so that the object, which the
  // library allocates on its own, takes 16 bytes.
  void* block_ = nullptr;
  std::uint32_t size_ = 0;      // the flat form's members
  std::uint32_t capacity_ = 0;  // the flat form's room, or kInTree
};

}  // namespace zep
