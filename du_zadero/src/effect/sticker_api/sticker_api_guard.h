// Shared pieces of the sticker and makeup exports: the handle behind the
// opaque pointer and the boundary guard every export runs its body in.
#pragma once

#include "color_convert/export_guard.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

inline GXStickerManager* StickerEngineOf(void* handle) {
  return static_cast<GXStickerManager*>(handle);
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
