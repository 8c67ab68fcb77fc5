// A copy of a buffer flush against an inaccessible page, after its last
// element or before its first: code that reads or writes one element past
// the buffer stops the test, with or without a sanitizer in the build.
// Under AddressSanitizer the rest of the copy's pages, on the other side of
// the buffer, is poisoned: mapped pages carry no redzones, so an
// instrumented read just outside the buffer on that side is still reported,
// as it was for a heap buffer.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZ_GUARDED_COPY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DZ_GUARDED_COPY_ASAN 1
#endif
#ifdef DZ_GUARDED_COPY_ASAN
#include <sanitizer/asan_interface.h>
#endif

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
#ifdef DZ_GUARDED_COPY_ASAN
    char* const begin = reinterpret_cast<char*>(data_);
    if (guard == kAfter) {
      ASAN_POISON_MEMORY_REGION(base_ + page, static_cast<size_t>(begin - (base_ + page)));
    } else {
      ASAN_POISON_MEMORY_REGION(begin + bytes, inner - bytes);
    }
#endif
  }
  ~GuardedCopy() {
    if (base_ == nullptr) return;
#ifdef DZ_GUARDED_COPY_ASAN
    ASAN_UNPOISON_MEMORY_REGION(base_, size_);
#endif
    munmap(base_, size_);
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
