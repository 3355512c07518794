#pragma once

// A double-ended queue in one block that wraps around, with the calls of
// std::deque a timeline uses. Appending at a full cap and trimming the front
// reuses the trimmed entry's place: no block per few entries comes and goes.

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace velk::chat {

template <class T>
class Ring {
  template <bool Const>
  class Iter {
    using Owner = std::conditional_t<Const, const Ring, Ring>;

   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    Iter() = default;
    Iter(Owner* ring, std::size_t at) : ring_(ring), at_(at) {}
    // A mutable iterator converts to a constant one.
    template <bool C = Const>
      requires C
    Iter(const Iter<false>& o) : ring_(o.ring_), at_(o.at_) {}  // NOLINT: implicit on purpose

    reference operator*() const { return (*ring_)[at_]; }
    pointer operator->() const { return &(*ring_)[at_]; }
    reference operator[](difference_type n) const { return (*ring_)[at_ + static_cast<std::size_t>(n)]; }
    Iter& operator++() {
      ++at_;
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++at_;
      return old;
    }
    Iter& operator--() {
      --at_;
      return *this;
    }
    Iter operator--(int) {
      Iter old = *this;
      --at_;
      return old;
    }
    Iter& operator+=(difference_type n) {
      at_ += static_cast<std::size_t>(n);
      return *this;
    }
    Iter& operator-=(difference_type n) {
      at_ -= static_cast<std::size_t>(n);
      return *this;
    }
    friend Iter operator+(Iter it, difference_type n) { return it += n; }
    friend Iter operator+(difference_type n, Iter it) { return it += n; }
    friend Iter operator-(Iter it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.at_ <=> b.at_; }

   private:
    friend class Ring;
    friend class Iter<true>;
    Owner* ring_ = nullptr;
    std::size_t at_ = 0;
  };

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  Ring() = default;
  explicit Ring(size_type n) {
    reserve(n);
    while (size_ < n) emplace_back();
  }
  Ring(std::initializer_list<T> items) {
    reserve(items.size());
    for (const T& v : items) emplace_back(v);
  }
  Ring(const Ring& o) {
    reserve(o.size_);
    for (const T& v : o) emplace_back(v);
  }
  Ring(Ring&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        mask_(std::exchange(o.mask_, 0)),
        head_(std::exchange(o.head_, 0)),
        size_(std::exchange(o.size_, 0)) {}
  Ring& operator=(const Ring& o) {
    if (this != &o) {
      Ring copy(o);
      swap(copy);
    }
    return *this;
  }
  Ring& operator=(Ring&& o) noexcept {
    if (this != &o) {
      Ring gone(std::move(*this));
      swap(o);
    }
    return *this;
  }
  ~Ring() {
    clear();
    release(data_);
  }


  void swap(Ring& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(mask_, o.mask_);
    std::swap(head_, o.head_);
    std::swap(size_, o.size_);
  }

  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] size_type capacity() const { return data_ ? mask_ + 1 : 0; }

  T& operator[](size_type i) { return data_[(head_ + i) & mask_]; }
  const T& operator[](size_type i) const { return data_[(head_ + i) & mask_]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // Room for n entries without moving any; a power of two.
  void reserve(size_type n) {
    if (n > capacity()) regrow(std::bit_ceil(std::max<size_type>(n, 8)));
  }

  template <class... A>
  T& emplace_back(A&&... args) {
    if (size_ == capacity()) {
      // Made in the new block first: the arguments may be entries.
      const size_type n = next_capacity();
      T* fresh = allocate(n);
      construct_or_release(fresh, n, size_, std::forward<A>(args)...);
      adopt(fresh, n, 0);
      return data_[size_++];
    }
    T* at = &data_[(head_ + size_) & mask_];
    std::construct_at(at, std::forward<A>(args)...);
    ++size_;
    return *at;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }

  template <class... A>
  T& emplace_front(A&&... args) {
    if (size_ == capacity()) {
      const size_type n = next_capacity();
      T* fresh = allocate(n);
      construct_or_release(fresh, n, 0, std::forward<A>(args)...);
      adopt(fresh, n, 1);
      ++size_;
      return data_[0];
    }
    const size_type slot = (head_ + mask_) & mask_;
    T* at = &data_[slot];
    std::construct_at(at, std::forward<A>(args)...);
    head_ = slot;
    ++size_;
    return *at;
  }
  void push_front(const T& v) { emplace_front(v); }
  void push_front(T&& v) { emplace_front(std::move(v)); }

  void pop_front() {
    std::destroy_at(&front());
    head_ = (head_ + 1) & mask_;
    --size_;
  }
  void pop_back() {
    std::destroy_at(&back());
    --size_;
  }

  // The entries from `pos` on move one place back.
  iterator insert(const_iterator pos, T&& v) {
    const size_type at = pos.at_;
    if (at == 0) {
      emplace_front(std::move(v));
      return begin();
    }
    if (at == size_) {
      emplace_back(std::move(v));
      return {this, at};
    }
    reserve(size_ + 1);
    emplace_back(std::move(back()));
    for (size_type i = size_ - 2; i > at; --i) (*this)[i] = std::move((*this)[i - 1]);
    (*this)[at] = std::move(v);
    return {this, at};
  }
  iterator insert(const_iterator pos, const T& v) { return insert(pos, T(v)); }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type from = first.at_;
    const size_type count = last.at_ - from;
    if (count == 0) return {this, from};
    if (from == 0) {
      for (size_type k = 0; k < count; ++k) pop_front();
      return begin();
    }
    for (size_type i = from; i + count < size_; ++i) (*this)[i] = std::move((*this)[i + count]);
    for (size_type k = 0; k < count; ++k) pop_back();
    return {this, from};
  }

  void clear() {
    while (size_ > 0) pop_back();
    head_ = 0;
  }

  friend bool operator==(const Ring& a, const Ring& b) { return std::ranges::equal(a, b); }

 private:
  [[nodiscard]] size_type next_capacity() const { return capacity() == 0 ? 8 : capacity() * 2; }

  static T* allocate(size_type n) { return std::allocator<T>().allocate(n); }
  void release(T* p) {
    if (p) std::allocator<T>().deallocate(p, mask_ + 1);
  }
  template <class... A>
  static void construct_or_release(T* fresh, size_type n, size_type at, A&&... args) {
    try {
      std::construct_at(&fresh[at], std::forward<A>(args)...);
    } catch (...) {
      std::allocator<T>().deallocate(fresh, n);
      throw;
    }
  }

  // Takes a block of n places, the entries moved to it in order from
  // `offset` on.
  void adopt(T* fresh, size_type n, size_type offset) {
    for (size_type i = 0; i < size_; ++i) {
      T& from = (*this)[i];
      std::construct_at(&fresh[offset + i], std::move(from));
      std::destroy_at(&from);
    }
    release(data_);
    data_ = fresh;
    mask_ = n - 1;
    head_ = 0;
  }

  // Moves the entries, in order from the front, into a block of n places.
  void regrow(size_type n) { adopt(allocate(n), n, 0); }

  T* data_ = nullptr;
  size_type mask_ = 0;
  size_type head_ = 0;
  size_type size_ = 0;
};

}  // namespace velk::chat
