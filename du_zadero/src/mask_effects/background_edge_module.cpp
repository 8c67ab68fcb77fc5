/*
 * Reads a background edge section into one of four drawing modes and hands out the images of the
 * textured ribbon. parseJson settles the mode and the values it uses, which the renderer then
 * reads through the getters. The image cache is made in sticker mode alone, so the three image
 * methods test for it first. One state, kept under key 0, serves the whole module and is stepped
 * by update.
 */
#include "mask_effects/background_edge_module.h"

#include "effect/package/zip_manager.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// The lowest byte, alpha, is dropped: 0xFF8000FF gives about {1.0, 0.502, 0.0}.
GXInsideBackgroundEdgeModule::Rgb PackedRgb(int32_t packed) {
  const uint32_t bits = static_cast<uint32_t>(packed);
  return {static_cast<float>((bits >> 24) & 0xFF) / 255.0f,
          static_cast<float>((bits >> 16) & 0xFF) / 255.0f,
          static_cast<float>((bits >> 8) & 0xFF) / 255.0f};
}

GXInsideBackgroundEdgeModule::GXInsideBackgroundEdgeModule(ZipManager* zipManager,
                                                           GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

GXInsideBackgroundEdgeModule::~GXInsideBackgroundEdgeModule() = default;

void GXInsideBackgroundEdgeModule::readColorArray(const Json& object) {
  colors_.clear();
  for (const Json& value : JsonArray(JsonMember(object, "colorArray")))
    colors_.push_back(PackedRgb(JsonInt(value)));
}

// The first section present wins, in the order strip, flow, sticker; without them the fields of
// the section itself describe a plain edge.
int GXInsideBackgroundEdgeModule::parseJson(const Json& section, const std::string&) {
  const Json& strip = JsonMember(section, "colorStrip");
  const Json& flow = JsonMember(section, "colorFlow");
  const Json& sticker = JsonMember(section, "stickerFlow");
  if (!strip.is_null()) {
    mode_ = kColorStrip;
    readColorArray(strip);
    width_ = JsonInt(strip, "width", 10);
  } else if (!flow.is_null()) {
    mode_ = kColorFlow;
    readColorArray(flow);
    // A missing key keeps the member's value, at first 0 strips and a ratio of 0.3; with 0 strips
    // the renderer just copies the input.
    stripNumber_ = JsonInt(flow, "stripNum", stripNumber_);
    widthRatio_ = static_cast<float>(JsonNumber(flow, "widthRatio", widthRatio_));
  } else if (!sticker.is_null()) {
    mode_ = kStickerFlow;
    imagePath_ = JsonString(sticker, "imagePath");
    std::vector<std::string> files;
    if (zipManager_ != nullptr)
      zipManager_->GetFilesInPath(packageName_ + "/" + imagePath_, files, false);
    cache_ = std::make_unique<GXImageArrayCache>(zipManager_, packageName_, name_, imagePath_,
                                                 false, files, false);
    cache_->setCacheCount(2);
    width_ = JsonInt(sticker, "width", 30);
    // Cleared so that an earlier direction does not linger; the renderer tests for "cw" and takes
    // everything else as the other way.
    direction_.clear();
    if (JsonHas(sticker, "direction")) direction_ = JsonString(sticker, "direction");
  } else {
    mode_ = kPlainEdge;
    width_ = JsonInt(section, "width", 1);
    // The default -1 has all bits set, which gives opaque white. The shifts run 24, 16, 8, 0, so
    // index 3 is alpha.
    const uint32_t bits = static_cast<uint32_t>(JsonInt(section, "color", -1));
    for (int i = 0; i < 4; ++i)
      edgeColor_[i] = static_cast<float>((bits >> (24 - 8 * i)) & 0xFF) / 255.0f;
  }
  return 0;
}

int GXInsideBackgroundEdgeModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                         const du_zadero_human_action_t* detection,
                                         GXEventList& events, int32_t rotation,
                                         float elapsedMs) {
  if (!detection || !detection->p_segments || !detection->p_segments->p_figure) return 0;
  return updateSingleInstance(frameNumber, width, height, detection, events, rotation, elapsedMs);
}

GXModuleInstanceState& GXInsideBackgroundEdgeModule::getSharedState() {
  GXModuleInstanceState* state = findInstanceState(0);
  if (!state) throw GXException("background edge module state not found.");
  return *state;
}

bool GXInsideBackgroundEdgeModule::requestImage(int32_t stamp, int index, GXImagePtr& out) {
  if (!cache_) {
    DZ_LOGE("background edge img cache is invalid.");
    return false;
  }
  return cache_->requestImage(stamp, index, out, true, false, -1.0f);
}

// Makes the same request as requestImage but drops the image; the renderer steps the animation
// only when this returns true.
bool GXInsideBackgroundEdgeModule::preloadImage(int32_t stamp, int index) {
  if (!cache_) {
    DZ_LOGE("background edge img cache is  invalid.");
    return false;
  }
  GXImagePtr unused;
  return cache_->requestImage(stamp, index, unused, true, false, -1.0f);
}

void GXInsideBackgroundEdgeModule::releaseImage(int index) {
  if (cache_) cache_->releaseImage(index);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
