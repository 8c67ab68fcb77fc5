/*
 * Reads one makeup layer's settings from its JSON part and keeps a playback state per tracked face
 * id. parseJson settles the tag first, since the default blend mode, the lookup table and the
 * detection flags follow from it, and then opens the image caches. In a frame, updateInstances has
 * to create the states before update steps them and asks the package manager for render instances
 * of the visible faces. The renderer pulls pictures through requestImage, where a buffer given to
 * setResourceImage wins over the cached image sequence.
 */
#include "makeup/face_morph_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "dz/saturate.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "gl/blend_mode.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// 750 * 1334 * 4 bytes are 4,002,000, and divided by 1048576 that gives 3.8166.
constexpr float kStandardImageMB = 3.8166046f;  // one 750 x 1334 RGBA image
// The occlusion and mouth flags lie above bit 31, so combined flags have to stay in 64 bits.
constexpr uint64_t kFaceDetect = 0x1, kExtraFacePoints = 0x1000000, kEyeballCentre = 0x2000000,
                   kEyeballContour = 0x4000000, kFaceOcclusion = 0x400000000ULL,
                   kMouthParsing = 0x80000000000000ULL;

struct TagName {
  const char* name;
  int tag;
};
// CONTOUR shares tag 9 with SOFTLIGHT, and MASK_LUT shares tag 10 with LIPSTICK. The numbers must
// agree with MakeupLayerTag, because parseJson compares the tag with those constants.
constexpr TagName kTagNames[] = {
    {"NONE", 0},  {"EYE", 1},      {"EYE_SHADOW", 2}, {"EYE_LINER", 3},  {"EYE_LASH", 4},
    {"EYE_PAINTING", 5}, {"BLUSH", 6}, {"NOSE", 7},   {"LIP", 8},        {"SOFTLIGHT", 9},
    {"CONTOUR", 9}, {"MASK_LUT", 10}, {"LIPSTICK", 10}, {"EYE_BROW", 11}, {"EYEBALL_BEAUTY", 12},
    {"FOUNDATION", 13}};

int DefaultBlendMode(int tag) {
  if ((tag >= 2 && tag <= 6) || tag == 11) return GX_BLEND_MULTIPLY;
  if (tag == 9) return GX_BLEND_SOFTLIGHT;
  return GX_BLEND_NORMAL;
}

// The module name taken from an image folder: its last component, or the
// one before a trailing "/".
std::string NameFromImagePath(const std::string& path) {
  const size_t last = path.rfind('/');
  if (last == std::string::npos) return "";
  if (last + 1 < path.size()) return path.substr(last + 1);
  // For "a/b/" last is 3 and previous is 1, so the substring of length 3 - 1 - 1 is "b". A lone
  // "/" is caught first because last - 1 would wrap around.
  const size_t previous = last == 0 ? std::string::npos : path.rfind('/', last - 1);
  if (previous == std::string::npos) return "";
  return path.substr(previous + 1, last - previous - 1);
}

}  // namespace

// Several tags fold into one type: LIP (8) and LIPSTICK (10) give 3, NOSE (7) and SOFTLIGHT (9)
// give 4. A tag outside the table gives 0.
int MakeupTypeOfTag(int tag) {
  static const int kTypes[14] = {0, 1, 1, 6, 7, 0, 2, 4, 3, 4, 3, 5, 8, 0};
  return tag >= 0 && tag < 14 ? kTypes[tag] : 0;
}

// The match is exact and case-sensitive, so "blush" is unknown.
int MakeupTagFromName(const std::string& name) {
  if (name.empty()) return MAKEUP_TAG_NONE;
  for (const TagName& t : kTagNames)
    if (name == t.name) return t.tag;
  return -1;
}

GXInsideFaceMorphModule::GXInsideFaceMorphModule(ZipManager* zipManager,
                                                 GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {
  instanceStates_.max_load_factor(1.0f);
}

GXInsideFaceMorphModule::~GXInsideFaceMorphModule() = default;

std::unique_ptr<GXImageArrayCache> GXInsideFaceMorphModule::makeCache(
    const std::string& folder, std::vector<std::string>& files) {
  files.clear();
  // No folder, no images (the whole package would match).
  if (folder.empty()) return nullptr;
  if (zipManager_) zipManager_->GetFilesInPath(packageName_ + "/" + folder, files, false);
  return std::make_unique<GXImageArrayCache>(zipManager_, packageName_, name_, folder, false,
                                             files, false);
}

// Returns 0, or -8 when neither the part nor the image path yields a name. By then the tag, blend
// mode and paths have been replaced, while the name and the caches have not.
int GXInsideFaceMorphModule::parseJson(const Json& part, const std::string&) {
  // 1-2. Tag and blend mode.
  tag_ = MAKEUP_TAG_NONE;
  if (JsonHas(part, "tag")) {
    const std::string name = JsonString(part, "tag");
    const int tag = MakeupTagFromName(name);
    if (tag < 0) DZ_LOGE("unknown face morph string tag, cast to 'NONE': %s", name.c_str());
    tag_ = tag < 0 ? MAKEUP_TAG_NONE : tag;
  }
  blendMode_ = DefaultBlendMode(tag_);
  if (JsonHas(part, "blendMode")) blendMode_ = ParseBlendMode(JsonString(part, "blendMode"));
  // 3-6. Options and folders.
  if (JsonHas(part, "useOpenMouth")) useOpenMouth_ = JsonBool(JsonMember(part, "useOpenMouth"));
  enableOcclusion_ = JsonBool(part, "enableOcclusion", false);
  imagePath_ = JsonString(part, "imagePath");
  lipTablePath_.clear();
  if (tag_ == MAKEUP_TAG_LIPSTICK) {
    lipTablePath_ = JsonString(part, "lipTablePath");
    lipstickType_ = JsonString(part, "lipstickType");
  } else if (tag_ == MAKEUP_TAG_FOUNDATION) {
    // FOUNDATION shares the path member and the cache of the lipstick table, only the JSON key
    // differs.
    lipTablePath_ = JsonString(part, "tablePath");
  } else if (tag_ == MAKEUP_TAG_EYE_BROW) {
    browShape_ = JsonString(part, "browShape");
  } else if (tag_ == MAKEUP_TAG_BLUSH) {
    blushType_ = JsonString(part, "blushType");
  }
  // 7-8. Name.
  const std::string name =
      JsonHas(part, "name") ? JsonString(part, "name") : NameFromImagePath(imagePath_);
  if (name.empty()) {
    DZ_LOGE("faceMorph makeup name invalid, imagePath: %s", imagePath_.c_str());
    return -8;
  }
  name_ = name;
  // 9-11. Placement and strength. Huge numbers saturate (an out-of-range
  // float-to-int conversion is undefined).
  position_[0] = position_[1] = 0;
  const Json& position = JsonMember(part, "position");
  if (position.is_array() && position.size() == 2) {
    for (int k = 0; k < 2; ++k) {
      const int32_t v = dz::saturate_f64_to_i32(JsonNumber(position[static_cast<size_t>(k)]));
      position_[k] = v < 1 ? 0 : v;
    }
  } else {
    DZ_LOGE("faceMorph/part/position wrong value");
  }
  imageScale_ = 1.0f;
  if (JsonHas(part, "imageScale")) {
    imageScale_ = static_cast<float>(JsonNumber(JsonMember(part, "imageScale")));
    // The negated comparison also catches NaN, next to zero, negative and tiny scales.
    if (!(imageScale_ >= 0.0001f)) {
      DZ_LOGE("invalid image scale value: %f", static_cast<double>(imageScale_));
      imageScale_ = 1.0f;
    }
  }
  if (JsonHas(part, "strength"))
    setStrength(static_cast<float>(JsonNumber(JsonMember(part, "strength"))));
  // 12-13. Image and lookup-table caches.
  imageCache_ = makeCache(imagePath_, layerFiles_);
  if (imageCache_) {
    // A starting size only; update sets it again from the number of faces.
    imageCache_->setCacheCount(2);
    imageCache_->setScale(imageScale_);
  }
  if (tag_ == MAKEUP_TAG_LIPSTICK || tag_ == MAKEUP_TAG_FOUNDATION) {
    lipTableCache_ = makeCache(lipTablePath_, lipTableFiles_);
    if (lipTableCache_) lipTableCache_->setCacheCount(2);
  } else {
    lipTableCache_.reset();
    lipTableFiles_.clear();
  }
  // 14-15. Memory estimate and render order.
  if (!JsonHas(part, "totalMem")) {
    const size_t n = layerFiles_.size();
    // Counts at most two images: one file gives about 3.8 MB, five files give about 7.6 MB, and an
    // empty list is counted as one image.
    memoryMB_ = n == 0 ? kStandardImageMB : static_cast<float>(std::min<size_t>(n, 2)) * kStandardImageMB;
  }
  setRenderIndexRange(2000, 0);
  return 0;
}

// A new state starts invisible, with the image count of this moment and the module's current
// frame-dropping and FPS settings.
GXModuleInstanceState& GXInsideFaceMorphModule::getOrCreateState(int faceId) {
  auto it = instanceStates_.find(faceId);
  if (it != instanceStates_.end()) return it->second;
  GXModuleInstanceState& state = instanceStates_[faceId];
  state.init(faceId, GX_STATE_INVISIBLE, imageCount());
  state.setAllowDiscardFrame(allowDiscardFrame_);
  state.setTargetFPS(targetFPS_);
  return state;
}

int GXInsideFaceMorphModule::updateInstances(const du_zadero_human_action_t* detection) {
  if (!detection || !detection->p_face) return 0;
  for (int i = 0; i < detection->face_count; ++i) getOrCreateState(detection->p_face[i].face106.ID);
  return 0;
}

// A negative targetId changes the states that exist now and creates none. Any other id gets its
// state created if needed, so it can be set before the face is detected.
int GXInsideFaceMorphModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                              GXEventList& events, int32_t targetId) {
  if (targetId < 0) {
    for (auto& entry : instanceStates_)
      applyStateToInstance(state, param, imageCount(), events, entry.second);
    return 0;
  }
  applyStateToInstance(state, param, imageCount(), events, getOrCreateState(targetId));
  return 0;
}

int GXInsideFaceMorphModule::update(int32_t frameNumber, int32_t, int32_t,
                                    const du_zadero_human_action_t* detection,
                                    GXEventList& events, int32_t, float elapsedMs) {
  // Returning here also skips the drop at the end, so a disabled layer leaves its states as they
  // are.
  if (!enabled_) return 0;
  const int faces = detection && detection->p_face ? std::max(0, detection->face_count) : 0;
  // Four images per face: two faces ask for 8, a frame without faces asks for 0.
  if (imageCache_) imageCache_->setCacheCount(4 * faces);
  if (lipTableCache_) lipTableCache_->setCacheCount(4 * faces);
  for (int i = 0; i < faces; ++i) {
    const int id = detection->p_face[i].face106.ID;
    GXModuleInstanceState* state = findInstanceState(id);
    if (!state) continue;
    if (std::shared_ptr<GXAnimeEvent> event = state->step(frameNumber, elapsedMs))
      noteStep(std::move(event), *state, events);
    if (state->isVisible() && packageManager_) packageManager_->ensureRenderInstance(this, id);
  }
  dropInstancesBefore(frameNumber);
  return 0;
}

// LIPSTICK asks for mouth parsing and leaves out occlusion even when enableOcclusion_ is set. The
// last return covers tags outside 0 to 13, which parseJson does not set.
uint64_t GXInsideFaceMorphModule::detectConfig() {
  const uint64_t occlusion = enableOcclusion_ ? kFaceOcclusion : 0;
  if (tag_ == MAKEUP_TAG_LIPSTICK) return kFaceDetect | kExtraFacePoints | kMouthParsing;
  if (tag_ == MAKEUP_TAG_EYEBALL_BEAUTY)
    return kFaceDetect | kExtraFacePoints | kEyeballCentre | kEyeballContour | occlusion;
  if (tag_ >= 0 && tag_ <= 13 && tag_ != 12 && tag_ != 10) return kFaceDetect | kExtraFacePoints | occlusion;
  return kFaceDetect;
}

// Unlike getOrCreateState this adds no entry, so the face must have been through updateInstances
// or setInstanceState first.
GXModuleInstanceState& GXInsideFaceMorphModule::morphState(int faceId) {
  GXModuleInstanceState* state = findInstanceState(faceId);
  if (!state)
    throw GXException("faceId #" + std::to_string(faceId) + "# not found in morphStateMap");
  return *state;
}

int GXInsideFaceMorphModule::imageCount() const {
  if (!resourceImage_.empty()) return 1;
  return imageCache_ ? imageCache_->size() : 0;
}

int GXInsideFaceMorphModule::lipTableCount() const {
  return lipTableCache_ ? lipTableCache_->size() : 0;
}

// stamp, index and canvas matter only for the cached sequence. A view of the caller's buffer is
// valid only until the next setResourceImage, which can free or reallocate the pixels under it.
bool GXInsideFaceMorphModule::requestImage(int32_t stamp, int index, GXImagePtr& out, bool canvas) {
  if (!resourceImage_.empty()) {
    // A view of the module's own buffer: the record is freed, the pixels stay.
    gx_image_t* view = new gx_image_t{resourceImage_.data(), GX_PIX_FMT_RGBA8888, imageSize_[0],
                                      imageSize_[1], imageSize_[0] * 4, 0.0};
    out = GXImagePtr(view, [](gx_image_t* image) { delete image; });
    return true;
  }
  if (!imageCache_) {
    DZ_LOGE("faceMorph imge cache is invalid");
    return false;
  }
  const bool got = imageCache_->requestImage(stamp, index, out, true, canvas, -1.0f);
  imageScale_ = imageCache_->getScale();
  if (!got || !out) return false;
  // A record without pixels still returns true but leaves the last known size in place.
  if (out->data) {
    imageSize_[0] = out->width;
    imageSize_[1] = out->height;
  }
  return true;
}

// The local handle is dropped on return, and imageSize_ and imageScale_ stay untouched, unlike in
// requestImage.
bool GXInsideFaceMorphModule::preloadImage(int32_t stamp, int index, bool canvas) {
  if (!resourceImage_.empty()) return true;
  if (!imageCache_) {
    DZ_LOGE("faceMorph imge cache is invalid");
    return false;
  }
  GXImagePtr image;
  return imageCache_->requestImage(stamp, index, image, true, canvas, -1.0f);
}

void GXInsideFaceMorphModule::releaseImage(int index) {
  if (imageCache_) imageCache_->releaseImage(index);
}

bool GXInsideFaceMorphModule::requestLipTableImage(int32_t stamp, int index, GXImagePtr& out) {
  if (!lipTableCache_) {
    DZ_LOGE("faceMorph lip table cache is invalid");
    return false;
  }
  return lipTableCache_->requestImage(stamp, index, out, true, true, -1.0f);
}

// Copies the strings, so the result stays valid when the module is parsed again.
MakeupMeshLayer GXInsideFaceMorphModule::meshLayer() {
  MakeupMeshLayer layer;
  layer.tag = tag_;
  layer.blushType = blushType_;
  layer.browShape = browShape_;
  layer.strength = getStrength();
  return layer;
}

// 0 means no override, so setMakeupType(0) brings back the type of the tag, such as 2 for BLUSH.
int GXInsideFaceMorphModule::makeupType() const {
  return makeupTypeOverride_ != 0 ? makeupTypeOverride_ : MakeupTypeOfTag(tag_);
}

// The pixels are copied, so the caller may free them after the return. Null pixels are handled
// before the size check, and imageSize_ then takes width and height as given.
int GXInsideFaceMorphModule::setResourceImage(const unsigned char* pixels, int width, int height) {
  if (!pixels) {
    resourceImage_.clear();
    resourceImage_.shrink_to_fit();
    imageSize_[0] = width;
    imageSize_[1] = height;
    return 0;
  }
  if (width <= 0 || height <= 0) {
    DZ_LOGE("faceMorph resource image size invalid: %d x %d", width, height);
    return -1;
  }
  // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
  const uint64_t area = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (area > UINT64_MAX / 4) {
    DZ_LOGE("faceMorph resource image size invalid: %d x %d", width, height);
    return -1;
  }
  const uint64_t bytes = area * 4u;
  // A buffer of another size is released before the new one is allocated, so both need not fit in
  // memory together.
  if (width != imageSize_[0] || height != imageSize_[1]) {
    resourceImage_.clear();
    resourceImage_.shrink_to_fit();
  }
  // Leaves the buffer empty, so requestImage turns to imageCache_ again, and imageSize_ keeps its
  // earlier value.
  const auto refuse = [&] {
    resourceImage_.clear();
    resourceImage_.shrink_to_fit();
    DZ_LOGE("faceMorph resource image of %d x %d cannot be allocated", width, height);
    return -3;
  };
  // A size past what a vector can hold is refused before the end pointer is
  // formed: pixels + bytes would point outside the address space.
  if (bytes > resourceImage_.max_size()) return refuse();
  try {
    resourceImage_.assign(pixels, pixels + bytes);
  } catch (const std::exception&) {  // bad_alloc
    return refuse();
  }
  // Set only after the copy succeeded, because requestImage describes the buffer with these two
  // numbers.
  imageSize_[0] = width;
  imageSize_[1] = height;
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
