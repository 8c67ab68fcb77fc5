// The mask-fill module (type 16): fills the region chosen by segmentation
// masks (a positive kind adds area, a negative kind takes it away) with an
// image sequence, keeping the frame's shading. Drawn by the shared
// MaskFillRenderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kMaskFillModuleType = 16;

// The 64-bit kind of a part's "...Mask1" and "...Mask2" keys: mask1 widened
// as a signed 32-bit value, OR mask2 in the high word (in unsigned 64 bits).
uint64_t MaskFillKind(int32_t low, int32_t high);

class GXMaskFillModule : public GXInsideBaseModule {
 public:
  GXMaskFillModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXMaskFillModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int applyPatch(const std::string&, const Json&) override { return 0; }
  int frameCount() override { return 1; }
  int moduleType() override { return kMaskFillModuleType; }
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override {
    return updateSingleInstance(frameNumber, width, height, detection, events, rotation,
                                elapsedMs);
  }
  uint64_t detectConfig() override { return positiveMask_ | negativeMask_; }

  bool requestFillImage(int32_t stamp, int index, GXImagePtr& out);
  int fillImageCount() const { return cache_ ? cache_->size() : 1; }
  int currentFrameIndex();
  int32_t fillType() const { return type_; }
  uint64_t positiveMask() const { return positiveMask_; }
  uint64_t negativeMask() const { return negativeMask_; }

 private:
  int32_t type_ = 0;
  std::unique_ptr<GXImageArrayCache> cache_;
  uint64_t positiveMask_ = 0;
  uint64_t negativeMask_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
