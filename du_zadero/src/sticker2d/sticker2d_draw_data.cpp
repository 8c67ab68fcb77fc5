// What the 2D sticker's renderer reads: the texture of a target's current
// frame (image sequence, tile sheet or ETC2 data), frame images for the
// renderer's own textures, the hot-linked image, the combined arrays of the
// instanced draw and the hot-link regions.
#include <cstdlib>
#include <cstring>

#include "dz/saturate.h"
#include "effect/image_cache/frame_sequence_texture.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "sticker2d/sticker2d_module.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Largest hot-linked image accepted (bytes of packed rows).
constexpr uint64_t kStickerMaxExternalBytes = uint64_t{1} << 30;

// A plain cast of a double outside the int32 range is undefined behaviour in C++, so the stamp is
// clamped instead.
int32_t StickerStamp(double frameStamp) { return dz::saturate_f64_to_i32(frameStamp); }

}  // namespace

// Tells the cache whether to decode within the call. Frame 0 does so unconditionally; later frames
// do so when the package manager waits for loaded material or when frames may be discarded. Legacy
// packages clear allowDiscardFrame_, so for them the later frames depend on the manager alone.
bool GXInside2DStickerModule::decodeSynchronously(int32_t frameIndex) const {
  return frameIndex == 0 || (packageManager_ && packageManager_->getWaitingMaterialLoaded()) ||
         allowDiscardFrame_;
}

// Returns the GL texture to draw for a target, or 0 when there is no record or nothing has been
// uploaded. For a sequence it first tries to keep or share a texture, then asks the cache for the
// frame and uploads it, and falls back on the previous picture when the frame is not ready.
uint32_t GXInside2DStickerModule::getTargetTexture(int32_t targetId, double frameStamp,
                                                   int32_t frameIndex) {
  GX2DStickerInstanceState* record = findRecord(targetId);
  if (!record) return 0;
  // Tile sheet: one texture for every tile.
  if (tileSheet_) {
    // parseJson makes the texture object but does not upload, so the id is 0 until the first call
    // gets past this line. After that the sheet is not uploaded again, whatever the frame index.
    if (sheetTexture_ && sheetTexture_->m_textureId) return sheetTexture_->m_textureId;
    if (!sheetImage_ && !loadSheet()) {
      DZ_LOGE("no image %s find in zip.", sheetPath_.c_str());
      return 0;
    }
    if (!sheetTexture_) sheetTexture_ = std::make_shared<GXGLTexture>();
    sheetTexture_->createWithFilter(GL_RGBA, GL_LINEAR, sheetImage_->width, sheetImage_->height,
                                    sheetImage_->data);
    // Size of one tile as a fraction of the sheet: a 128 pixel tile in a 512 pixel wide sheet
    // gives tw = 0.25, so the quad covers the first tile. loadSheet refuses sides below 1, which
    // keeps the divisors above zero.
    const float tw = tileWidth_ / sheetWidth_, th = tileHeight_ / sheetHeight_;
    const float coords[8] = {0, th, tw, th, 0, 0, tw, 0};
    std::copy(coords, coords + 8, quadTexCoords_);
    loadedFrames_.assign(1, true);
    return sheetTexture_->m_textureId;
  }
  // An index of -1 asks for no new frame. The texture is kept as long as it was uploaded for the
  // current whole-frame aspect.
  if (frameIndex == -1 && record->texture && record->texture->m_textureId &&
      fullFrameAspect_ == uploadAspect_)
    return record->texture->m_textureId;
  // Records showing the same frame share one texture.
  if (!record->texture) {
    // Runs only while the record has no texture of its own. Two visible targets both at frame 7
    // end up holding the same shared_ptr, and the texture lives until the last of them lets go.
    for (const auto& entry : records_) {
      const GX2DStickerInstanceState& other = entry.second;
      if (&other != record && other.state != GX_STATE_INVISIBLE && other.texture &&
          other.frameIndex == record->frameIndex) {
        record->texture = other.texture;
        break;
      }
    }
    if (!record->texture) record->texture = std::make_shared<GXGLTexture>();
  }
  GXGLTexture& texture = *record->texture;
  bool ok = false;
  GXImagePtr image;
  if (!imageCache_)
    DZ_LOGE("imge cache is invalid");
  else
    ok = imageCache_->requestImage(StickerStamp(frameStamp), frameIndex, image,
                                   decodeSynchronously(frameIndex), false, fullFrameAspect_);
  if (ok && !compressed_) {
    // The upload takes packed RGBA rows, so an image 100 pixels wide must have a stride of exactly
    // 400. The comparison is in 64 bits because width * 4 could overflow an int.
    ok = image && image->data && image->width > 0 && image->height > 0 &&
         static_cast<int64_t>(image->stride) == static_cast<int64_t>(image->width) * 4;
    if (ok) {
      // The decoded image's real size replaces the one from the description, and it must be in
      // place before refitWholeFrame runs. Recording the aspect lets the -1 shortcut above notice
      // when the upload is out of date.
      designWidth_ = image->width;
      designHeight_ = image->height;
      refitWholeFrame();
      uploadAspect_ = fullFrameAspect_;
      if (texture.m_textureId)
        ok = texture.update(image->width, image->height, image->data);
      else
        ok = texture.createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height, image->data);
    }
  } else if (ok) {
    std::shared_ptr<GXMemoryBuffer> blob;
    int32_t w = 0, h = 0;
    uint64_t offset = 0, size = 0;
    uint32_t format = 0;
    ok = requestCompressedFrame(frameStamp, frameIndex, blob, w, h, offset, size, format);
    if (ok) {
      LogGLError("before update compressed texture data");
      // The cast cannot truncate: requestCompressedFrame refuses sizes above INT32_MAX.
      const int length = static_cast<int>(size);
      if (texture.m_textureId)
        ok = texture.updateCompressed(w, h, blob->data + offset, length);
      else
        ok = texture.createCompressed(format, GL_LINEAR, GL_LINEAR, w, h, blob->data + offset, length);
      LogGLError("after update compressed texture data");
    }
  }
  if (ok) {
    // The index may be -1 or lie past the flags, which cover no more than the frames that exist.
    if (frameIndex >= 0 && static_cast<size_t>(frameIndex) < loadedFrames_.size())
      loadedFrames_[frameIndex] = true;
    return texture.m_textureId;
  }
  // Not ready: ask for the frame again next time, show the previous one.
  record->frameIndex = std::max(0, record->frameIndex - 1);
  return texture.m_textureId;
}

// Hands out the decoded image itself, for a renderer that keeps its own textures. For a tile sheet
// it returns what is already loaded and does not try to load it. For a sequence, out is written
// only on success.
bool GXInside2DStickerModule::requestFrameImage(double frameStamp, int32_t frameIndex,
                                                GXImagePtr& out) {
  if (tileSheet_) {
    out = sheetImage_;
    return sheetImage_ != nullptr;
  }
  if (!imageCache_) {
    DZ_LOGE("imge cache is invalid");
    return false;
  }
  GXImagePtr image;
  const bool ok = imageCache_->requestImage(StickerStamp(frameStamp), frameIndex, image,
                                            decodeSynchronously(frameIndex), false,
                                            fullFrameAspect_) &&
                  image && image->data;
  // Unlike getTargetTexture, this also clears the flag when the request fails.
  if (frameIndex >= 0 && static_cast<size_t>(frameIndex) < loadedFrames_.size())
    loadedFrames_[frameIndex] = ok;
  if (!ok) return false;
  designWidth_ = image->width;
  designHeight_ = image->height;
  refitWholeFrame();
  uploadAspect_ = fullFrameAspect_;
  out = image;
  return true;
}

// Finds the ETC2 bytes of one frame inside the cache's blob. Size, offset and format are written
// only on success, so callers must not read them after false.
bool GXInside2DStickerModule::requestCompressedFrame(double frameStamp, int32_t frameIndex,
                                                     std::shared_ptr<GXMemoryBuffer>& blob,
                                                     int32_t& width, int32_t& height,
                                                     uint64_t& dataOffset, uint64_t& dataSize,
                                                     uint32_t& format) {
  if (!imageCache_) {
    DZ_LOGE("imge cache is invalid");
    return false;
  }
  GXImagePtr unused;
  // The data are fetched within this call so that getCompressedData can find them right after. The
  // result is not looked at here; the blob check that follows decides.
  imageCache_->requestImage(StickerStamp(frameStamp), frameIndex, unused, true, false, -1.0f);
  if (!imageCache_->getCompressedData(frameIndex, blob) || !blob || !blob->data || blob->size == 0)
    return false;
  // ETC2 data are sized by 4x4 blocks; a blob shorter than that is refused.
  const uint64_t need = GXFrameSequenceTexture::CompressedSize(compressedFormat_, compressedWidth_,
                                                               compressedHeight_);
  // At 16 bytes per 4x4 block, a 512 x 512 RGBA frame needs 128 * 128 * 16 = 262144 bytes. The
  // INT32_MAX limit exists because the upload length is passed as an int.
  if (need == 0 || need > static_cast<uint64_t>(INT32_MAX) || blob->size < need) {
    DZ_LOGE("compressed frame %d holds %llu bytes, %llu needed", frameIndex,
            static_cast<unsigned long long>(blob->size), static_cast<unsigned long long>(need));
    return false;
  }
  width = compressedWidth_;
  height = compressedHeight_;
  // The payload is taken from the end of the blob, which skips anything in front of it. A blob of
  // 262160 bytes with 262144 needed gives an offset of 16.
  dataOffset = blob->size - need;
  dataSize = need;
  format = compressedFormat_;
  if (frameIndex >= 0 && static_cast<size_t>(frameIndex) < loadedFrames_.size())
    loadedFrames_[frameIndex] = true;
  return true;
}

// Creates the record and an empty texture object when they are missing, where getTargetTexture
// would return 0. The texture's id can therefore still be 0.
std::shared_ptr<GXGLTexture> GXInside2DStickerModule::getTargetResource(int32_t targetId) {
  if (tileSheet_) return sheetTexture_;
  GX2DStickerInstanceState& record =
      records_.emplace(targetId, GX2DStickerInstanceState(targetId)).first->second;
  if (!record.texture) record.texture = std::make_shared<GXGLTexture>();
  return record.texture;
}

int32_t GXInside2DStickerModule::getFrameCount() const {
  // The frames that exist, whatever the description's "frameCount" says.
  if (tileSheet_) return 1;
  return imageCache_ ? imageCache_->size() : 0;
}

// An unknown target gets a default record, so this getter can change records_. The pointer leads
// into the record itself and is good only while that record exists, as with the two getters below.
const float* GXInside2DStickerModule::getTargetTransform(int32_t targetId) {
  return records_.emplace(targetId, GX2DStickerInstanceState(targetId)).first->second.transform;
}

const float* GXInside2DStickerModule::getTargetCorners(int32_t targetId) {
  return records_.emplace(targetId, GX2DStickerInstanceState(targetId)).first->second.corners;
}

const float* GXInside2DStickerModule::getTargetTexCoords(int32_t targetId) {
  return records_.emplace(targetId, GX2DStickerInstanceState(targetId)).first->second.texCoords;
}

// Counter 5 of length 20 gives 0.25. A record with no fade running has length 0, which must be
// caught before the division and means fully opaque.
float GXInside2DStickerModule::getTargetAlpha(int32_t targetId) const {
  const auto it = records_.find(targetId);
  if (it == records_.end() || fadeLength_ == 0 || it->second.fadeLength == 0) return 1.0f;
  return static_cast<float>(it->second.fadeCounter) / static_cast<float>(it->second.fadeLength);
}

int32_t GXInside2DStickerModule::getTargetFrameIndex(int32_t targetId) const {
  if (tileSheet_) return 0;
  const auto it = records_.find(targetId);
  return it == records_.end() ? -1 : it->second.frameIndex;
}

// An empty module also answers 0, so the result alone does not prove that a record exists.
int32_t GXInside2DStickerModule::getFirstTargetId() const {
  return records_.empty() ? 0 : records_.begin()->first;
}

// Instanced drawing is core only from OpenGL ES 3.0, hence the last test. A sticker whose mask is
// exactly the whole-frame one is left out.
bool GXInside2DStickerModule::useInstancedBatch() const {
  return positionTypeMask_ != kStickerWholeFrameMask && packageManager_ &&
         packageManager_->isPerformanceHintOn() && IsGLES3Available();
}

// Takes a private copy of the pixels, so the caller may free its own afterwards. Null removes the
// current image, while a refused image leaves the current one in place.
int GXInside2DStickerModule::setExternalImage(const gx_image_t* image) {
  if (!image) {
    externalImage_.reset();
    return 0;
  }
  if (image->pixel_format != GX_PIX_FMT_RGBA8888 && image->pixel_format != GX_PIX_FMT_RGB888) {
    DZ_LOGE("only RGB & RGBA format supported for external tex image, incomming: %d",
            static_cast<int>(image->pixel_format));
    return -1;
  }
  const uint64_t bytesPerPixel = image->pixel_format == GX_PIX_FMT_RGBA8888 ? 4 : 3;
  // A negative width counts as 0, since casting it to unsigned would give a huge row. An RGB image
  // 100 pixels wide needs 300 bytes per row, and its stride must be at least that.
  const uint64_t row = static_cast<uint64_t>(image->width > 0 ? image->width : 0) * bytesPerPixel;
  // Rows are copied at the stride: the image at its stride is within the
  // frame limit too.
  if (!image->data || image->width <= 0 || image->height <= 0 || image->stride < 0 ||
      static_cast<uint64_t>(image->stride) < row ||
      row * static_cast<uint64_t>(image->height) > kStickerMaxExternalBytes ||
      PlanePastFrameLimit(image->stride, image->height)) {
    DZ_LOGE("external tex image invalid: %p %d x %d, stride %d", static_cast<void*>(image->data),
            image->width, image->height, image->stride);
    return -1;
  }
  auto copy = std::make_shared<GXStickerExternalImage>();
  // Must come from malloc, because the destructor of GXStickerExternalImage releases it with free.
  auto* pixels = static_cast<unsigned char*>(std::malloc(row * static_cast<uint64_t>(image->height)));
  if (!pixels) {
    DZ_LOGE("no memory for external tex image");
    return -1;
  }
  // Packed rows: the texture upload reads width x bytes per pixel per row.
  for (int y = 0; y < image->height; ++y)
    std::memcpy(pixels + row * y, image->data + static_cast<uint64_t>(image->stride) * y, row);
  // The struct copy brings the caller's data pointer along. It has to be replaced, or the
  // destructor would free memory that belongs to the caller.
  copy->image = *image;
  copy->image.data = pixels;
  copy->image.stride = static_cast<int>(row);
  copy->image.time_stamp = nowMs();
  externalImage_ = std::move(copy);
  designWidth_ = image->width;
  designHeight_ = image->height;
  return 0;
}

// Rebuilds the arrays from scratch, going through the records once, so the same position in each
// array belongs to the same target. Invisible records are gathered too; one that went through
// resetToInvisible has all its corners at 0 and gives a quad without area.
void GXInside2DStickerModule::gatherBatchData() {
  batchPositions_.clear();
  batchTexCoords_.clear();
  batchTransforms_.clear();
  batchRow0_.clear();
  batchRow1_.clear();
  for (const auto& entry : records_) {
    const GX2DStickerInstanceState& r = entry.second;
    batchPositions_.insert(batchPositions_.end(), r.corners, r.corners + 8);
    batchPositions_.push_back(r.texCoords[0]);
    batchTexCoords_.insert(batchTexCoords_.end(), r.texCoords, r.texCoords + 8);
    batchTexCoords_.push_back(r.transform[0]);
    batchTransforms_.insert(batchTransforms_.end(), r.transform, r.transform + 9);
    const float* m = r.transform;
    // The first two rows of the 3x3 transform, which yield x and y in the way getHotlinkInfo
    // applies them.
    batchRow0_.insert(batchRow0_.end(), {m[0], m[1], m[2]});
    batchRow1_.insert(batchRow1_.end(), {m[3], m[4], m[5]});
  }
}

// Gives the corners of each visible sticker after its transform, or an empty list when the part
// has no hot link.
std::vector<gx_sticker_hotlink_info_t> GXInside2DStickerModule::getHotlinkInfo() {
  std::vector<gx_sticker_hotlink_info_t> regions;
  if (!hotlink_) return regions;
  const std::string base = getBaseName();
  for (const auto& entry : records_) {
    const GX2DStickerInstanceState& r = entry.second;
    if (r.state == GX_STATE_INVISIBLE) continue;
    gx_sticker_hotlink_info_t region{};
    // The copy includes the terminator, so the name must be shorter than the field. A longer one
    // leaves the zeroed field, which is an empty string.
    if (base.size() < sizeof(region.name)) std::memcpy(region.name, base.c_str(), base.size() + 1);
    // Row-major affine transform. With rows (2, 0, 10) and (0, 2, 20), the corner (3, 4) lands on
    // (2*3 + 10, 2*4 + 20) = (16, 28).
    const float* m = r.transform;
    for (int i = 0; i < 4; ++i) {
      const float x = r.corners[2 * i], y = r.corners[2 * i + 1];
      region.corners[2 * i] = m[0] * x + m[1] * y + m[2];
      region.corners[2 * i + 1] = m[3] * x + m[4] * y + m[5];
    }
    regions.push_back(region);
  }
  return regions;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
