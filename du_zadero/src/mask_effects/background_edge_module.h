// The background edge module (type 6, the package section "backgroundEdge"):
// decorates the outline of the figure segmentation as colour strips inside
// the edge, colour flow outside it, a ribbon textured with an image sequence
// along the outline, or a plain coloured edge. Drawn by the
// GXBackgroundEdgeRenderer of the render manager.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kBackgroundEdgeModuleType = 6;

class GXInsideBackgroundEdgeModule : public GXInsideBaseModule {
 public:
  enum Mode : int32_t { kColorStrip = 0, kColorFlow = 1, kStickerFlow = 2, kPlainEdge = 3 };
  using Rgb = std::array<float, 3>;

  GXInsideBackgroundEdgeModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXInsideBackgroundEdgeModule() override;

  int parseJson(const Json& section, const std::string& packageVersion) override;
  int instanceKey(int32_t) override { return 0; }
  int frameCount() override { return cache_ ? cache_->size() : 1; }
  int moduleType() override { return kBackgroundEdgeModuleType; }
  // Steps only on frames that carry a figure segmentation.
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override { return 0x10000ULL; }

  void readColorArray(const Json& object);
  // The target-0 state; throws GXException when there is none.
  GXModuleInstanceState& getSharedState();
  bool requestImage(int32_t stamp, int index, GXImagePtr& out);
  bool preloadImage(int32_t stamp, int index);
  void releaseImage(int index);

  int32_t mode() const { return mode_; }
  int32_t width() const { return width_; }
  const float* edgeColor() const { return edgeColor_; }
  const std::vector<Rgb>& colors() const { return colors_; }
  int32_t stripNumber() const { return stripNumber_; }
  float widthRatio() const { return widthRatio_; }
  const std::string& direction() const { return direction_; }
  const std::string& imagePath() const { return imagePath_; }

 private:
  int32_t mode_ = kPlainEdge;
  int32_t width_ = 1;
  float edgeColor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<Rgb> colors_;
  int32_t stripNumber_ = 0;
  float widthRatio_ = 0.3f;
  std::string direction_ = "ccw";
  std::string imagePath_;
  std::unique_ptr<GXImageArrayCache> cache_;
};

// The top three bytes of a packed 0xRRGGBBAA colour, each over 255.
GXInsideBackgroundEdgeModule::Rgb PackedRgb(int32_t packed);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
