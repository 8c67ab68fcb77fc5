/*
 * Sets up a mask area filled with either a plain colour or a sequence of images, and keeps one
 * visibility state for it under target 0. parseJson picks the source and, for images, creates the
 * cache that requestImage later reads from. applyPatch adjusts values parseJson has read, so it
 * has to run after it. On each update the base class goes first, and a visible state then gets its
 * render instance.
 */
#include "mask_effects/segment_sticker_module.h"

#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "mask_fill/mask_fill_module.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXInsideSegmentModule::GXInsideSegmentModule(ZipManager* zipManager,
                                             GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

GXInsideSegmentModule::~GXInsideSegmentModule() {
  if (zipManager_ != nullptr) zipManager_->ReleasePathImages(packageName_, getBaseName());
  if (cache_) cache_->releaseAll();
}

int GXInsideSegmentModule::parseJson(const Json& part, const std::string&) {
  blendMode_ = JsonHas(part, "blendMode") ? ParseBlendMode(JsonString(part, "blendMode"))
                                          : GX_BLEND_NORMAL;
  opacity_ = static_cast<float>(JsonNumber(part, "opacity", opacity_));
  // The high word is shifted in unsigned 64 bits (the same rule as the
  // mask-fill kinds).
  kind_ = MaskFillKind(JsonInt(part, "positionType", 0), JsonInt(part, "positionType2", 0));
  inverseMask_ = JsonBool(part, "inverseMask", inverseMask_);

  const Json& color = JsonMember(part, "color");
  // A colour of three or more entries wins over a texture, which is then not read at all. Entries
  // run from 0 to 255, so 51 becomes 0.2; a fourth entry is ignored and alpha is 1.
  if (color.is_array() && color.size() >= 3) {
    for (int i = 0; i < 3; ++i) color_[i] = static_cast<float>(JsonInt(color[i])) / 255.0f;
    color_[3] = 1.0f;
    sourceKind_ = kSourceColor;
  } else {
    const Json& texture = JsonMember(part, "texture");
    if (texture.is_object() && !texture.empty()) {
      std::string path = JsonString(texture, "path");
      if (!JsonHas(texture, "path")) path = getBaseName();
      std::vector<std::string> files;
      if (zipManager_ != nullptr)
        zipManager_->GetFilesInPath(packageName_ + "/" + getBaseName(), files, false);
      tiled_ = JsonInt(texture, "tiled", tiled_);
      const Json& speed = JsonMember(texture, "speed");
      if (speed.is_array() && speed.size() >= 2) {
        speed_[0] = static_cast<float>(JsonNumber(speed[0]));
        speed_[1] = static_cast<float>(JsonNumber(speed[1]));
      }
      targetFPS_ = static_cast<float>(JsonNumber(texture, "targetFPS", targetFPS_));
      allowDiscardFrame_ = JsonBool(texture, "allowDiscardFrame", allowDiscardFrame_);
      cache_ = std::make_unique<GXImageArrayCache>(zipManager_, packageName_, getBaseName(), path,
                                                   false, files, false);
      cache_->setCacheCount(2);
      sourceKind_ = kSourceImages;
    }
  }
  // With neither source the part still parses with 0, and requestImage returns false as long as
  // there is no cache.
  if (sourceKind_ == kSourceNone) DZ_LOGE("segmentModule: cannot get segment info");
  setRenderIndexRange(0, 0);
  return 0;
}

int GXInsideSegmentModule::applyPatch(const std::string& name, const Json& patch) {
  if (name != "patch1") return 0;
  mutableAspect_ = JsonBool(patch, "mutableAspect", mutableAspect_);
  // A tiled value of 0 or less becomes 1 and the vertical speed changes sign: speed 0.1, 0.2 turns
  // into 0.1, -0.2. A second run would flip it back, so the patch has to be applied once per
  // parse.
  if (!mutableAspect_) {
    if (tiled_ <= 0) tiled_ = 1;
    speed_[1] = -speed_[1];
  }
  transparent_ = JsonBool(patch, "transparent", transparent_);
  return 0;
}

int GXInsideSegmentModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                            GXEventList& events, int32_t) {
  // One shared state whatever the target.
  if (GXModuleInstanceState* instance = findInstanceState(0))
    applyStateToInstance(state, param, frameCount(), events, *instance);
  return 0;
}

int GXInsideSegmentModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                  const du_zadero_human_action_t* detection, GXEventList& events,
                                  int32_t rotation, float elapsedMs) {
  if (!enabled_) return 0;
  GXInsideBaseModule::update(frameNumber, width, height, detection, events, rotation, elapsedMs);
  // Looked up after the base update, so a state change made there counts in this same frame.
  const GXModuleInstanceState* state = findInstanceState(0);
  if (!state) return -4;
  if (state->isVisible() && packageManager_) packageManager_->ensureRenderInstance(this, 0);
  return 0;
}

bool GXInsideSegmentModule::requestImage(int32_t stamp, int index, GXImagePtr& out) {
  if (!cache_) return false;
  // The first image is always loaded synchronously; later ones only while the package manager
  // waits for its material.
  const bool synchronous =
      index == 0 || (packageManager_ && packageManager_->getWaitingMaterialLoaded());
  const bool ok = cache_->requestImage(stamp, index, out, synchronous, false, -1.0f);
  // Counts four bytes a pixel in units of 1024 * 1024 bytes: a 512 by 512 image adds 1.
  if (ok && out)
    memoryMB_ += static_cast<float>(static_cast<double>(out->width) * out->height * 4.0 /
                                    (1024.0 * 1024.0));
  return ok;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
