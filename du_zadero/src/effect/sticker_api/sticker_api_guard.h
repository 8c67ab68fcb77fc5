// Shared pieces of the sticker and makeup exports: the handle behind the
// opaque pointer and the boundary guard every export runs its body in.
#pragma once

#include <optional>

#include "color_convert/export_guard.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Sticker and makeup handles are both sticker engines but separate families:
// each has its own live set, so one is never taken for the other.
struct MakeupFamily;

// A call on the engine behind a live handle of a family, holding the handle
// and the engine's CallLock until the call ends: calls on one handle run one
// at a time, and what a callback releases during the call is freed only
// when the outermost call returns. Empty for a null, destroyed or unknown
// handle.
template <typename Family>
class StickerCall {
 public:
  explicit StickerCall(void* handle) : call_(handle) {
    if (call_) lock_.emplace(*call_);
  }
  StickerCall(const StickerCall&) = delete;
  StickerCall& operator=(const StickerCall&) = delete;

  // Ends the call as HandleCall::handOut does, the engine's lock first.
  template <typename Withdraw>
  int handOut(int rc, Withdraw&& withdraw) {
    lock_.reset();
    return call_.handOut(rc, withdraw);
  }

  explicit operator bool() const { return static_cast<bool>(call_); }
  GXStickerManager* get() const { return call_.get(); }
  GXStickerManager* operator->() const { return call_.get(); }
  GXStickerManager& operator*() const { return *call_; }

 private:
  // Declared first: the handle outlives the lock inside it.
  HandleCall<GXStickerManager, Family> call_;
  std::optional<GXStickerManager::CallLock> lock_;
};

inline StickerCall<GXStickerManager> StickerEngineOf(void* handle) {
  return StickerCall<GXStickerManager>(handle);
}
inline StickerCall<MakeupFamily> MakeupEngineOf(void* handle) {
  return StickerCall<MakeupFamily>(handle);
}

// Whether a caller's package buffer holds bytes; null data or a length below
// 1 is logged under the call's name.
inline bool PackageBytesGiven(const char* call, const void* data, int length) {
  if (data && length > 0) return true;
  DZ_LOGE("%s: no package bytes (length %d)", call, length);
  return false;
}

// The rotation and frame sides of a mask update, each refusal logged under
// the call's name: the sticker and makeup entries take the same frame.
inline bool MaskFrameTaken(const char* call, int width, int height, int rotate) {
  if (!RotationTaken(call, rotate)) return false;
  if (FrameSidesFit(width, height)) return true;
  DZ_LOGE("%s: frame %d x %d refused, sides of 1 to %d pixels", call, width, height,
          kMaxFrameSide);
  return false;
}

// Removes a loaded package; -1, logged, for an id no package has.
inline int RemoveLoadedPackage(GXStickerManager& engine, int packageId) {
  if (!engine.hasPackage(packageId)) {
    DZ_LOGE("package not loaded, or already removed, id: %d", packageId);
    return -1;
  }
  engine.removePackage(packageId);
  return 0;
}

// Runs a body without a result; an exception is logged and swallowed.
template <typename Body>
void RunVoidExportGuarded(const char* operation, Body&& body) {
  RunExportGuarded(operation, [&] {
    body();
    return 0;
  });
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
