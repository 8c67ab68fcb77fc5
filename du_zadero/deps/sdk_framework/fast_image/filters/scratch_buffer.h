// Heap scratch memory for one kernel call. A failed request leaves the buffer
// empty instead of throwing, so kernels can give up without writing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace velrix {

template <class T>
class ScratchBuffer {
 public:
  explicit ScratchBuffer(uint64_t count) {
    if (count == 0) count = 1;
    if (count <= SIZE_MAX / sizeof(T)) p_ = static_cast<T*>(std::malloc(count * sizeof(T)));
  }
  ~ScratchBuffer() { std::free(p_); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
};

// Index of a position mirrored about the first and last element without
// repeating the edge (reflect-101): -1 -> 1, len -> len - 2. One reflection.
inline int32_t reflect101(int32_t u, int32_t len) {
  if (u < 0) return -u;
  if (u >= len) return 2 * len - 2 - u;
  return u;
}

}  // namespace velrix
