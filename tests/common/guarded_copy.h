// A copy of a buffer flush against an inaccessible page, after its last
// element or before its first: code that reads or writes one element past
// the buffer stops the test, with or without a sanitizer in the build.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace dz_test {

template <class T>
class GuardedCopy {
 public:
  enum Side { kAfter, kBefore };

  explicit GuardedCopy(const std::vector<T>& from, Side guard = kAfter) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = from.size() * sizeof(T);
    const size_t inner = (bytes + page - 1) / page * page;
    size_ = inner + 2 * page;
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<char*>(map);
    // Without both guards the copy would check nothing: no data then.
    if (mprotect(base_, page, PROT_NONE) != 0 ||
        mprotect(base_ + page + inner, page, PROT_NONE) != 0)
      return;
    data_ = reinterpret_cast<T*>(guard == kAfter ? base_ + page + inner - bytes : base_ + page);
    if (bytes != 0) std::memcpy(data_, from.data(), bytes);
  }
  ~GuardedCopy() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;

  // Null where the pages or their guards could not be had.
  T* data() const { return data_; }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  T* data_ = nullptr;
};

}  // namespace dz_test
