// The beautify parts of effect packages: one module per part of the
// "beautifyParts" section (module type 2), its render instance, and the
// render manager's one inner beautify handle through which every such
// instance draws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "beautify/beautify_handle.h"
#include "effect/module/inside_base_module.h"
#include "effect/render/render_kinds.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kBeautifyModuleType = 2;

// Parameter type of a part's strength key (38 keys), or -1.
int BeautifyStrengthType(const std::string& key);

class GXInsideBeautifyModule : public GXInsideBaseModule {
 public:
  GXInsideBeautifyModule(ZipManager* zipManager, GXPackageManager* packageManager);

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int instanceKey(int32_t) override { return 0; }
  ~GXInsideBeautifyModule() override = default;
  int moduleType() override { return kBeautifyModuleType; }
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override { return detectionBits_; }

  void setBeautyStrength(int type, float value) { strengths_[type] = value; }
  float getBeautyStrength(int type) const;
  // 1 redden, 3 smooth, 4 whiten mode; 0 for any other type.
  int getBeautyMode(int type) const;
  const std::shared_ptr<gx_image_t>& getLUTImage(int type) const;
  void clearOverrides() { overriddenTypes_.clear(); }
  void addOverride(int type) { overriddenTypes_.insert(type); }
  bool isOverridden(int type) const { return overriddenTypes_.count(type) != 0; }

  const std::map<int32_t, float>& strengths() const { return strengths_; }
  int32_t whitenMode() const { return whitenMode_; }
  int32_t smoothMode() const { return smoothMode_; }
  int32_t reddenMode() const { return reddenMode_; }
  int32_t bokehMode() const { return bokehMode_; }
  int32_t enableWhitenSkinMask() const { return enableWhitenSkinMask_; }

 private:
  std::map<int32_t, float> strengths_{{2, 2.0f}};
  int32_t whitenMode_ = 2;
  int32_t smoothMode_ = 2;
  int32_t reddenMode_ = 0;
  int32_t bokehMode_ = 0;
  std::set<int32_t> overriddenTypes_;
  std::map<int32_t, std::shared_ptr<gx_image_t>> lutImages_;
  uint64_t detectionBits_ = 0;
  int32_t enableWhitenSkinMask_ = 0;
};

class GXInnerBeautifyHandle;

class GXBeautifyInstance : public GXRenderInstance {
 public:
  GXBeautifyInstance(GXInsideBaseModule* module, GXInnerBeautifyHandle* inner);
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;

  std::map<int32_t, float> strengths{{2, 2.0f}};
  int32_t whitenMode = 2, smoothMode = 2, reddenMode = 0, bokehMode = 0;

 private:
  GXInnerBeautifyHandle* inner_;  // not owned
};

// One per render manager (the renderer of module type 2, made with the
// manager): owns a beautify handle and the uploaded table textures of each
// module.
class GXInnerBeautifyHandle : public GXKindRenderer {
 public:
  GXInnerBeautifyHandle();
  ~GXInnerBeautifyHandle() override;
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const GXFrameMasks& masks) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  int render(GXBeautifyInstance& instance, GXRenderFrameContext& context);
  _GX_NEW_BEAUTIFY_T* handle() { return handle_.get(); }

 private:
  void installModuleLUT(GXInsideBeautifyModule& module, int type);

  std::unique_ptr<_GX_NEW_BEAUTIFY_T> handle_;
  std::map<int32_t, std::map<int32_t, std::shared_ptr<GXGLTexture>>> lutTextures_;
};

std::unique_ptr<GXKindRenderer> MakeInnerBeautifyHandle(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
