/*
 * Steps through an image folder by elapsed time and passes each newly due picture to the 3D
 * engine. uploadFrame calls nextFrame, which takes the due index from SequenceIndexAt, asks the
 * cache for the decoded image and records the index as current once the image is there. The frame
 * header then goes through MemoryImageOfRows to the update function in force, installed or
 * default. Start time and current index live in the node and tie one call to the next.
 */
#include "effect3d/texture_sequence_node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "de3rido/de3rido.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {
std::atomic<NodeTextureUpdateFn> g_nodeTextureUpdate{nullptr};

// The 3D engine's own upload into the picture of a metascene node.
int EngineNodeTextureUpdate(void* renderHandle, void* scene, const char* nodeName,
                            const gx_memory_image_t* image) {
  // The void pointers carry no type to check, so the scene handed to uploadFrame must really be a
  // gxrender::MetaScene when the default upload is in force.
  return gx_update_metascene_node_texture(static_cast<gx_render_handle_t*>(renderHandle),
                                          static_cast<gxrender::MetaScene*>(scene), nodeName,
                                          image);
}
}  // namespace

void SetNodeTextureUpdate(NodeTextureUpdateFn update) { g_nodeTextureUpdate.store(update); }

NodeTextureUpdateFn GetNodeTextureUpdate() {
  const NodeTextureUpdateFn installed = g_nodeTextureUpdate.load();
  return installed ? installed : &EngineNodeTextureUpdate;
}

gx_memory_image_t MemoryImageOfRows(const gx_image_t* image) {
  gx_memory_image_t record;
  if (!image || !image->data) return record;
  record.pixels = image->data;
  // Both sides are widened before the product: 50000 rows of 50000 bytes make 2500000000, more
  // than an int32_t holds.
  record.size = static_cast<uint64_t>(image->height > 0 ? image->height : 0) *
                static_cast<uint64_t>(image->stride > 0 ? image->stride : 0);
  record.width = image->width;
  record.height = image->height;
  record.reserved = -1;
  return record;
}

int32_t SequenceIndexAt(double elapsedMs, double intervalMs, int32_t count) {
  if (count <= 0) return 0;
  // Written as a negated comparison so that NaN also lands here and counts as 0.
  if (!(elapsedMs > 0.0) || !std::isfinite(elapsedMs)) elapsedMs = 0.0;
  if (!(intervalMs > 0.0)) return 0;
  // With 130 ms, an interval of 40 ms and 3 images, floor(3.25) is 3 and 3 modulo 3 gives index 0,
  // the second round.
  const double steps = std::floor(elapsedMs / intervalMs);
  if (!std::isfinite(steps)) return 0;
  return static_cast<int32_t>(std::fmod(steps, static_cast<double>(count)));
}

TextureSequenceNode::TextureSequenceNode(const std::string& gameObject,
                                         const std::string& folderPath, ZipManager* store)
    : gameObject_(gameObject) {
  std::vector<std::string> files;
  // On failure cache_ stays null, which makes imageCount 0 and nextFrame return false.
  if (!store || !store->GetFilesInPath(folderPath, files, false) || files.empty()) {
    DZ_LOGE("get image files in path failed: %s", folderPath.c_str());
    return;
  }
  cache_.reset(new GXImageArrayCache(store, "", "", "", false, files, false));
}

void TextureSequenceNode::setPlayback(bool allowDiscardFrame, int targetFPS) {
  // 25 fps gives 40 ms. The start time is kept, so a change during playback recomputes the
  // position from the same start.
  if (targetFPS > 0) frameIntervalMs_ = 1000.0f / static_cast<float>(targetFPS);
  allowDiscardFrame_ = allowDiscardFrame;
}

bool TextureSequenceNode::nextFrame(int32_t frameNumber, SequenceFrame& out, double timeMs) {
  if (!cache_ || cache_->size() <= 0) return false;
  // The first time starts the sequence. A time before the start (a clock
  // that went back) moves the start so that the frame shown stays and the
  // next follows an interval later.
  if (!std::isfinite(startTimeMs_))
    startTimeMs_ = timeMs;
  else if (timeMs < startTimeMs_)
    startTimeMs_ = timeMs - frameIntervalMs_ * static_cast<double>(std::max(currentFrame_, 0));
  const int32_t count = cache_->size();
  int32_t index = SequenceIndexAt(timeMs - startTimeMs_, frameIntervalMs_, count);
  if (index == currentFrame_) return false;
  // Without discarding, playback advances one image per delivery even when it is late: at image 1
  // with image 4 due, image 2 comes next.
  if (!allowDiscardFrame_) index = static_cast<int32_t>((int64_t{currentFrame_} + 1) % count);
  GXImagePtr image;
  // currentFrame_ is untouched on this exit, so the next call tries again.
  if (!cache_->requestImage(frameNumber, index, image, false, false, -1.0f) || !image ||
      !image->data)
    return false;
  out.pixels = image->data;
  out.width = image->width;
  out.height = image->height;
  out.stride = image->stride;
  currentFrame_ = index;
  return true;
}

bool TextureSequenceNode::uploadFrame(int32_t frameNumber, void* renderHandle, void* renderObject,
                                      double timeMs) {
  SequenceFrame frame;
  if (!nextFrame(frameNumber, frame, timeMs)) return false;
  const NodeTextureUpdateFn update = GetNodeTextureUpdate();
  gx_image_t header{};
  header.data = frame.pixels;
  header.width = frame.width;
  header.height = frame.height;
  header.stride = frame.stride;
  const gx_memory_image_t record = MemoryImageOfRows(&header);
  const int code = update(renderHandle, renderObject, gameObject_.c_str(), &record);
  // A refused upload is only logged; the frame already counts as delivered and is not sent again
  // before its next turn.
  if (code != 0) DZ_LOGE("update texture to gx3d failed: %d", code);
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
