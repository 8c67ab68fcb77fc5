#include "mask_fill/mask_fill_module.h"

#include "effect/package/zip_manager.h"

namespace dovoradad {
namespace ar {
namespace effect {

uint64_t MaskFillKind(int32_t low, int32_t high) {
  // The high word is shifted as an unsigned 64-bit value: a 32-bit shift of
  // an int would be undefined.
  return static_cast<uint64_t>(static_cast<int64_t>(low)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32);
}

GXMaskFillModule::GXMaskFillModule(ZipManager* zipManager, GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {
  strength_ = 0.0f;
}

GXMaskFillModule::~GXMaskFillModule() {
  if (zipManager_ != nullptr) zipManager_->ReleasePathImages(packageName_, getBaseName());
  if (cache_) cache_->releaseAll();
}

int GXMaskFillModule::parseJson(const Json& part, const std::string&) {
  type_ = JsonInt(part, "type", 0);
  strength_ = static_cast<float>(JsonNumber(part, "strength", 0.0));
  positiveMask_ = MaskFillKind(JsonInt(part, "positiveMask1", 0), JsonInt(part, "positiveMask2", 0));
  negativeMask_ = MaskFillKind(JsonInt(part, "negativeMask1", 0), JsonInt(part, "negativeMask2", 0));
  std::vector<std::string> files;
  if (zipManager_ != nullptr)
    zipManager_->GetFilesInPath(packageName_ + "/" + getBaseName(), files, false);
  const std::string imagePath = JsonString(part, "imagePath");
  if (!imagePath.empty()) {
    cache_ = std::make_unique<GXImageArrayCache>(zipManager_, packageName_, getBaseName(),
                                                 imagePath, false, files, false);
    cache_->setCacheCount(4);
  }
  setRenderIndexRange(2000, 0);
  return 0;
}

bool GXMaskFillModule::requestFillImage(int32_t stamp, int index, GXImagePtr& out) {
  if (!cache_) return false;
  // The renderer asks for an image only on the first draw of its index, when
  // the sequence switches to it: it is decoded at once, since an image left to
  // the decoders showed nothing (or the previous image) for the first frames.
  return cache_->requestImage(stamp, index, out, true, false, -1.0f);
}

int GXMaskFillModule::currentFrameIndex() {
  GXModuleInstanceState* state = findInstanceState(0);
  return state ? state->getFrameIndex() : -1;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
