// Indexed access to a numbered image sequence of an effect package while only
// a few of its images stay decoded: the following image is asked for in the
// background, and the images beyond the cache count are given back to the
// package store, least recently used first. Used from one GL thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_image.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {

class ZipManager;

namespace ar {

struct GXImageArrayCacheEntry {
  std::string name;  // package name, folder and file joined by "/"
  GXImagePtr image;
  int32_t stamp = 0;
  bool requested = false;
  bool compressed = false;
  std::shared_ptr<GXMemoryBuffer> data;
  bool resident() const;
};

class GXImageArrayCache {
 public:
  // With a file list: every listed name containing `path` (in list order).
  // Without: the image files of the package folder that match the last
  // element of `path` (prefix mode: the frame-name prefix before the last
  // "_"), in frame-number order.
  GXImageArrayCache(ZipManager* zipManager, const std::string& packageName,
                    const std::string& folder, const std::string& path, bool compressed,
                    const std::vector<std::string>& fileList, bool prefixMode);
  ~GXImageArrayCache();
  GXImageArrayCache(const GXImageArrayCache&) = delete;
  GXImageArrayCache& operator=(const GXImageArrayCache&) = delete;

  int size() const { return static_cast<int>(entries_.size()); }
  int cacheCount() const { return cacheCount_; }
  // <= 0 gives 1; at most the number of entries.
  void setCacheCount(int count);
  // At or below the float epsilon: 1.0 (logged).
  void setScale(float scale);
  float getScale() const { return scale_; }
  void setFrameSize(int32_t width, int32_t height) {
    frameWidth_ = width;
    frameHeight_ = height;
  }
  bool isImageReady(int index) const;
  // The image of `index` when it is resident (decoding it at once when
  // `synchronous`); prefetches the next one, records the stamp and gives back
  // the oldest images beyond the cache count. False when the index is out of
  // range or the image is not decoded yet (it is then asked for).
  bool requestImage(int32_t stamp, int index, GXImagePtr& out, bool synchronous, bool applyScale,
                    float ratio);
  bool getCompressedData(int index, std::shared_ptr<GXMemoryBuffer>& out) const;
  void releaseImage(int index);
  void releaseAll();
  // Largest side a resize makes.
  static constexpr double kMaxResizeSide = 16384.0;
  // 0, or -4 when the resize fails, the factor is not finite or a side
  // would pass kMaxResizeSide (the image keeps its size).
  static int resizeImage(gx_image_t& image, float factor);

  const std::vector<GXImageArrayCacheEntry>& entries() const { return entries_; }

 private:
  void requestInBackground(GXImageArrayCacheEntry& entry);
  void giveBack(GXImageArrayCacheEntry& entry, bool force);
  void evict(int keep);

  bool forceRelease_ = true;
  std::string path_, packageName_, folder_;
  std::vector<GXImageArrayCacheEntry> entries_;
  ZipManager* zipManager_;
  bool compressed_;
  int cacheCount_ = 0;
  float scale_ = 1.0f;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
};

}  // namespace ar
}  // namespace dovoradad
