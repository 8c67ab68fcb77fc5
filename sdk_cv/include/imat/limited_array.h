// Fixed-capacity array used for dims and steps: no heap memory, so copying an
// IMat's shape never allocates.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "dz/assert.h"

namespace sdk_cv {

// Keeps its elements inline in data_ and counts the live ones in size_; indexing, growth and
// comparison are measured against that count, while begin and end hand out unchecked pointers.
// Slots at or past size_ may hold leftovers, so nothing may read them as values.
template <typename T, int Capacity>
class LimitedArray {
 public:
  LimitedArray() = default;
  LimitedArray(std::initializer_list<T> values) {
    DZ_ASSERT(values.size() <= static_cast<size_t>(Capacity));
    for (const T& v : values) data_[size_++] = v;
  }

  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr int capacity() { return Capacity; }

  T& operator[](int i) {
    DZ_ASSERT(i >= 0 && i < size_);
    return data_[i];
  }
  const T& operator[](int i) const {
    DZ_ASSERT(i >= 0 && i < size_);
    return data_[i];
  }

  void push_back(const T& v) {
    DZ_ASSERT(size_ < Capacity);
    data_[size_++] = v;
  }
  void resize(int n, const T& fill = T()) {
    DZ_ASSERT(n >= 0 && n <= Capacity);
    // Growing from 2 to 4 writes fill to slots 2 and 3 only; shrinking skips the loop and just
    // lowers the count.
    for (int i = size_; i < n; ++i) data_[i] = fill;
    size_ = n;
  }
  void clear() { size_ = 0; }

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  friend bool operator==(const LimitedArray& a, const LimitedArray& b) {
    if (a.size_ != b.size_) return false;
    // Leftovers past size_ are not compared, so equal live elements suffice.
    for (int i = 0; i < a.size_; ++i) {
      if (!(a.data_[i] == b.data_[i])) return false;
    }
    return true;
  }
  friend bool operator!=(const LimitedArray& a, const LimitedArray& b) { return !(a == b); }

 private:
  T data_[Capacity] = {};
  int size_ = 0;
};

}  // namespace sdk_cv
