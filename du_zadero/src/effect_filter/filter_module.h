// The filter module (type 3): a colour-filter part of an effect package. It
// loads a colour style from files of its package (or from the model package a
// filter-only package is), keeps the strength and keeps the render instance
// of target 0 alive; the shared FilterRenderer draws it.
#pragma once

#include <string>

#include "effect/module/inside_base_module.h"
#include "effect/module/module_hooks.h"
#include "tone_filter/tone_style.h"

class ModelPackage;

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kFilterModuleType = 3;

class GXInsideFilterModule : public GXInsideBaseModule, public GXFilterStyleHooks {
 public:
  GXInsideFilterModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXInsideFilterModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kFilterModuleType; }
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  // A filter-only package: the model container the store opened.
  bool loadStyle(void* modelContainer) override {
    return setModelPackage(static_cast<ModelPackage*>(modelContainer));
  }

  bool loadModel();
  bool loadColorTable();
  std::string packagePath(const std::string& fileName) const;
  bool setModelPackage(ModelPackage* package);

  ToneImageView tableImage() const { return style_.tableImage(); }
  ToneImageView maskPosImage() const { return style_.maskPosImage(); }
  ToneImageView maskNegImage() const { return style_.maskNegImage(); }
  int colourSpace() const { return colourSpace_; }
  const dynamic_ToneStyle& style() const { return style_; }
  const std::string& modelName() const { return modelName_; }
  const std::string& colorTableName() const { return colorTableName_; }

 private:
  void takeStyleName();

  dynamic_ToneStyle style_;
  std::string modelName_;
  std::string colorTableName_;
  int colourSpace_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
