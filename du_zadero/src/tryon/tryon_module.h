// The effect module of one try-on product (module type 19): its part
// description, the run-time parameter record, one playback state per face (a
// single one for hair colour), the detection it needs, and the settings and
// images the try-on renderers read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"
#include "effect/module/lookup_hooks.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kTryOnModuleType = 19;

// Kinds of try-on product, from a part's "tag".
enum TryOnType {
  TRYON_UNKNOWN = 0,
  TRYON_HAIRCOLOR = 1,
  TRYON_LIPSTICK = 2,
  TRYON_LIPLINE = 3,
  TRYON_BLUSH = 4,
  TRYON_BROW = 5,
  TRYON_CONTOUR = 6,
  TRYON_EYESHADOW = 7,
  TRYON_EYELINER = 8,
  TRYON_EYELASH = 9,
  TRYON_FOUNDATION = 10,
  TRYON_STAMPLINER = 11,
};

// Kind of a tag word (any letter case); 0 for an empty or unknown word.
int TryOnTypeFromTag(const std::string& word);
// Kind of a public try-on type id 701-711; 0 for any other id.
int TryOnTypeFromPublicId(int id);
// The hair shading factors derived from "midtone" and "highlight".
float HairMidtone(float midtone);
float HairHighlight(float highlight);

// One layer of a multi-region product.
struct TryOnMaterial {
  int areaIndex = 1;
  int notShadow = 0;
  float strength = 1.0f;
  float imageScale = 1.0f;
  int32_t position[2] = {0, 0};
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // a material without "color" is white
  std::shared_ptr<GXImageArrayCache> imageCache;
};

class GXInsideTryOnModule : public GXInsideBaseModule, public GXTryOnTypeHooks {
 public:
  // `packageKey`: the package's key in the zip manager (empty: the package
  // name the reader sets).
  GXInsideTryOnModule(ZipManager* zipManager, GXPackageManager* packageManager,
                      const std::string& packageKey = "");
  ~GXInsideTryOnModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int applyPatch(const std::string& name, const Json& patch) override;
  int moduleType() override { return kTryOnModuleType; }
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override;
  float getStrength() override { return tryOnStrength_; }

  // ---- parameter record (kind selects the kind-specific fields) ----
  void setTryOnParams(int kind, const TryOnParam* param);
  // False when a float the kind reads (colour, strength, its own fields, the
  // regions it addresses) is not finite: setTryOnParams would skip it.
  bool takesTryOnParams(int kind, const TryOnParam* param) const;
  void getTryOnParams(int kind, TryOnParam* param) const;
  // The package manager's lookups by try-on type: the type is the kind (the
  // public ids 701-711 are mapped before they reach the engine).
  int32_t tryOnType() override { return tryOnType_; }
  void setTryOnParam(int32_t type, const void* param) override {
    setTryOnParams(type, static_cast<const TryOnParam*>(param));
  }
  bool takesTryOnParam(int32_t type, const void* param) override {
    return takesTryOnParams(type, static_cast<const TryOnParam*>(param));
  }
  void getTryOnParam(int32_t type, void* param) override {
    getTryOnParams(type, static_cast<TryOnParam*>(param));
  }

  // ---- for the renderers ----
  int getTryOnType() const { return tryOnType_; }
  const float* getColor() const { return color_; }
  float getMidtone() const { return midtone_; }
  float getHighlight() const { return highlight_; }
  int getSolution() const { return solution_; }
  const int32_t* getPosition() const { return position_; }
  float getImageScale() const { return imageScale_; }
  const int32_t* getEffectPosition() const { return effectPosition_; }
  float getEffectScale() const { return effectScale_; }
  int getLipstickFinish() const { return lipstickFinish_; }
  int getLiplineType() const { return liplineType_; }
  float getLineWidthRatio() const { return lineWidthRatio_; }
  const TryOnMaterial& getMaterial(int i) const { return materials_[static_cast<size_t>(i)]; }
  int getMaterialCount() const { return static_cast<int>(materials_.size()); }
  int getParamMaterialCount() const { return paramMaterialCount_; }
  bool getImage(int32_t stamp, int index, GXImagePtr& out);
  bool getMaterialImage(int32_t stamp, int index, GXImagePtr& out, int material);
  bool getExtraImage(int32_t stamp, int index, GXImagePtr& out);
  int getImageCount() const;
  int getMaterialImageCount(int material) const;
  int getExtraImageCount() const;
  // Throws GXException "faceId <id> not found in tryonStateMap.".
  GXModuleInstanceState& getInstanceState(int faceId);

 private:
  GXModuleInstanceState& getOrCreateState(int target);
  std::unique_ptr<GXImageArrayCache> makeCache(const std::string& folder);
  void readMaterials(const Json& part);
  void stepState(GXModuleInstanceState& state, int32_t frameNumber, float elapsedMs,
                 GXEventList& events);

  std::string packageKey_;
  int tryOnType_ = TRYON_UNKNOWN;
  std::string imagePath_;
  float imageScale_ = 1.0f;
  int32_t position_[2] = {0, 0};
  float color_[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float tryOnStrength_ = 1.0f;  // the base strength is not the product's
  float midtone_ = 1.0f;
  float highlight_ = 0.0f;
  int solution_ = 1;
  int liplineType_ = 0;
  float lineWidthRatio_ = 1.0f;
  // The input the default factor of 1.0 comes from: hair described without
  // "midtone" reports 0.5, so a record read and set back keeps its look (an
  // input of 1.0 would give a factor of 1.9).
  float midtoneInput_ = 0.5f;
  float highlightInput_ = 0.0f;
  int lipstickFinish_ = 0;
  std::unique_ptr<GXImageArrayCache> imageCache_, extraImageCache_;
  int32_t effectPosition_[2] = {0, 0};
  float effectScale_ = 1.0f;
  std::vector<TryOnMaterial> materials_;
  int paramMaterialCount_ = 1;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
