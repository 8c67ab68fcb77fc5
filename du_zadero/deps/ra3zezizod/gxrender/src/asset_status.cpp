#include "gxrender/asset_status.h"

namespace gxrender {

AssetStatus::~AssetStatus() = default;

bool AssetStatus::IsReady() {
  if (ready) return true;
  ready = pending.load(std::memory_order_acquire) == 0;
  return ready;
}

void AssetStatus::RunPendingCallbacks() {
  std::lock_guard<std::mutex> lock(callbackMutex);
  while (!callbacks.empty()) {
    // Unlinked before the call, so a throwing callback is not run again.
    std::function<void()> callback = std::move(callbacks.front());
    callbacks.pop_front();
    callback();
  }
}

}  // namespace gxrender
