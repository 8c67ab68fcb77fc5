/*
 * Plays a numbered image sequence as one GL texture. getTexture builds the image cache on its
 * first call from the names and format set before, steps the frame index by the elapsed time,
 * requests that frame and hands it to upload when it differs from the one last uploaded. A frame
 * that cannot be loaded leaves the previous texture in place. Name, folder and format have to be
 * set before the first getTexture, because an existing cache is not rebuilt.
 */
#include "effect/image_cache/frame_sequence_texture.h"

#include <cmath>
#include <vector>

#include "effect/package/package_names.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"

namespace dovoradad {
namespace ar {

namespace {
constexpr uint32_t kEtc2Rgb = 0x9274;      // GL_COMPRESSED_RGB8_ETC2
constexpr uint32_t kEtc2RgbaEac = 0x9278;  // GL_COMPRESSED_RGBA8_ETC2_EAC
}  // namespace

GXFrameSequenceTexture::GXFrameSequenceTexture(ZipManager* zipManager) : zipManager_(zipManager) {}

GXFrameSequenceTexture::~GXFrameSequenceTexture() {
  // The cache gives its images back to the store while it is destroyed, so it is reset before
  // ReleasePackage; left to the member destructors, that would happen after the package was
  // released.
  texture_.release();
  cache_.reset();
  if (zipManager_ && !packageName_.empty()) zipManager_->ReleasePackage(packageName_);
}

void GXFrameSequenceTexture::setFrameCount(int32_t count) {
  if (count == 0) {
    DZ_LOGE("frame count error: %d", count);
    return;
  }
  frameCount_ = count;
}

void GXFrameSequenceTexture::setFPS(uint32_t fps) {
  fps_ = static_cast<float>(fps);
  // 25 fps gives 40 ms. An fps of 0 gives an infinite interval, which getTexture does not use
  // because it tests fps_ first.
  frameIntervalMs_ = static_cast<float>(1.0 / static_cast<double>(fps_) * 1000.0);
}

namespace {
// Both sides above 0, else logged and refused.
bool StoreSize(const char* message, float width, float height, float& outWidth,
               float& outHeight) {
  if (!(width > 0.0f) || !(height > 0.0f)) {
    DZ_LOGE(message, width, height);
    return false;
  }
  outWidth = width;
  outHeight = height;
  return true;
}
}  // namespace

void GXFrameSequenceTexture::setOriginSize(float width, float height) {
  StoreSize("origin img size < 0. %f, %f", width, height, originWidth_, originHeight_);
}

void GXFrameSequenceTexture::setCurrentSize(float width, float height) {
  StoreSize("current img size < 0. %f, %f", width, height, currentWidth_, currentHeight_);
}

bool GXFrameSequenceTexture::isCompressed() const {
  return format_ == kEtc2Rgb || format_ == kEtc2RgbaEac;
}

uint64_t GXFrameSequenceTexture::CompressedSize(uint32_t format, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  // Partial blocks count as whole ones: 100 x 50 gives 25 x 13 = 325 blocks, so 2600 bytes for RGB
  // and 5200 with EAC alpha. Widening to 64 bits first keeps the + 3 from overflowing near
  // INT32_MAX.
  const uint64_t blocks = ((static_cast<uint64_t>(width) + 3) / 4) * ((static_cast<uint64_t>(height) + 3) / 4);
  if (format == kEtc2Rgb) return blocks * 8;
  if (format == kEtc2RgbaEac) return blocks * 16;
  return 0;
}

namespace {
// The image files directly inside a folder path ending in "/", in the store's
// sequence order.
std::vector<std::string> FolderFrameFiles(ZipManager* zipManager, const std::string& base,
                                          bool compressed) {
  std::vector<std::string> names, frames;
  if (!zipManager) return frames;
  zipManager->GetFilesInPath(base, names, true);
  for (const std::string& name : names) {
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
    if (name.find('/', base.size()) != std::string::npos) continue;  // a sub-folder's file
    if (IsImageFile(name, compressed)) frames.push_back(name);
  }
  return frames;
}
}  // namespace

uint32_t GXFrameSequenceTexture::getTexture(ZipManager* zipManager, float dt) {
  if (zipManager != zipManager_ || !cache_) {
    zipManager_ = zipManager;
    if (!cache_) {
      if (folder_.empty()) {
        cache_.reset(new GXImageArrayCache(zipManager, sequenceName_, sequenceName_,
                                           sequenceName_, isCompressed(), {}, true));
      } else {
        const std::string base = folder_.back() == '/' ? folder_ : folder_ + "/";
        std::vector<std::string> frames = FolderFrameFiles(zipManager, base, isCompressed());
        if (frames.empty()) {
          DZ_LOGE("no image file under path: %s", folder_.c_str());
          // An empty list would make the cache search the package by frame
          // name; the folder path without its "/" selects nothing.
          frames.push_back(base.substr(0, base.size() - 1));
        }
        cache_.reset(new GXImageArrayCache(zipManager, PackageOfPath(folder_), folder_, base,
                                           isCompressed(), frames, false));
      }
      cache_->setCacheCount(4);
    }
  }
  if (!(dt > 0.0f)) dt = 0.0f;  // negative and NaN count as no time
  auto next = [this](int32_t i) {
    // An unset count lets the index grow and stop at INT32_MAX; with a count of 3, index 2 goes to
    // 3 % 3 = 0.
    if (frameCount_ == 0) return i == INT32_MAX ? i : i + 1;
    return static_cast<int32_t>((static_cast<int64_t>(i) + 1) % frameCount_);
  };
  if (dt == 0.0f || fps_ == 0.0f) {
    currentIndex_ = next(currentIndex_);
  } else {
    accumulatedMs_ += dt;
    // At most one frame is advanced per call and the surplus is dropped: at 40 ms per frame and 16
    // ms per call the sum runs 16, 32, 48, so the index moves on the third call.
    if (accumulatedMs_ > frameIntervalMs_) {
      currentIndex_ = next(currentIndex_);
      accumulatedMs_ = 0.0f;
    }
  }
  ++useCount_;
  GXImagePtr frame;
  // The growing stamp marks this frame as the most recently used. For a compressed format frame
  // stays empty, and upload fetches the bytes through getCompressedData.
  const bool resident = cache_->requestImage(useCount_, currentIndex_, frame, true, true, -1.0f);
  if (uploadedIndex_ != currentIndex_ && resident) upload(currentIndex_, frame);
  return texture_.m_textureId;
}

void GXFrameSequenceTexture::upload(int32_t index, const GXImagePtr& frame) {
  if (isCompressed()) {
    std::shared_ptr<GXMemoryBuffer> data;
    const int32_t w = static_cast<int32_t>(currentWidth_), h = static_cast<int32_t>(currentHeight_);
    const uint64_t need = CompressedSize(format_, w, h);
    // getCompressedData returns true for a valid index even when nothing is loaded, so data is
    // tested as well. A need of 0 means a side below 1, and the INT32_MAX test protects the cast
    // to int below.
    if (!cache_->getCompressedData(index, data) || !data || need == 0 || data->size < need ||
        need > static_cast<uint64_t>(INT32_MAX)) {
      // A frame shorter than its declared size would be read past its end.
      DZ_LOGE("compressed frame %d: %llu bytes, %dx%d needs %llu", index,
              static_cast<unsigned long long>(data ? data->size : 0), w, h,
              static_cast<unsigned long long>(need));
      return;
    }
    if (!texture_.createCompressed(format_, GL_LINEAR, GL_LINEAR, w, h, data->data,
                                   static_cast<int>(need)))
      return;
  } else {
    if (!frame ||
        !texture_.createWithFilter(GL_RGBA, GL_LINEAR, frame->width, frame->height, frame->data))
      return;
  }
  // Reached only after a successful upload; after a failure the index still differs and the next
  // getTexture tries again.
  uploadedIndex_ = index;
}

}  // namespace ar
}  // namespace dovoradad
