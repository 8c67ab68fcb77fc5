#include "avatar/background_layer.h"

#include "effect/module/json_read.h"
#include "effect3d/json3d.h"
#include "gl/gl_headers.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {

using effect::Json;

// "width" and "height" of a size object; absent sides read 0 and are then
// refused by the frame texture's setter.
bool ReadLayerSize(const Json& document, const char* key, float& width, float& height) {
  const Json& size = effect::JsonObject(effect::JsonMember(document, key));
  if (size.empty()) return false;
  width = effect::JsonFloat(size, "width", 0.0f);
  height = effect::JsonFloat(size, "height", 0.0f);
  return true;
}

}  // namespace

GXBackgroundLayer::GXBackgroundLayer(ZipManager* zipManager) : frames_(zipManager) {}

int GXBackgroundLayer::readDocument(const Json& document, const std::string& folder) {
  sourceFolder_ = folder;
  frames_.setFolder(folder);
  // The store drops the decoded images under this name when the texture
  // goes. A bare package name would unload the whole package instead.
  if (folder.find('/') != std::string::npos) frames_.setPackageName(folder);
  if (effect::JsonHas(document, "layer")) layer_ = effect::JsonInt(document, "layer", 0);
  frames_.setFrameCount(effect::JsonInt(document, "imageCount", 0));
  if (effect::JsonHas(document, "imagePath")) {
    imagePath_ = effect::JsonString(document, "imagePath");
    frames_.setPath(imagePath_);
  }
  // A negative rate would wrap to a huge unsigned one: it plays as no rate
  // (a frame per draw).
  const int32_t fps = effect::JsonInt(document, "targetFPS", 25);
  frames_.setFPS(fps > 0 ? static_cast<uint32_t>(fps) : 0u);
  float width = 0.0f, height = 0.0f;
  if (ReadLayerSize(document, "originSize", width, height)) frames_.setOriginSize(width, height);
  if (ReadLayerSize(document, "currentSize", width, height)) frames_.setCurrentSize(width, height);
  compressed_ = !effect::JsonBool(document, "isNormalImg", false);
  if (!compressed_) {
    frames_.setFormat(GL_RGBA);
    return 0;
  }
  const std::string format =
      effect::JsonHas(document, "dataFormat") ? effect::JsonString(document, "dataFormat")
                                              : std::string("RGBA8888");
  if (format == "RGBA8888") {
    frames_.setFormat(GL_COMPRESSED_RGBA8_ETC2_EAC);
  } else if (format == "RGB888") {
    frames_.setFormat(GL_COMPRESSED_RGB8_ETC2);
  } else {
    DZ_LOGE("compressed data format unsupported.");
    return -8;
  }
  return 0;
}

uint32_t GXBackgroundLayer::update(ZipManager* zipManager, float elapsedMs) {
  return frames_.getTexture(zipManager, elapsedMs);
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
