// The growable array of the rendering library.
//
// Three pointers: the first element, one past the last, and the end of the
// capacity; an empty array has all three null. Elements are plain values and
// are moved by copying bytes. Destroying an array releases nothing: the arrays
// of the object model are static and live for the whole run.
#pragma once

#include <cstring>
#include <new>

// In-place quicksort of data[lo..hi], not stable: the pivot is the first
// element, and the order of equal elements is the one this procedure leaves.
// `before(a, b)` is true when a sorts strictly before b.
template <class T, class Before>
void quickSortRange(T* data, int lo, int hi, const Before& before) {
  while (lo < hi) {
    T pivot = data[lo];
    int i = lo;
    int j = hi;
    while (i < j) {
      while (i < hi && !before(pivot, data[i])) ++i;
      while (lo < j && !before(data[j], pivot)) --j;
      if (i < j) {
        T t = data[i];
        data[i] = data[j];
        data[j] = t;
      }
    }
    data[lo] = data[j];
    data[j] = pivot;
    quickSortRange(data, lo, j - 1, before);
    lo = j + 1;
  }
}

template <class T>
class Array {
 public:
  constexpr Array() = default;

  int size() const { return static_cast<int>(end_ - begin_); }
  int capacity() const { return static_cast<int>(capacityEnd_ - begin_); }
  bool empty() const { return begin_ == end_; }

  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }
  T& operator[](int i) { return begin_[i]; }
  const T& operator[](int i) const { return begin_[i]; }

  // Grows when full: to 8 elements below 8, else by half the size.
  void append(const T& value) {
    if (end_ == capacityEnd_) {
      int n = size();
      grow(n < 8 ? 8 : n + n / 2);
    }
    std::memcpy(static_cast<void*>(end_), static_cast<const void*>(&value), sizeof(T));
    ++end_;
  }

  // Capacity of exactly n when it is below n; never shrinks.
  void reserve(int n) {
    if (capacity() < n) grow(n);
  }

  // Sets the size within the capacity (elements beyond the old size keep what
  // the buffer holds).
  void setSize(int n) {
    if (n >= 0 && n <= capacity()) end_ = begin_ + n;
  }
  void clear() { end_ = begin_; }

  // Forgets the buffer without releasing it.
  void drop() { begin_ = end_ = capacityEnd_ = nullptr; }
  // Releases the buffer and empties the array.
  void release() {
    delete[] begin_;
    drop();
  }

  // In-place quicksort, not stable. `before(a, b)` is true when a sorts
  // strictly before b.
  template <class Before>
  void sort(Before before) {
    quickSortRange(begin_, 0, size() - 1, before);
  }

 private:
  void grow(int n) {
    if (capacity() >= n) return;
    T* buffer = new T[n];
    if (begin_) std::memcpy(static_cast<void*>(buffer), static_cast<const void*>(begin_), sizeof(T) * capacity());
    int count = size();
    delete[] begin_;
    begin_ = buffer;
    end_ = buffer + count;
    capacityEnd_ = buffer + n;
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capacityEnd_ = nullptr;
};
