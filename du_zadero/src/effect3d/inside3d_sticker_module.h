// 3D stickers (type 7): a model from a legacy model file or from a node of
// the package's metascene, put on faces, hands, feet, wrists or the screen,
// optionally with an image sequence on one node and occluder settings. Shoes
// (26) and wrist stickers (27) are the same module under other type ids.
#pragma once

#include <memory>
#include <string>

#include "effect/image_cache/image_array_cache.h"
#include "effect3d/inside_base3d_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Trouser-leg segmentation, asked for by a part with a trousers occluder.
constexpr uint64_t kTrouserLegSegmentBit = 0x1000000000ULL;

class GXInside3DStickerModule : public GXInsideBase3DModule {
 public:
  GXInside3DStickerModule(ZipManager* zipManager, GXPackageManager* packageManager,
                          const std::string& packageName);
  ~GXInside3DStickerModule() override;

  int moduleType() override { return 7; }
  int frameCount() override;
  GXModuleInstanceState makeInstanceState(int32_t key) override;
  int parse3DJson(const Json& part) override;

  bool hasSkinAnimation() const { return hasSkinAnimation_; }
  bool isLegacyModel() const { return legacyModel_; }
  const std::string& texAnimNodeName() const { return texAnimNode_; }
  const std::string& trousersOccluder() const { return trousersOccluder_; }
  const std::string& textureSubPath() const { return textureSubPath_; }
  const std::string& materialFile() const { return materialFile_; }
  const std::string& sequenceSubPath() const { return sequenceSubPath_; }
  int sequenceLength() const { return sequence_ ? sequence_->size() : 0; }
  // The target's current sequence image (decoded now when needed); advances
  // the target's frame. False without a state or an image.
  bool sequenceFrame(int32_t frameNumber, int32_t key, gx_memory_image_t& out);

 protected:
  std::string textureSubPath_;
  std::string materialFile_;
  bool hasSkinAnimation_ = false;
  std::string sequenceSubPath_;
  bool legacyModel_ = false;
  std::string trousersOccluder_;
  std::string texAnimNode_;
  std::unique_ptr<GXImageArrayCache> sequence_;
};

class GXInside3DShoesModule : public GXInside3DStickerModule {
 public:
  using GXInside3DStickerModule::GXInside3DStickerModule;
  int moduleType() override { return 26; }
};

class GXInside3DWristModule : public GXInside3DStickerModule {
 public:
  using GXInside3DStickerModule::GXInside3DStickerModule;
  int moduleType() override { return 27; }
  int neededInputParams() override { return 2; }
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
