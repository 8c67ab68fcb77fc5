// Supplies the atomic reference count of every object handed to the host.
// Objects are only ever made inside this wrapper, start at 0 and are
// destroyed by the Release that drops the last reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace vorna {
namespace rtc {
namespace extension {

template <class T>
class RefCountedObject : public T {
 public:
  template <class... Args>
  explicit RefCountedObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  void AddRef() const override { ref_count_.fetch_add(1); }
  int Release() const override {
    if (ref_count_.fetch_sub(1) == 1) {
      delete this;
      return 0;
    }
    return 1;
  }
  bool HasOneRef() const override { return ref_count_.load() == 1; }
  int32_t RefCount() const { return ref_count_.load(); }

 protected:
  ~RefCountedObject() override = default;

 private:
  mutable std::atomic<int32_t> ref_count_{0};
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
