// Package-state and module-state callbacks of the effect handle. The
// package manager calls plain hooks with its sticker engine's user handle
// and no user data; two process-wide registries map that sticker engine to
// the handle's adapter, which builds the public record and calls the
// application with the effect handle.
#pragma once

#include <atomic>
#include <cstddef>

#include "du_zadero_effect.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXStickerManager;

// The application's callback with its user data (the effect handle) and the
// sticker engine whose hooks it serves.
template <typename Callback>
class GXStateCallbackAdapter {
 public:
  void setCallback(Callback callback) { callback_ = callback; }
  Callback callback() const { return callback_; }
  void* userData() const { return userData_; }
  GXStickerManager* manager() const { return manager_; }

 protected:
  GXStateCallbackAdapter(void* userData, GXStickerManager* manager)
      : userData_(userData), manager_(manager) {}

 private:
  void* userData_;
  GXStickerManager* manager_;
  std::atomic<Callback> callback_{nullptr};
};

class GXPackageCallbackAdapter
    : public GXStateCallbackAdapter<du_zadero_effect_package_state_callback> {
 public:
  // Registers itself (an entry of the same sticker engine is kept) and
  // installs the package hook.
  GXPackageCallbackAdapter(void* userData, GXStickerManager* manager);
};

class GXModuleCallbackAdapter
    : public GXStateCallbackAdapter<du_zadero_effect_module_state_callback> {
 public:
  // Registers itself and installs the eight module hooks.
  GXModuleCallbackAdapter(void* userData, GXStickerManager* manager);
};

// Registry removal by sticker engine, each under its registry's mutex.
void UnregisterPackageCallbacks(GXStickerManager* manager);
void UnregisterModuleCallbacks(GXStickerManager* manager);

// Entries held by the two registries.
size_t PackageCallbackRegistrySize();
size_t ModuleCallbackRegistrySize();

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
