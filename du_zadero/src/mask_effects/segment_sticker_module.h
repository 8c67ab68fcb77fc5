// The segment sticker module (type 21): fills the inside (or, inverted, the
// outside) of one segmentation mask with an image sequence or a solid
// colour, blended with the frame. Drawn by the shared
// GXInsideSegmentRenderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"
#include "gl/blend_mode.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kSegmentStickerModuleType = 21;

class GXInsideSegmentModule : public GXInsideBaseModule {
 public:
  enum SourceKind : int32_t { kSourceNone = 0, kSourceImages = 1, kSourceColor = 2 };

  GXInsideSegmentModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXInsideSegmentModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int applyPatch(const std::string& name, const Json& patch) override;
  int frameCount() override { return cache_ ? cache_->size() : 1; }
  int moduleType() override { return kSegmentStickerModuleType; }
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override { return kind_; }

  // Image `index` of the sequence (decoded at once for index 0 or when the
  // package manager waits for materials); false without a cache.
  bool requestImage(int32_t stamp, int index, GXImagePtr& out);

  GXBlendMode blendMode() const { return blendMode_; }
  float opacity() const { return opacity_; }
  bool inverseMask() const { return inverseMask_; }
  int32_t tiled() const { return tiled_; }
  bool mutableAspect() const { return mutableAspect_; }
  const float* speed() const { return speed_; }
  bool transparent() const { return transparent_; }
  uint64_t kind() const { return kind_; }
  const float* color() const { return color_; }
  int32_t sourceKind() const { return sourceKind_; }

 private:
  std::unique_ptr<GXImageArrayCache> cache_;
  GXBlendMode blendMode_ = GX_BLEND_NORMAL;
  float opacity_ = 1.0f;
  bool inverseMask_ = false;
  int32_t tiled_ = 0;
  bool mutableAspect_ = true;
  float speed_[2] = {0.0f, 0.0f};
  bool transparent_ = false;
  uint64_t kind_ = 0;
  float color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t sourceKind_ = kSourceNone;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
