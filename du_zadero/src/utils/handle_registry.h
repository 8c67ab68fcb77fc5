// Live handles of one exported family. A C caller may hand back a handle it
// has already destroyed, one of another family or a pointer it never got:
// every export asks the family's registry first and answers -2 for any
// handle not in it, so no such pointer is ever read. The registry is only a
// set of addresses under its own mutex, held for a lookup and never across
// the handle's work.
#pragma once

#include <mutex>
#include <unordered_set>

namespace dovoradad {

class HandleRegistry {
 public:
  void Add(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(handle);
  }
  bool Contains(const void* handle) const {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(handle) != 0;
  }
  // True when the handle was live: only that caller may free it, so a
  // second destroy, even from another thread, frees nothing.
  bool Remove(const void* handle) {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.erase(handle) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<const void*> live_;
};

// The registry of one family, named by its handle type (or by a tag where two
// families share a type). It is never destroyed, so exports called while the
// process exits still find it.
template <typename Family>
HandleRegistry& LiveHandles() {
  static HandleRegistry* registry = new HandleRegistry();
  return *registry;
}

// The handle as T when it is a live handle of T's family, else null.
template <typename T, typename Family = T>
T* LiveHandle(const void* handle) {
  return LiveHandles<Family>().Contains(handle) ? static_cast<T*>(const_cast<void*>(handle))
                                           : nullptr;
}

// Publishes a newly made handle and returns it.
template <typename T, typename Family = T>
T* PublishHandle(T* handle) {
  if (handle != nullptr) LiveHandles<Family>().Add(handle);
  return handle;
}

// Takes the handle out of its family; true when the caller must free it.
template <typename Family>
bool RetireHandle(const void* handle) {
  return LiveHandles<Family>().Remove(handle);
}

}  // namespace dovoradad
