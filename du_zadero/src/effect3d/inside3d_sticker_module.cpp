/*
 * Reads a sticker part's own keys on top of those the base class has already read, and plays an
 * optional image sequence per target. A part without "name" is loaded at once as a legacy model;
 * otherwise no load is started here. The base calls back into these overrides, so they rely on
 * modelName_ and positionBits_ being set first. Each target's state holds its own frame index into
 * the one shared sequence.
 */
#include "effect3d/inside3d_sticker_module.h"

#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXInside3DStickerModule::GXInside3DStickerModule(ZipManager* zipManager,
                                                 GXPackageManager* packageManager,
                                                 const std::string& packageName)
    : GXInsideBase3DModule(zipManager, packageManager, packageName) {
  packageName_ = packageName;
  memoryMB_ = 70.0f;
}

GXInside3DStickerModule::~GXInside3DStickerModule() = default;

// Falls back to 1 without a sequence or with an empty one, so a state is never given zero frames.
int GXInside3DStickerModule::frameCount() {
  return sequence_ && sequence_->size() > 0 ? sequence_->size() : 1;
}

// Unlike in the base, the frame interval is 0 whatever targetFPS_ holds; sequenceFrame advances
// the index itself.
GXModuleInstanceState GXInside3DStickerModule::makeInstanceState(int32_t key) {
  GXModuleInstanceState state;
  state.init(key, GX_STATE_INVISIBLE, frameCount());
  state.setActive(true);
  state.setFrameInterval(0.0f);
  state.setAllowDiscardFrame(allowDiscardFrame_);
  return state;
}

int GXInside3DStickerModule::parse3DJson(const Json& part) {
  legacyModel_ = false;
  if (!JsonHas(part, "name")) {
    if (JsonHas(part, "textureSubPath")) textureSubPath_ = JsonString(part, "textureSubPath");
    if (JsonHas(part, "materialFile")) materialFile_ = JsonString(part, "materialFile");
    legacyModel_ = true;
  }
  readProjectionType(part);
  modelFileName_ = JsonString(part, "fileName");
  hasSkinAnimation_ = JsonBool(part, "hasSkinAnimation", hasSkinAnimation_);
  sequenceSubPath_ = JsonString(part, "sequenceTexSubPath");
  texAnimNode_ = JsonString(part, "texAnimNodeName");
  if (!sequenceSubPath_.empty()) {
    sequence_.reset(new GXImageArrayCache(zipManager_, packageName_, getBaseName(),
                                          sequenceSubPath_, false, {}, false));
    sequence_->setCacheCount(2);
  }
  const int result =
      legacyModel_ ? resources_.loadLegacyModel(modelName_, textureSubPath_, materialFile_) : 0;
  if (JsonHas(part, "trousersOccluder")) trousersOccluder_ = JsonString(part, "trousersOccluder");
  // Only the bits change: positionType_ was derived before this call and stays as it was.
  if (!trousersOccluder_.empty()) positionBits_ |= kTrouserLegSegmentBit;
  customOccluder_ = JsonString(part, "customOccluder");
  return result;
}

bool GXInside3DStickerModule::sequenceFrame(int32_t frameNumber, int32_t key,
                                            gx_memory_image_t& out) {
  GXModuleInstanceState* state = findInstanceState(key);
  if (!state || !sequence_) return false;
  GXImagePtr image;
  if (!sequence_->requestImage(frameNumber, state->getFrameIndex(), image, true, false, -1.0f))
    return false;
  if (image && image->data) out = MemoryImageOfRows(image.get());
  // Advances only after a successful request, so a failed one asks for the same index next time.
  state->advanceFrame();
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
