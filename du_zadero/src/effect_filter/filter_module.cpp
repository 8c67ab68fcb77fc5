/*
 * Turns a filter part of a package into a loaded colour style and keeps its drawing instance
 * alive. parseJson reads the file names and strength, then fetches the model or the PNG table from
 * the zip store into the one shared style_; setModelPackage fills the same style from a container
 * that is already open. After that, update runs per frame and asks the package manager for the
 * instance of target 0 while the module is visible.
 */
#include "effect_filter/filter_module.h"

#include "cv_common_model.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "model_package.h"
#include "tone_filter/tone_filter.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXInsideFilterModule::GXInsideFilterModule(ZipManager* zipManager,
                                           GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

GXInsideFilterModule::~GXInsideFilterModule() = default;

int GXInsideFilterModule::parseJson(const Json& part, const std::string&) {
  if (part.is_object()) {
    const auto model = part.find("modelName");
    if (model != part.end() && model->is_string()) modelName_ = model->get<std::string>();
  }
  float strength = 1.0f;
  readFilterPartSettings(part, strength, colorTableName_);
  // A part must name a model or a colour table; -1 means neither was given, -8 that a named one
  // did not load.
  if (modelName_.empty() && colorTableName_.empty()) return -1;
  setStrength(strength);
  if (!modelName_.empty() && !loadModel()) return -8;
  // When both are named the model wins: style_ then has a table and loadColorTable returns true
  // without reading the PNG.
  if (!colorTableName_.empty() && !loadColorTable()) return -8;
  setRenderIndexRange(9000, 0);
  return 0;
}

std::string GXInsideFilterModule::packagePath(const std::string& fileName) const {
  return packageName_ + "/" + fileName;
}

void GXInsideFilterModule::takeStyleName() {
  // A name the module already has is kept, while the colour space always follows the style.
  if (name_.empty()) name_ = style_.styleName();
  colourSpace_ = style_.colourSpace();
}

bool GXInsideFilterModule::loadModel() {
  if (style_.hasTable()) return true;
  std::shared_ptr<GXMemoryBuffer> file;
  if (zipManager_ == nullptr || !zipManager_->ExtractFile(packagePath(modelName_), file, false) ||
      !file || file->size == 0) {
    DZ_LOGE("filter can'not get model file %s", modelName_.c_str());
    return false;
  }
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load_from_memory(file->data, file->data + file->size, &package);
  if (code != 0) {
    DZ_LOGE("cv load filter failed %d.", code);
    return false;
  }
  if (package == nullptr) return false;
  const bool ok = style_.loadFromPackage(static_cast<ModelPackage*>(package));
  if (ok) takeStyleName();
  else DZ_LOGE("load filter model failed\n");
  // The package was opened here, so it is destroyed here whether or not the style accepted it.
  cv_common_model_destroy(package);
  return ok;
}

bool GXInsideFilterModule::loadColorTable() {
  if (style_.hasTable()) return true;
  std::shared_ptr<GXMemoryBuffer> file;
  if (zipManager_ == nullptr ||
      !zipManager_->ExtractFile(packagePath(colorTableName_), file, false) || !file ||
      file->size == 0) {
    DZ_LOGE("filter can not get png file %s", colorTableName_.c_str());
    return false;
  }
  // takeStyleName is not called for a PNG table, so name_ and colourSpace_ keep their values.
  if (!style_.loadColorTablePng(file->data, file->size)) {
    DZ_LOGE("cv load filter pngTable failed.");
    return false;
  }
  return true;
}

bool GXInsideFilterModule::setModelPackage(ModelPackage* package) {
  if (package == nullptr) return false;
  // Loads even when style_ already has a table, unlike loadModel. The package stays the caller's
  // and is not destroyed here.
  if (!style_.loadFromPackage(package)) {
    DZ_LOGE("load filter model failed\n");
    return false;
  }
  takeStyleName();
  return true;
}

int GXInsideFilterModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                 const du_zadero_human_action_t* detection, GXEventList& events,
                                 int32_t rotation, float elapsedMs) {
  // A disabled module skips the base update too, so its instance states do not advance.
  if (!enabled_) return 0;
  GXInsideBaseModule::update(frameNumber, width, height, detection, events, rotation, elapsedMs);
  // Looked up after the base update, whose work on the states this visibility test has to see.
  GXModuleInstanceState* state = findInstanceState(0);
  if (state == nullptr) return -4;
  if (state->isVisible() && packageManager_ != nullptr)
    packageManager_->ensureRenderInstance(this, 0);
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
