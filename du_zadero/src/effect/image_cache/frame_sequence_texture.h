// A numbered image sequence of an effect package played as one GL texture:
// each call advances the frame by the elapsed time and the frame rate,
// fetches the frame through an image array cache and uploads it when the
// frame changed. Plain frames upload as RGBA, ".pvr" frames as ETC2
// compressed textures. GL thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effect/image_cache/image_array_cache.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {

class GXFrameSequenceTexture {
 public:
  explicit GXFrameSequenceTexture(ZipManager* zipManager);
  ~GXFrameSequenceTexture();
  GXFrameSequenceTexture(const GXFrameSequenceTexture&) = delete;
  GXFrameSequenceTexture& operator=(const GXFrameSequenceTexture&) = delete;

  // Given back to the package store when the texture is destroyed.
  void setPackageName(const std::string& name) { packageName_ = name; }
  // Package name, folder and frame-name prefix of the cache.
  void setSequenceName(const std::string& name) { sequenceName_ = name; }
  // A folder path (package name, "/", folder): when set, the frames are the
  // image files directly inside it (".pvr" ones for compressed formats), in
  // frame-number order, whatever their names.
  void setFolder(const std::string& folder) { folder_ = folder; }
  // A path kept with the texture for its owner.
  void setPath(const std::string& path) { path_ = path; }
  const std::string& getPath() const { return path_; }
  // 0 is refused (logged).
  void setFrameCount(int32_t count);
  void setFPS(uint32_t fps);
  // Sides <= 0 (or not numbers) are refused (logged).
  void setOriginSize(float width, float height);
  void setCurrentSize(float width, float height);
  void setFormat(uint32_t format) { format_ = format; }
  bool isCompressed() const;
  // Whole pixels; a size from a document beyond the int range saturates.
  int32_t getOriginWidth() const { return SideToInt(originWidth_); }
  int32_t getOriginHeight() const { return SideToInt(originHeight_); }
  int32_t getCurrentIndex() const { return currentIndex_; }

  // The texture of the frame after dt milliseconds; 0 until a frame was
  // uploaded. A frame not decoded yet keeps the previous one.
  uint32_t getTexture(ZipManager* zipManager, float dt);

  // Bytes of an ETC2 image of width x height in the format (8 or 16 per
  // 4 x 4 block); 0 for other formats or sizes below 1.
  static uint64_t CompressedSize(uint32_t format, int32_t width, int32_t height);

 private:
  static int32_t SideToInt(float side) {
    return side < 2147483648.0f ? static_cast<int32_t>(side) : INT32_MAX;
  }
  void upload(int32_t index, const GXImagePtr& frame);

  ZipManager* zipManager_;
  GXGLTexture texture_;
  std::string packageName_;
  int32_t currentIndex_ = 0;
  int32_t uploadedIndex_ = -1;
  float fps_ = 0.0f;
  float frameIntervalMs_ = 0.0f;
  int32_t frameCount_ = 0;
  float accumulatedMs_ = 0.0f;
  float originWidth_ = 0.0f, originHeight_ = 0.0f;
  float currentWidth_ = 0.0f, currentHeight_ = 0.0f;
  uint32_t format_ = 0;
  std::unique_ptr<GXImageArrayCache> cache_;
  std::string sequenceName_;
  std::string folder_;
  std::string path_;
  int32_t useCount_ = 0;
};

}  // namespace ar
}  // namespace dovoradad
