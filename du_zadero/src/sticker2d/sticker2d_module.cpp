// The 2D sticker's part description, its sticker parameters and its life
// cycle.
#include "sticker2d/sticker2d_module.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "effect/module/package_manager.h"
#include "effect/module_version.h"
#include "effect/package/zip_manager.h"
#include "gl/blend_mode.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr const char* kWearingPosTooLarge =
    "Wearing pos larger than counter size. May cause problem.";
constexpr const char* kCounterTooSmall = "Counter size smaller than wearing pos. May cause problem.";
constexpr uint32_t kEtc2RgbaFormat = 37496;  // GL_COMPRESSED_RGBA8_ETC2_EAC
constexpr uint32_t kEtc2RgbFormat = 37492;   // GL_COMPRESSED_RGB8_ETC2
constexpr int kLastBlendFunction = 26;       // LUMINANCE; LUT (27) has no blend function

// Mean of the "x" (or "y") numbers of an array of objects; false when empty.
bool StickerMeanOf(const Json& entries, const char* key, float& out) {
  // On false, out keeps its old value, which callers rely on for their own defaults. An entry
  // without the key adds 0 but still counts in the divisor: 10, 30 and one such entry give 40 / 3.
  if (entries.empty()) return false;
  float sum = 0.0f;
  for (const Json& entry : entries) sum += static_cast<float>(JsonNumber(entry, key, 0.0));
  out = sum / static_cast<float>(entries.size());
  return true;
}

int32_t StickerBlendModeOf(const Json& value) {
  // The value may be a name or a number. Text is tried first, and empty text means that it is read
  // as an integer. Anything outside 0 to 26 becomes 0, LUT included.
  const std::string text = JsonString(value);
  int mode = text.empty() ? JsonInt(value) : static_cast<int>(ParseBlendMode(text));
  if (mode < 0 || mode > kLastBlendFunction) {
    DZ_LOGE("unknown integer blendMode, case to 0: %d", mode);
    mode = 0;
  }
  return mode;
}

// Design sides: a missing key or a side below 1 counts as 1 (the whole-frame
// aspect divides by them).
int32_t StickerDesignSide(const Json& part, const char* key) {
  if (!JsonHas(part, key)) {
    DZ_LOGE("parse 2dsticker json error, %s not exist", key);
    return 1;
  }
  const int32_t side = JsonInt(part, key, 1);
  if (side < 1) {
    DZ_LOGE("2dsticker %s %d is not positive, using 1", key, side);
    return 1;
  }
  return side;
}

}  // namespace

// Puts the counters back to -1 and drops this record's share of the texture, which lives on if
// another target still uses it. A fade length of 0 makes getTargetAlpha answer 1. The state field
// is not touched, so the caller has to set it.
void GX2DStickerInstanceState::resetToInvisible() {
  loopCounter = holdCounter = fadeCounter = frameIndex = -1;
  fadeOut = false;
  fadeLength = 0;
  texture.reset();
  std::fill(std::begin(corners), std::end(corners), 0.0f);
}

// The pixels must be null or come from malloc, as setExternalImage allocates them.
GXStickerExternalImage::~GXStickerExternalImage() { std::free(image.data); }

GXInside2DStickerModule::GXInside2DStickerModule(ZipManager* zipManager,
                                                 GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

GXInside2DStickerModule::~GXInside2DStickerModule() {
  if (zipManager_) zipManager_->ReleasePathImages(packageName_, getBaseName());
  if (imageCache_) imageCache_->releaseAll();
  imageCache_.reset();
  // Targets still showing are reported as invisible with their last frame index, so that a
  // listener does not take them for live. Those already invisible are not reported again.
  for (const auto& entry : records_) {
    const GX2DStickerInstanceState& record = entry.second;
    if (record.state != GX_STATE_INVISIBLE)
      invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, record.frameIndex, record.targetId,
                          positionTypeMask_);
  }
}

// Reads the part in an order that later steps depend on: the version before the groups, the file
// list before the image cache, and the rotate centre and design size before the quad corners. It
// returns -4 when the part has no anchors at all, in which case the steps after that point have
// not run.
int GXInside2DStickerModule::parseJson(const Json& part, const std::string& packageVersion) {
  loadedFrames_.clear();
  // 1-2. Hot link, legacy clock.
  hotlink_ = JsonBool(part, "hotlinkEnable", false);
  // readGroups below relies on this flag. A package of major version 2 is legacy, one of version 3
  // is not.
  legacyPackage_ = ParseMajorVersion(packageVersion) < 3;
  // 3. Tile sheet.
  const Json& tile = JsonObject(JsonMember(part, "image_tile"));
  if (!tile.empty()) {
    tileSheet_ = true;
    // A negative tile count is no tiles (the frame arithmetic subtracts 1).
    tileCount_ = std::max(0, JsonInt(tile, "valid_num", tileCount_));
    tileRows_ = JsonInt(tile, "row", tileRows_);
    tileColumns_ = JsonInt(tile, "column", tileColumns_);
    const Json& dim = JsonArray(JsonMember(tile, "tile_dim"));
    // Anything but exactly two numbers leaves the tile size as it was.
    if (dim.size() == 2) {
      tileWidth_ = static_cast<float>(JsonNumber(dim[0]));
      tileHeight_ = static_cast<float>(JsonNumber(dim[1]));
    }
    sheetPath_.clear();
    const std::string base = getBaseName();
    if (zipManager_) {
      // Takes the first image in the package, in whatever folder, whose file name up to its first
      // dot equals the part's base name. For the base name hat, a/hat.png matches and a/hat2.png
      // does not.
      for (const std::string& path : zipManager_->GetFileList(packageName_)) {
        const size_t slash = path.rfind('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!IsImageFile(last, false)) continue;
        if (last.substr(0, last.find('.')) == base) {
          sheetPath_ = path;
          break;
        }
      }
    }
  }
  // 4. Groups.
  readGroups(part);
  // 5. Frame events.
  for (const Json& frame : JsonArray(JsonMember(part, "fire_frame_events")))
    frameEventFrames_.push_back(JsonInt(frame));
  // 6. Compressed frames.
  const Json& compressed = JsonObject(JsonMember(part, "compressedData"));
  if (!compressed.empty()) {
    compressed_ = true;
    compressedWidth_ = JsonInt(compressed, "currentWidth", 0);
    compressedHeight_ = JsonInt(compressed, "currentHeight", 0);
    const std::string format = JsonString(compressed, "dataFormat");
    // The name describes the decoded pixels, not the stored bytes: both choices are ETC2, with and
    // without an alpha channel.
    if (format == "RGBA8888")
      compressedFormat_ = kEtc2RgbaFormat;
    else if (format == "RGB888")
      compressedFormat_ = kEtc2RgbFormat;
    else
      DZ_LOGE("Unsupported texture data type");
  }
  // 7-8. Blend mode, opacity.
  if (JsonHas(part, "blendMode")) blendMode_ = StickerBlendModeOf(JsonMember(part, "blendMode"));
  opacity_ = static_cast<float>(JsonNumber(part, "opacity", opacity_));
  // 9-10. Target word.
  positionTypeMask_ = static_cast<uint64_t>(static_cast<int64_t>(JsonInt(part, "positionType", 0)));
  // The second word fills bits 32 to 63. A positionType of 4 with a positionType2 of 1 gives
  // 0x100000004.
  if (JsonHas(part, "positionType2"))
    positionTypeMask_ |= static_cast<uint64_t>(static_cast<int64_t>(JsonInt(part, "positionType2", 0)))
                         << 32;
  const std::string targetType = JsonHas(part, "targetType") ? JsonString(part, "targetType") : "FACE";
  animal_ = false;
  // Animal targets replace the whole mask, including the upper word, so this must come after both
  // words have been read.
  if (targetType == "CAT") {
    positionTypeMask_ = 1;
    animal_ = true;
  } else if (targetType == "DOG") {
    positionTypeMask_ = 16;
    animal_ = true;
  }
  // 11-12. Frame count and memory estimate (64-bit product).
  frameCount_ = JsonInt(part, "frameCount", 0);
  // Computed in double, as the three factors from the description could overflow an int. 100
  // frames of 1024 x 1024 at 4 bytes per pixel come to 400 MB.
  const double pixels = static_cast<double>(frameCount_) *
                        static_cast<double>(JsonInt(part, "width", 0)) *
                        static_cast<double>(JsonInt(part, "height", 0));
  memoryMB_ = static_cast<float>(pixels * (1.0 / 1024) * (1.0 / 1024) * 4.0);
  // 13. Image files of the part's folder.
  imageFiles_.clear();
  if (zipManager_) zipManager_->GetFilesInPath(packageName_ + "/" + getBaseName(), imageFiles_, false);
  // 14-15. Relation type, rotate centre (the origin when none is given).
  positionRelationType_ = JsonInt(part, "positionRelationType", 0);
  const Json& centres = JsonArray(JsonMember(part, "rotateCenter"));
  if (!StickerMeanOf(centres, "x", rotateCenter_[0]) || !StickerMeanOf(centres, "y", rotateCenter_[1]))
    rotateCenter_[0] = rotateCenter_[1] = 0.0f;
  // 16. Anchors.
  const Json& position = JsonObject(JsonMember(part, "position"));
  // One of the two lists may be empty, because readPosition then borrows from the other. Only when
  // both are empty is there nothing to anchor to.
  if (JsonArray(JsonMember(position, "positionX")).empty() &&
      JsonArray(JsonMember(position, "positionY")).empty()) {
    DZ_LOGE("Json position idx size error");
    return -4;
  }
  readPosition(position);
  // 17. Scale standards.
  const Json& scale = JsonObject(JsonMember(part, "scale"));
  readScale(JsonObject(JsonMember(scale, "scaleX")), true);
  readScale(JsonObject(JsonMember(scale, "scaleY")), false);
  // 18. Design size.
  designWidth_ = StickerDesignSide(part, "width");
  designHeight_ = StickerDesignSide(part, "height");
  // 19. Image cache.
  imageCache_ = std::make_unique<GXImageArrayCache>(zipManager_, packageName_, getBaseName(),
                                                    getBaseName(), compressed_, imageFiles_, true);
  imageCache_->setCacheCount(0);
  if (compressed_) imageCache_->setFrameSize(compressedWidth_, compressedHeight_);
  // 20. Texture coordinates.
  if (tileSheet_) {
    // One flag is enough, since a single texture holds all the tiles. It turns true once the
    // sheet's pixels are decoded.
    loadedFrames_.assign(1, false);
    if (!sheetImage_ && !loadSheet()) {
      DZ_LOGE("no image %s find in zip.", sheetPath_.c_str());
      return 0;
    }
    loadedFrames_[0] = true;
    // Only the object is made here. Its id stays 0 until getTargetTexture uploads the sheet.
    sheetTexture_ = std::make_shared<GXGLTexture>();
    const float tw = tileWidth_ / sheetWidth_, th = tileHeight_ / sheetHeight_;
    const float coords[8] = {0, th, tw, th, 0, 0, tw, 0};
    std::copy(coords, coords + 8, quadTexCoords_);
  } else {
    // One flag per frame that exists: the description's count is outside
    // data and may claim billions of frames for a handful of images.
    const int frames = std::min(std::max(frameCount_, 0), imageCache_->size());
    loadedFrames_.assign(static_cast<size_t>(frames), false);
    // The whole image. The corners are listed in the same order as in quadCorners_ below, and the
    // two must stay matched or the picture is flipped or twisted.
    const float coords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    std::copy(coords, coords + 8, quadTexCoords_);
  }
  // 21. Quad corners relative to the rotate centre.
  if (positionTypeMask_ == kStickerWholeFrameMask) {
    // A whole-frame sticker spans -1 to 1 on both axes and ignores the rotate centre.
    const float corners[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
    std::copy(corners, corners + 8, quadCorners_);
  } else {
    // Shifting by the centre puts the pivot at the origin, so a later rotation turns the sticker
    // around it. A 200 x 100 design with its centre at (100, 50) gets corners from (-100, -50) to
    // (100, 50).
    const float w = static_cast<float>(designWidth_), h = static_cast<float>(designHeight_);
    const float cx = rotateCenter_[0], cy = rotateCenter_[1];
    const float corners[8] = {-cx, h - cy, w - cx, h - cy, -cx, -cy, w - cx, -cy};
    std::copy(corners, corners + 8, quadCorners_);
  }
  // 22-23. Render order.
  if (positionTypeMask_ == 0)
    setRenderIndexRange(8000, 0);
  else if (positionTypeMask_ & kStickerWholeFrameMask)
    setRenderIndexRange(0, 0);
  else
    setRenderIndexRange(5000, 0);
  // Must follow the range chosen above. Parameter 213 later changes this copy alone, not the
  // module's own render index.
  renderIndexCopy_ = getRenderIndex();
  return 0;
}

// The members are set only after all checks have passed, so a failed load leaves them as they
// were. Sides of at least 1 are required because the tile coordinates divide by them.
// getTargetTexture calls this again if no sheet is loaded yet.
bool GXInside2DStickerModule::loadSheet() {
  GXImagePtr image;
  if (!zipManager_ || sheetPath_.empty() || !zipManager_->ParseImage(sheetPath_, image, -1.0f) ||
      !image || !image->data || image->width < 1 || image->height < 1)
    return false;
  sheetImage_ = image;
  sheetWidth_ = static_cast<float>(image->width);
  sheetHeight_ = static_cast<float>(image->height);
  return true;
}

// Legacy packages and parts without a group end up as index 0 of a group of 1.
void GXInside2DStickerModule::readGroups(const Json& part) {
  const Json& group = JsonObject(JsonMember(part, "stickerGroup"));
  if (legacyPackage_ || group.empty()) {
    if (groupSize_ < 1) DZ_LOGE("%s", kWearingPosTooLarge);
    groupIndex_ = 0;
    groupSize_ = 1;
    // Legacy packages run at a fixed 25 frames per second, 40 ms per frame, and drop none. NaN
    // compares unequal to everything, itself included, so code that tests this field needs
    // std::isnan.
    if (legacyPackage_) {
      targetFPS_ = 25.0f;
      allowDiscardFrame_ = false;
      legacyFrameTime_ = std::numeric_limits<double>::quiet_NaN();
    }
    return;
  }
  const int32_t size = JsonInt(group, "groupSize", 1);
  if (groupIndex_ >= size) DZ_LOGE("%s", kCounterTooSmall);
  // The size is stored before the index is read, so the index is checked against the new size.
  // With a size of 3, indices 0 to 2 fit and 3 is logged; the values are stored as given.
  groupSize_ = size;
  const int32_t index = JsonInt(group, "index", 0);
  if (index >= groupSize_) DZ_LOGE("%s", kWearingPosTooLarge);
  groupIndex_ = index;
}

// Needs at least one non-empty list, which parseJson checks first.
void GXInside2DStickerModule::readPosition(const Json& position) {
  const Json& xs = JsonArray(JsonMember(position, "positionX"));
  const Json& ys = JsonArray(JsonMember(position, "positionY"));
  anchorX_.clear();
  anchorY_.clear();
  for (const Json& entry : xs) anchorX_.push_back(JsonInt(entry, "index", 0));
  for (const Json& entry : ys) anchorY_.push_back(JsonInt(entry, "index", 0));
  // An empty list borrows the other's points, but the index lists stay separate. With positionX
  // holding (10, 20) and (30, 40) and no positionY, the position becomes (20, 30) and anchorY_
  // stays empty.
  StickerMeanOf(xs.empty() ? ys : xs, "x", position_[0]);
  StickerMeanOf(ys.empty() ? xs : ys, "y", position_[1]);
}

// Stores the reference distance between two points for one axis, along with their two indices.
// Only the first entry of each array counts. If either array is empty, the index list is empty and
// the standard is 0, so code dividing by it has to check.
void GXInside2DStickerModule::readScale(const Json& axis, bool xAxis) {
  std::vector<int32_t>& indices = xAxis ? scaleX_ : scaleY_;
  float& standard = xAxis ? scaleStandardX_ : scaleStandardY_;
  indices.clear();
  const Json& a = JsonArray(JsonMember(axis, "pointA"));
  const Json& b = JsonArray(JsonMember(axis, "pointB"));
  if (a.empty() || b.empty()) {
    standard = 0.0f;
    return;
  }
  indices = {JsonInt(a[0], "index", 0), JsonInt(b[0], "index", 0)};
  // The differences are taken in double, so squaring large float coordinates does not overflow.
  // Points (0, 0) and (30, 40) give a standard of 50.
  const double dx = static_cast<double>(static_cast<float>(JsonNumber(a[0], "x", 0.0))) -
                    static_cast<float>(JsonNumber(b[0], "x", 0.0));
  const double dy = static_cast<double>(static_cast<float>(JsonNumber(a[0], "y", 0.0))) -
                    static_cast<float>(JsonNumber(b[0], "y", 0.0));
  standard = static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// ---- sticker parameters ----

void GXInside2DStickerModule::setStickerParam(int32_t type, int32_t value, float v) {
  // Types 202 to 205 read the float v, the others the integer value. Unlisted types are ignored;
  // the scale standards and the index lists have their own setters below.
  switch (type) {
    case 200:
      // Checked against the size currently set, so the order of calls matters. To go from 0 of 1
      // to 2 of 3 without a log entry, send 201 with 3 first and then 200 with 2.
      if (value >= groupSize_) DZ_LOGE("%s", kWearingPosTooLarge);
      groupIndex_ = value;
      break;
    case 201:
      if (groupIndex_ >= value) DZ_LOGE("%s", kCounterTooSmall);
      groupSize_ = value;
      break;
    case 202: rotateCenter_[0] = v; break;
    case 203: rotateCenter_[1] = v; break;
    case 204: position_[0] = v; break;
    case 205: position_[1] = v; break;
    case 212: positionRelationType_ = value; break;
    case 213: renderIndexCopy_ = value; break;
    default: break;
  }
}

void GXInside2DStickerModule::setStickerParamFloat(int32_t type, float value) {
  if (type == 208) scaleStandardX_ = value;
  if (type == 210) scaleStandardY_ = value;
}

int GXInside2DStickerModule::setStickerParamArray(int32_t type, const int32_t* values,
                                                  int32_t count) {
  // The const_cast is legal because the lists are non-const members of this non-const object. It
  // keeps the mapping from type to list in one place.
  std::vector<int32_t>* list = const_cast<std::vector<int32_t>*>(getStickerParamArray(type));
  // Null values are accepted with a count of 0, which clears the list.
  if (!list || count < 0 || (!values && count > 0)) return -1;
  list->assign(values, values + count);
  return 0;
}

// Returns null for a type that has no list, which the setter above turns into -1. The pointer
// leads to the live member, so later changes show through it.
const std::vector<int32_t>* GXInside2DStickerModule::getStickerParamArray(int32_t type) const {
  switch (type) {
    case 206: return &anchorX_;
    case 207: return &anchorY_;
    case 209: return &scaleX_;
    case 211: return &scaleY_;
    default: return nullptr;
  }
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
