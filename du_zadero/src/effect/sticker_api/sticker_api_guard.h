// Shared pieces of the sticker and makeup exports: the handle behind the
// opaque pointer and the boundary guard every export runs its body in.
#pragma once

#include "color_convert/export_guard.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Sticker and makeup handles are both sticker engines but separate families:
// each has its own live set, so one is never taken for the other.
struct MakeupFamily;

// A call on the engine behind a live handle of each family, holding it until
// the call ends; empty for a null, destroyed or unknown handle.
inline HandleCall<GXStickerManager> StickerEngineOf(void* handle) {
  return HandleCall<GXStickerManager>(handle);
}
inline HandleCall<GXStickerManager, MakeupFamily> MakeupEngineOf(void* handle) {
  return HandleCall<GXStickerManager, MakeupFamily>(handle);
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
