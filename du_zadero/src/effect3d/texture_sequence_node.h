// An image sequence of a package folder played onto the texture of one node
// of a loaded metascene, by wall time.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "de3rido/gx_memory_pak.h"
#include "effect/image_cache/image_array_cache.h"

namespace dovoradad {
class ZipManager;
namespace ar {
namespace effect {

// The upload of pixels into the texture of a named node of a loaded
// metascene: 0 on success, else the engine's code. Without a replacement
// (tests install one) it is the 3D engine's gx_update_metascene_node_texture.
using NodeTextureUpdateFn = int (*)(void* renderHandle, void* renderObject, const char* nodeName,
                                    const gx_memory_image_t* image);
void SetNodeTextureUpdate(NodeTextureUpdateFn update);
NodeTextureUpdateFn GetNodeTextureUpdate();

// The record of a decoded image for the engine: its pixels and height x row
// stride bytes (64-bit; negative sides count 0), reserved -1. Empty without
// pixels.
gx_memory_image_t MemoryImageOfRows(const gx_image_t* image);

// The header of a delivered frame (pixels owned by the image cache).
struct SequenceFrame {
  unsigned char* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row
};

class TextureSequenceNode {
 public:
  // folderPath: package name, "/", folder. A folder without entries leaves
  // the node without frames.
  TextureSequenceNode(const std::string& gameObject, const std::string& folderPath,
                      ZipManager* store);
  TextureSequenceNode(const TextureSequenceNode&) = delete;
  TextureSequenceNode& operator=(const TextureSequenceNode&) = delete;

  // The interval becomes 1000 / fps ms when fps > 0.
  void setPlayback(bool allowDiscardFrame, int targetFPS);
  // The frame due at timeMs when it differs from the last one delivered and
  // the store holds it decoded; false otherwise (asked for again next time).
  bool nextFrame(int32_t frameNumber, SequenceFrame& out, double timeMs);
  // nextFrame, then the engine's node texture update with the frame.
  bool uploadFrame(int32_t frameNumber, void* renderHandle, void* renderObject, double timeMs);

  const std::string& gameObject() const { return gameObject_; }
  float frameInterval() const { return frameIntervalMs_; }
  bool allowDiscardFrame() const { return allowDiscardFrame_; }
  int32_t currentFrame() const { return currentFrame_; }
  int imageCount() const { return cache_ ? cache_->size() : 0; }

 private:
  std::string gameObject_;
  float frameIntervalMs_ = 40.0f;
  bool allowDiscardFrame_ = true;
  std::unique_ptr<GXImageArrayCache> cache_;
  double startTimeMs_ = std::numeric_limits<double>::quiet_NaN();  // not started
  int32_t currentFrame_ = -1;
};

// The index of the frame due `elapsedMs` after the start: floor(elapsed /
// interval) modulo count, computed in double; a negative, not finite or
// overflowing elapsed time counts as 0.
int32_t SequenceIndexAt(double elapsedMs, double intervalMs, int32_t count);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
