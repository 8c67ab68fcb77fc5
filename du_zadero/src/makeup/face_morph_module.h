// The effect module of one makeup layer (module type 5): its part
// description, one playback state per tracked face, the detection it needs,
// and the layer image, lookup table and settings the makeup renderer reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"
#include "effect/module/lookup_hooks.h"
#include "makeup/face_mesh_inputs.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kFaceMorphModuleType = 5;

// Makeup types of the makeup interface, by layer tag 0-13.
int MakeupTypeOfTag(int tag);
// Layer tag of a name ("" is NONE); -1 for an unknown name.
int MakeupTagFromName(const std::string& name);

class GXInsideFaceMorphModule : public GXInsideBaseModule, public GXMakeupTypeHooks {
 public:
  GXInsideFaceMorphModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXInsideFaceMorphModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kFaceMorphModuleType; }
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override;
  void setStrength(float strength) override { strength_ = strength; }
  float getStrength() override { return strength_; }

  // ---- for the renderer ----
  // Throws GXException "faceId #<id># not found in morphStateMap".
  GXModuleInstanceState& morphState(int faceId);
  int imageCount() const;
  int lipTableCount() const;
  bool requestImage(int32_t stamp, int index, GXImagePtr& out, bool canvas);
  bool preloadImage(int32_t stamp, int index, bool canvas);
  void releaseImage(int index);
  bool requestLipTableImage(int32_t stamp, int index, GXImagePtr& out);

  int tag() const { return tag_; }
  int blendMode() const { return blendMode_; }
  float imageScale() const { return imageScale_; }
  const int32_t* position() const { return position_; }
  const int32_t* imageSize() const { return imageSize_; }
  const int32_t* standardSize() const { return standardSize_; }
  bool useOpenMouth() const { return useOpenMouth_; }
  bool enableOcclusion() const { return enableOcclusion_; }
  std::string browShape() const { return browShape_; }
  std::string lipstickType() const { return lipstickType_; }
  std::string blushType() const { return blushType_; }
  const std::string& imagePath() const { return imagePath_; }
  const std::string& lipTablePath() const { return lipTablePath_; }
  const GXImageArrayCache* imageCache() const { return imageCache_.get(); }
  const GXImageArrayCache* lipTableCache() const { return lipTableCache_.get(); }
  // What the face mesh needs of this layer.
  MakeupMeshLayer meshLayer();

  // ---- for the makeup interface ----
  int makeupType() const;
  void setMakeupType(int type) { makeupTypeOverride_ = type; }
  float smoothStrength() const { return smoothStrength_; }
  void setSmoothStrength(float strength) { smoothStrength_ = strength; }
  // Replaces the image sequence with a caller's RGBA image; null pixels bring
  // the sequence back. Sizes of 0 or less are refused (-1); -3 when the
  // buffer cannot be had (no image then); 0.
  int setResourceImage(const unsigned char* pixels, int width, int height);
  bool hasResourceImage() const { return !resourceImage_.empty(); }

  // ---- the package manager's lookups by makeup type ----
  void setMakeupTypeOfList(int32_t makeupType) override { setMakeupType(makeupType); }
  void setSmoothStrengthOfType(float strength) override { setSmoothStrength(strength); }
  int imageCountOfType() override { return imageCount(); }
  int replaceImageOfType(const unsigned char* pixels, int32_t width, int32_t height) override {
    return setResourceImage(pixels, width, height);
  }

 private:
  GXModuleInstanceState& getOrCreateState(int faceId);
  std::unique_ptr<GXImageArrayCache> makeCache(const std::string& folder,
                                               std::vector<std::string>& files);

  int tag_ = MAKEUP_TAG_NONE;
  int blendMode_ = 0;
  bool useOpenMouth_ = false;
  bool enableOcclusion_ = false;
  std::string imagePath_, lipTablePath_, lipstickType_, browShape_, blushType_;
  int32_t position_[2] = {0, 0};
  float imageScale_ = 1.0f;
  std::unique_ptr<GXImageArrayCache> imageCache_, lipTableCache_;
  std::vector<std::string> layerFiles_, lipTableFiles_;
  float smoothStrength_ = 0.0f;
  int32_t imageSize_[2] = {0, 0};
  int32_t standardSize_[2] = {750, 1334};
  std::vector<unsigned char> resourceImage_;
  int makeupTypeOverride_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
