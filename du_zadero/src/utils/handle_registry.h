// Live handles of one exported family, and the calls running on each. A C
// caller may hand back a handle it has already destroyed, one of another
// family or a pointer it never got: every export enters a call on the
// family's registry first and answers -2 for any handle not live, so no such
// pointer is ever read.
//
// A handle may also be destroyed while calls on it are running: from a
// callback the library makes during one of them, or from another thread.
// Destroy takes it out of the live set at once (new calls answer -2), but
// the handle is only freed when no call is running on it: at once when none
// is, else by the last running call as it returns, on that call's thread.
// So a call never loses its handle half-way, and destroy never waits (a
// callback that destroys its own handle cannot deadlock).
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "utils/log.h"

namespace dovoradad {

class HandleRegistry {
 public:
  // Frees a handle; it catches what it throws (a destructor may run at the
  // end of any export, inside no other guard).
  using Free = void (*)(void* handle);

  void Add(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[handle] = Entry();
  }
  // True for a live handle (neither destroyed nor foreign). Only for answers
  // that read nothing through the handle; a call that uses it enters one.
  bool Contains(const void* handle) const {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    return it != entries_.end() && it->second.free == nullptr;
  }
  // Starts a call on a live handle: false (nothing started) for any other.
  bool Enter(const void* handle) {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.free != nullptr) return false;
    ++it->second.calls;
    return true;
  }
  // Ends a call Enter started; the last call on a destroyed handle frees it.
  // False when the handle was destroyed while the call ran: it is freed now,
  // or as the last call running on it ends.
  bool Leave(const void* handle) {
    Free free = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = entries_.find(handle);
      if (it == entries_.end()) return false;
      if (it->second.free == nullptr) {
        --it->second.calls;
        return true;
      }
      if (--it->second.calls > 0) return false;
      free = it->second.free;
      entries_.erase(it);
    }
    Release(free, handle);
    return false;
  }
  // Takes the handle out of the live set: false when it was not live (a
  // second destroy, even from another thread, frees nothing). free runs now
  // when no call is running on the handle, else when the last one ends.
  bool Retire(const void* handle, Free free) {
    if (handle == nullptr) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = entries_.find(handle);
      if (it == entries_.end() || it->second.free != nullptr) return false;
      if (it->second.calls > 0) {
        it->second.free = free;
        return true;
      }
      entries_.erase(it);
    }
    Release(free, handle);
    return true;
  }

 private:
  struct Entry {
    int calls = 0;
    Free free = nullptr;  // set once destroyed: the handle is no longer live
  };

  static void Release(Free free, const void* handle) {
    try {
      free(const_cast<void*>(handle));
    } catch (...) {
      DZ_LOGE("handle %p: an exception while it was freed", handle);
    }
  }

  mutable std::mutex mutex_;
  std::unordered_map<const void*, Entry> entries_;
};

// The registry of one family, named by its handle type (or by a tag where two
// families share a type). It is never destroyed, so exports called while the
// process exits still find it.
template <typename Family>
HandleRegistry& LiveHandles() {
  static HandleRegistry* registry = new HandleRegistry();
  return *registry;
}

// One call on a handle of T's family: the handle as T while it lasts, null
// when the handle was not live. Hold it for every use of the handle in the
// call (a named local, never a temporary in a condition).
template <typename T, typename Family = T>
class HandleCall {
 public:
  // A destroy passes kQuiet: destroying a null or already destroyed handle
  // is harmless and says nothing.
  enum class OnRefusal { kLog, kQuiet };
  explicit HandleCall(const void* handle, OnRefusal on_refusal = OnRefusal::kLog)
      : handle_(Enter(handle, on_refusal)) {}
  ~HandleCall() {
    if (handle_ != nullptr) LiveHandles<Family>().Leave(handle_);
  }
  HandleCall(HandleCall&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  HandleCall(const HandleCall&) = delete;
  HandleCall& operator=(const HandleCall&) = delete;
  HandleCall& operator=(HandleCall&&) = delete;

  // Ends the call with an answer that hands out storage of the handle
  // (results valid until its destroy). When the handle was destroyed while
  // the call ran, that storage is freed now or as the last call running on
  // the handle ends: withdraw takes it back from the caller's outputs (it
  // must not touch the handle) and the answer is -2. Nothing may use the
  // handle through this call afterwards.
  template <typename Withdraw>
  int handOut(int rc, Withdraw&& withdraw) {
    if (handle_ == nullptr) return rc;
    const bool live = LiveHandles<Family>().Leave(std::exchange(handle_, nullptr));
    if (live) return rc;
    withdraw();
    return -2;
  }

  explicit operator bool() const { return handle_ != nullptr; }
  T* get() const { return handle_; }
  T* operator->() const { return handle_; }
  T& operator*() const { return *handle_; }

 private:
  // Every export enters its handle here before anything else, so this one
  // line is what tells a caller why the -2 came.
  static T* Enter(const void* handle, OnRefusal on_refusal) {
    if (LiveHandles<Family>().Enter(handle)) return static_cast<T*>(const_cast<void*>(handle));
    if (on_refusal == OnRefusal::kLog) {
      DZ_LOGE("handle %p refused: null, already destroyed, or not made by this kind's create call",
              handle);
    }
    return nullptr;
  }

  T* handle_;
};

// A caller's output of a call that may hand out storage of its handle: the
// bytes it held when the call began, so that a withdrawal clears only what
// the call wrote (a refused call writes nothing, and still does not).
template <typename T>
class HandedOut {
 public:
  explicit HandedOut(T* out) : out_(out) {
    if (out_ != nullptr) std::memcpy(before_, out_, sizeof(T));
  }
  void withdraw() const {
    if (out_ != nullptr && std::memcmp(out_, before_, sizeof(T)) != 0) *out_ = T{};
  }

 private:
  T* out_;
  unsigned char before_[sizeof(T)];
};

// Publishes a newly made handle and returns it. The handle is the call's
// to free until it is live: when memory runs out entering it in the live
// set, it is deleted (as the creates free a handle they refuse) and the
// std::bad_alloc goes on to the entry's guard.
template <typename T, typename Family = T>
T* PublishHandle(T* handle) {
  std::unique_ptr<T> unpublished(handle);
  if (handle != nullptr) LiveHandles<Family>().Add(handle);
  return unpublished.release();
}

// Destroys a handle of the family: false when it was not live. free (which
// must not let an exception out) runs now or after the last running call.
template <typename Family>
bool RetireHandle(const void* handle, HandleRegistry::Free free) {
  return LiveHandles<Family>().Retire(handle, free);
}

// As above, with before(handle as T) run first while the handle is held:
// what must stop as destroy is called (its callbacks) stops even while other
// calls still run on it. before must take no lock a call holds.
template <typename T, typename Family = T, typename Before>
bool RetireHandle(const void* handle, HandleRegistry::Free free, Before&& before) {
  const HandleCall<T, Family> call(handle, HandleCall<T, Family>::OnRefusal::kQuiet);
  if (!call) return false;
  before(*call);
  return LiveHandles<Family>().Retire(handle, free);
}

// The plain free of a handle made with new.
template <typename T>
void DeleteHandle(void* handle) {
  delete static_cast<T*>(handle);
}

}  // namespace dovoradad
