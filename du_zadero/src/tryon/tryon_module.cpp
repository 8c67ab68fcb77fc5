/*
 * Holds the settings, images and playback states of one try-on product. parseJson fixes the kind
 * first, and the kind then decides which keys are read, which detection is requested and how
 * states are keyed: by face ID, or under the single key 0 for hair colour. At run time a parameter
 * record can overwrite colour, strength and kind-specific values, and can be read back in the same
 * units. Each frame update() steps the states of the faces present and asks the package manager
 * for a render instance for the visible ones. Renderers then fetch settings and images through the
 * getters.
 */
#include "tryon/tryon_module.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <utility>

#include "dz/saturate.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "face_geometry/polyline.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr uint64_t kFaceDetect = 0x1, kExtraFacePoints = 0x1000000, kHairSegment = 0x20000000,
                   kMouthParsing = 0x80000000000000ULL;

// The place of a word in this table is its TryOnType value, so the order must follow the enum.
constexpr const char* kTagWords[] = {"",        "haircolor", "lipstick", "lipline",
                                     "blush",   "brow",      "contour",  "eyeshadow",
                                     "eyeliner", "eyelash",  "foundation", "stampliner"};
// The index is the finish number, the same 0 to 4 that a parameter record carries in
// lipstickFinish.
constexpr const char* kFinishWords[] = {"creamy", "matte", "lustre", "frost", "metal"};

// A description number as a float, held inside the float range.
float ToFloat(double v) {
  // Converting a double outside the float range is undefined in C++, so 1e300 is held at FLT_MAX
  // first. NaN fails both comparisons and stays NaN.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

float NumberOf(const Json& part, const char* key, float fallback) {
  return JsonHas(part, key) ? ToFloat(JsonNumber(JsonMember(part, key))) : fallback;
}

// [x, y] of exactly two elements, each an integer with values below 1 taken
// as 0. False (and `out` untouched) for any other form.
bool ReadPosition(const Json& value, int32_t out[2]) {
  // Since `out` is left alone on failure, a caller that may be parsing a second time has to reset
  // it beforehand.
  if (!value.is_array() || value.size() != 2) return false;
  for (size_t k = 0; k < 2; ++k) {
    const int32_t v = JsonInt(value[k]);
    out[k] = v < 1 ? 0 : v;
  }
  return true;
}

// R, G, B of a three-element array, each an integer / 255.
bool ReadColor(const Json& value, float out[4]) {
  // Writes three components and leaves out[3], the alpha, as it was. [255, 128, 0] gives 1.0,
  // about 0.502 and 0.0.
  if (!value.is_array() || value.size() != 3) return false;
  for (size_t k = 0; k < 3; ++k) out[k] = static_cast<float>(JsonInt(value[k])) / 255.0f;
  return true;
}

// A scale's reciprocal reaches the shaders: one that is not positive falls
// back to 1; a small positive one is reported and kept.
float ReadScale(const Json& part, const char* key, const char* message) {
  if (!JsonHas(part, key)) return 1.0f;
  const float scale = ToFloat(JsonNumber(JsonMember(part, key)));
  // The negated test also catches NaN. A scale of 0 or -2 becomes 1.0, while 0.0005 is logged
  // below and used.
  if (!(scale > 0.0f)) {
    DZ_LOGE("%s (%g, 1.0 used)", message, static_cast<double>(scale));
    return 1.0f;
  }
  if (scale < 0.001f) DZ_LOGE("%s", message);
  return scale;
}

// Regions a record addresses: the mask materials, at most the record's room.
int RegionCount(int paramMaterials, size_t materials) {
  // With 3 mask materials and 2 effect materials the result is 3, provided the record has room.
  // Mask materials are stored first, so indices below this count never reach an effect material.
  return std::max(0, std::min({paramMaterials, static_cast<int>(materials), TRYON_MAX_REGION_COUNT}));
}

// Takes `v` unless it is NaN or infinite.
void SetFinite(float& field, float v) {
  if (std::isfinite(v)) field = v;
}

}  // namespace

int TryOnTypeFromTag(const std::string& word) {
  if (word.empty()) return TRYON_UNKNOWN;
  for (int k = 1; k < static_cast<int>(std::size(kTagWords)); ++k)
    if (equals_ignore_case(word, kTagWords[k])) return k;
  return TRYON_UNKNOWN;
}

int TryOnTypeFromPublicId(int id) {
  // Public ids do not follow the enum throughout: 701 to 705 give 1 to 5, 706 gives 10
  // (foundation), 707 to 710 give 6 to 9, and 711 gives 11.
  static const int kKinds[11] = {1, 2, 3, 4, 5, 10, 6, 7, 8, 9, 11};
  return id >= 701 && id <= 711 ? kKinds[id - 701] : 0;
}

// A falling curve in three steps: invert the input, squeeze it around 0.5, then turn the distance
// from 0.5 into a factor. Input 0 gives t = 1, u = 0.7, factor 0.6; input 0.5 gives t = 0.5, u =
// 0.5, factor 1.0; input 1 gives t = 0, u = 0.45, factor 1.9. Negative inputs act as 0 and inputs
// above 1 as 1.
float HairMidtone(float m) {
  const float t = m < 0.0f ? 1.0f : 1.0f - std::min(m, 1.0f);
  const float u = t <= 0.5f ? 0.45f + 0.1f * t : 0.5f + 0.4f * (t - 0.5f);
  const float v = u <= 0.5f ? 1.0f + 18.0f * (0.5f - u) : 1.0f - 2.0f * (u - 0.5f);
  return std::clamp(v, 0.01f, 9.99f);
}

// Falls linearly from 1.0 at input 0 to 0.7 at input 1, so 0.5 gives 0.85; inputs beyond either
// end take the value of that end.
float HairHighlight(float h) {
  return h < 0.0f ? 1.0f : 0.7f + 0.3f * (1.0f - std::min(h, 1.0f));
}

GXInsideTryOnModule::GXInsideTryOnModule(ZipManager* zipManager, GXPackageManager* packageManager,
                                         const std::string& packageKey)
    : GXInsideBaseModule(zipManager, packageManager), packageKey_(packageKey) {
  instanceStates_.max_load_factor(1.0f);
}

GXInsideTryOnModule::~GXInsideTryOnModule() = default;

std::unique_ptr<GXImageArrayCache> GXInsideTryOnModule::makeCache(const std::string& folder) {
  // No folder, no images (the whole package would match).
  if (folder.empty()) return nullptr;
  // The files are listed under packageName_ in any case; the key is what the cache receives to
  // name the package. packageName_ must therefore be set before parseJson runs.
  const std::string& key = packageKey_.empty() ? packageName_ : packageKey_;
  std::vector<std::string> files;
  if (zipManager_) zipManager_->GetFilesInPath(packageName_ + "/" + folder, files, false);
  auto cache = std::make_unique<GXImageArrayCache>(zipManager_, key, name_, folder, false, files,
                                                   false);
  cache->setCacheCount(1);
  return cache;
}

// Fills one list from two arrays, masks before effects. The order matters: the parameter record
// addresses materials by index from the front and must stop where the masks end.
void GXInsideTryOnModule::readMaterials(const Json& part) {
  materials_.clear();
  const Json& masks = JsonArray(JsonMember(part, "materials"));
  // Counted before the effect materials are added, so it can be smaller than materials_.size().
  paramMaterialCount_ = static_cast<int>(masks.size());
  for (const Json& entry : masks) {
    TryOnMaterial m;
    // Contour alone sets this flag: "contour_shadow" gives 0 and any other type gives 1. The other
    // kinds keep the default 0.
    if (tryOnType_ == TRYON_CONTOUR) m.notShadow = JsonString(entry, "type") == "contour_shadow" ? 0 : 1;
    ReadPosition(JsonMember(entry, "position"), m.position);
    m.imageScale = ReadScale(entry, "imageScale", "invalid tryOn types scale value.");
    m.strength = NumberOf(entry, "strength", 1.0f);
    ReadColor(JsonMember(entry, "color"), m.color);
    m.areaIndex = JsonInt(entry, "areaIndex", 1);
    // An entry without an image path keeps its place with a null cache, so the material indices
    // still match the description; requests for its image then return false.
    m.imageCache = makeCache(JsonString(entry, "imagePath"));
    materials_.push_back(std::move(m));
  }
  for (const Json& entry : JsonArray(JsonMember(part, "effectMaterials"))) {
    // Effect entries have neither colour nor area read, so they stay white with area index 1.
    TryOnMaterial m;
    ReadPosition(JsonMember(entry, "position"), m.position);
    m.imageScale = ReadScale(entry, "imageScale", "invalid tryOn types scale value.");
    m.strength = NumberOf(entry, "strength", 1.0f);
    m.imageCache = makeCache(JsonString(entry, "imagePath"));
    materials_.push_back(std::move(m));
  }
}

// Returns 0, or -8 when the part has no name. In that case only the kind and the emptied name have
// changed. Keys that are absent mostly leave the member's current value in place.
int GXInsideTryOnModule::parseJson(const Json& part, const std::string&) {
  // 1. Kind.
  tryOnType_ = TRYON_UNKNOWN;
  if (JsonHas(part, "tag")) {
    const std::string word = JsonString(part, "tag");
    tryOnType_ = TryOnTypeFromTag(word);
    if (tryOnType_ == TRYON_UNKNOWN && !word.empty())
      DZ_LOGE("unknown try on string tag, cast to 'TRYON_UNKNOWN': %s", word.c_str());
  }
  // 2. Name.
  name_.clear();
  if (!JsonHas(part, "name")) {
    DZ_LOGE("tryon types name invalid.");
    return -8;
  }
  name_ = JsonString(part, "name");
  if (!JsonHas(part, "totalMem")) memoryMB_ = 10.0f;
  // 3-7. Colour, strength and shading.
  ReadColor(JsonMember(part, "color"), color_);
  // The current strength is the fallback, so a part without this key leaves it unchanged.
  tryOnStrength_ = NumberOf(part, "strength", tryOnStrength_);
  // Lipstick gets its default here, ahead of the "highlight" key, which may replace it just below.
  if (tryOnType_ == TRYON_LIPSTICK) highlight_ = 1.0f;
  // Hair without "highlight" shades as with its default input (0): the raw
  // 0 divides the tint by the shader's floor of 0.01 and paints the hair white.
  if (tryOnType_ == TRYON_HAIRCOLOR) highlight_ = HairHighlight(highlightInput_);
  if (JsonHas(part, "highlight")) {
    const float h = NumberOf(part, "highlight", 0.0f);
    // Hair keeps the raw input beside the derived factor because getTryOnParams reports the input:
    // 0.5 is reported as 0.5 while the shader factor is 0.85. For other kinds the number is used
    // as it is.
    if (tryOnType_ == TRYON_HAIRCOLOR) {
      highlightInput_ = h;
      highlight_ = HairHighlight(h);
    } else {
      highlight_ = h;
    }
  }
  if (tryOnType_ == TRYON_HAIRCOLOR && JsonHas(part, "midtone")) {
    midtoneInput_ = NumberOf(part, "midtone", 1.0f);
    midtone_ = HairMidtone(midtoneInput_);
  }
  // 8. Lipstick finish.
  if (tryOnType_ == TRYON_LIPSTICK) {
    const std::string word = JsonString(part, "lipstickType");
    // Reset first, so a missing or unknown word ends as finish 0.
    lipstickFinish_ = 0;
    for (int k = 0; k < 5; ++k)
      if (equals_ignore_case(word, kFinishWords[k])) lipstickFinish_ = k;
    // Index 0 can mean either a real "creamy" or no match, so the word is compared once more
    // before it is reported as unknown.
    if (!word.empty() && lipstickFinish_ == 0 && !equals_ignore_case(word, kFinishWords[0]))
      DZ_LOGE("unknown string lipstick type, case to 'creamy': %s", word.c_str());
  }
  switch (tryOnType_) {
    case TRYON_LIPSTICK:
    case TRYON_BLUSH:
    case TRYON_EYELASH:
    case TRYON_FOUNDATION:
    case TRYON_STAMPLINER:  // 9. One image sequence.
      imagePath_ = JsonString(part, "imagePath");
      // Cleared up front because ReadPosition writes nothing when the value is malformed; the
      // layer then sits at 0, 0 and parsing goes on.
      position_[0] = position_[1] = 0;
      if (!ReadPosition(JsonMember(part, "position"), position_))
        DZ_LOGE("invalid tryOn types position value.");
      imageScale_ = ReadScale(part, "imageScale", "invalid tryOn types scale value.");
      imageCache_ = makeCache(imagePath_);
      break;
    case TRYON_CONTOUR:
    case TRYON_EYESHADOW:
    case TRYON_EYELINER:  // 10. Materials.
      readMaterials(part);
      break;
    case TRYON_LIPLINE: {  // 11.
      const std::string word = JsonString(part, "liplineType");
      // A word that is neither "line" nor "full" leaves the type as it was, which is 0 (line) for
      // a new module.
      if (equals_ignore_case(word, "line")) liplineType_ = 0;
      if (equals_ignore_case(word, "full")) liplineType_ = 1;
      position_[0] = position_[1] = 0;
      if (!ReadPosition(JsonMember(part, "position"), position_))
        DZ_LOGE("invalid tryOn types position value.");
      imageScale_ = ReadScale(part, "imageScale", "invalid tryOn types scale value.");
      // The full type needs one mask. The line type needs two: the line mask as the main image and
      // the all-lip mask as the extra one, along with the width ratio.
      if (liplineType_ == 1) {
        imageCache_ = makeCache(JsonString(part, "lipFullMask"));
      } else {
        imageCache_ = makeCache(JsonString(part, "lipLineMask"));
        extraImageCache_ = makeCache(JsonString(part, "lipAllMask"));
        lineWidthRatio_ = NumberOf(part, "lineWidthRatio", 1.0f);
      }
      break;
    }
    case TRYON_BROW:  // 12. Mask and effect image.
      // Brow has two placed images, each with its own position and scale: the mask goes to the
      // main cache, the effect image to the extra cache.
      position_[0] = position_[1] = 0;
      if (!ReadPosition(JsonMember(part, "maskPosition"), position_))
        DZ_LOGE("invalid tryon brow position value.");
      imageScale_ = ReadScale(part, "maskScale", "invalid tryon brow scale value.");
      effectPosition_[0] = effectPosition_[1] = 0;
      if (!ReadPosition(JsonMember(part, "effectPosition"), effectPosition_))
        DZ_LOGE("invalid tryon brow position value.");
      effectScale_ = ReadScale(part, "effectScale", "invalid tryon brow scale value.");
      imageCache_ = makeCache(JsonString(part, "maskPath"));
      extraImageCache_ = makeCache(JsonString(part, "effectPath"));
      break;
    default:  // 13. Hair colour reads no images.
      break;
  }
  return 0;
}

// Only a numeric "solution" in "patch1" has an effect. Other patches are ignored and still return
// 0.
int GXInsideTryOnModule::applyPatch(const std::string& name, const Json& patch) {
  if (name == "patch1" && JsonMember(patch, "solution").is_number())
    solution_ = JsonInt(JsonMember(patch, "solution"));
  return 0;
}

// ---- parameter record ----

void GXInsideTryOnModule::setTryOnParams(int kind, const TryOnParam* p) {
  // The kind passed in, not tryOnType_, selects the fields to read. Values that are not finite are
  // skipped one by one, so a record can be applied in part; takesTryOnParams tells beforehand
  // whether that would happen.
  if (!p) return;
  // Record colours run on a 0 to 255 scale and are stored on 0 to 1, here with alpha, which the
  // description's colour does not carry.
  for (int k = 0; k < 4; ++k) SetFinite(color_[k], p->color[k] / 255.0f);
  SetFinite(tryOnStrength_, p->strength);
  switch (kind) {
    case TRYON_HAIRCOLOR:
      // Input and factor are updated together, or the value read back would no longer match the
      // one being drawn.
      if (std::isfinite(p->midtone)) {
        midtoneInput_ = p->midtone;
        midtone_ = HairMidtone(p->midtone);
      }
      if (std::isfinite(p->highlight)) {
        highlightInput_ = p->highlight;
        highlight_ = HairHighlight(p->highlight);
      }
      break;
    case TRYON_LIPSTICK:
      SetFinite(highlight_, p->highlight);
      // The unsigned cast turns negative values into very large ones, so one comparison rejects
      // both -1 and 5.
      if (static_cast<unsigned>(p->lipstickFinish) < 5u) {
        lipstickFinish_ = p->lipstickFinish;
      } else {
        DZ_LOGE("not support lipstick finish: %d", p->lipstickFinish);
        lipstickFinish_ = 0;
      }
      break;
    case TRYON_LIPLINE:
      SetFinite(lineWidthRatio_, p->lineWidthRatio);
      break;
    case TRYON_CONTOUR:
    case TRYON_EYESHADOW:
    case TRYON_EYELINER: {
      // Regions are matched to materials by areaIndex, not by position. A region updates each mask
      // material with its area, and if two regions name the same area the later one wins. A region
      // that matches no material does nothing.
      const int n = RegionCount(paramMaterialCount_, materials_.size());
      for (int r = 0; r < n; ++r) {
        const TryOnRegionParam& region = p->regions[r];
        for (int i = 0; i < n; ++i) {
          TryOnMaterial& m = materials_[static_cast<size_t>(i)];
          if (m.areaIndex != region.areaIndex) continue;
          SetFinite(m.strength, region.strength);
          for (int k = 0; k < 4; ++k) SetFinite(m.color[k], region.color[k] / 255.0f);
        }
      }
      break;
    }
    // The remaining kinds take just the shared colour and strength set above.
    default:
      break;
  }
}

// Mirrors the float fields setTryOnParams reads for the same kind, so the two have to change
// together. The lipstick finish is not tested, since an out-of-range one is replaced by 0 rather
// than skipped.
bool GXInsideTryOnModule::takesTryOnParams(int kind, const TryOnParam* p) const {
  if (!p) return false;
  const auto finite = [](const float* v, int n) {
    return std::all_of(v, v + n, [](float x) { return std::isfinite(x); });
  };
  if (!finite(p->color, 4) || !std::isfinite(p->strength)) return false;
  switch (kind) {
    case TRYON_HAIRCOLOR:
      return std::isfinite(p->midtone) && std::isfinite(p->highlight);
    case TRYON_LIPSTICK:
      return std::isfinite(p->highlight);
    case TRYON_LIPLINE:
      return std::isfinite(p->lineWidthRatio);
    case TRYON_CONTOUR:
    case TRYON_EYESHADOW:
    case TRYON_EYELINER: {
      // Regions past this count are never read, so their contents do not affect the answer.
      const int n = RegionCount(paramMaterialCount_, materials_.size());
      for (int r = 0; r < n; ++r)
        if (!std::isfinite(p->regions[r].strength) || !finite(p->regions[r].color, 4)) return false;
      return true;
    }
    default:
      return true;
  }
}

void GXInsideTryOnModule::getTryOnParams(int kind, TryOnParam* p) const {
  if (!p) return;
  // Undoes the division by 255 in setTryOnParams: a stored 1.0 is reported as 255.
  for (int k = 0; k < 4; ++k) p->color[k] = color_[k] * 255.0f;
  p->strength = tryOnStrength_;
  // Stays 0 for kinds without regions, so a reused record does not keep an old count.
  p->regionCount = 0;
  switch (kind) {
    case TRYON_HAIRCOLOR:
      // Reports the inputs, not the derived factors. Passing a factor back in would run it through
      // the curve a second time and change the look.
      p->midtone = midtoneInput_;
      p->highlight = highlightInput_;
      break;
    case TRYON_LIPSTICK:
      p->highlight = highlight_;
      p->lipstickFinish = static_cast<unsigned>(lipstickFinish_) < 5u ? lipstickFinish_ : 0;
      break;
    case TRYON_LIPLINE:
      p->lineWidthRatio = lineWidthRatio_;
      break;
    case TRYON_CONTOUR:
    case TRYON_EYESHADOW:
    case TRYON_EYELINER: {
      const int n = RegionCount(paramMaterialCount_, materials_.size());
      p->regionCount = n;
      // Writes the regions in material order with their own areaIndex, which is the key
      // setTryOnParams matches on.
      for (int i = 0; i < n; ++i) {
        const TryOnMaterial& m = materials_[static_cast<size_t>(i)];
        TryOnRegionParam& region = p->regions[i];
        region.areaIndex = m.areaIndex;
        region.strength = m.strength;
        for (int k = 0; k < 4; ++k) region.color[k] = m.color[k] * 255.0f;
      }
      break;
    }
    default:
      break;
  }
}

// ---- states ----

GXModuleInstanceState& GXInsideTryOnModule::getOrCreateState(int target) {
  // A new state starts invisible, so a face that has just appeared shows nothing until a state
  // change reaches it.
  auto it = instanceStates_.find(target);
  if (it != instanceStates_.end()) return it->second;
  GXModuleInstanceState& state = instanceStates_[target];
  state.init(target, GX_STATE_INVISIBLE, 1);
  state.setAllowDiscardFrame(allowDiscardFrame_);
  state.setTargetFPS(targetFPS_);
  return state;
}

int GXInsideTryOnModule::updateInstances(const du_zadero_human_action_t* detection) {
  // Hair colour has one state under key 0 and gets it even with no detection result; other kinds
  // get one per detected face ID.
  if (tryOnType_ == TRYON_HAIRCOLOR) {
    getOrCreateState(0);
    return 0;
  }
  if (!detection || !detection->p_face) return 0;
  for (int i = 0; i < detection->face_count; ++i) getOrCreateState(detection->p_face[i].face106.ID);
  return 0;
}

int GXInsideTryOnModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                          GXEventList& events, int32_t targetId) {
  // A negative target applies the change to the states that exist now and creates none. A target
  // of 0 or more creates its state if needed, so it can be set before that face has been seen.
  if (targetId < 0) {
    for (auto& entry : instanceStates_) applyStateToInstance(state, param, 1, events, entry.second);
    return 0;
  }
  // Hair colour sends any such target to its one state.
  const int target = tryOnType_ == TRYON_HAIRCOLOR ? 0 : targetId;
  applyStateToInstance(state, param, 1, events, getOrCreateState(target));
  return 0;
}

void GXInsideTryOnModule::stepState(GXModuleInstanceState& state, int32_t frameNumber,
                                    float elapsedMs, GXEventList& events) {
  if (std::shared_ptr<GXAnimeEvent> event = state.step(frameNumber, elapsedMs))
    noteStep(std::move(event), state, events);
  // Checked after the step, since stepping can change visibility. An invisible state asks for no
  // render instance.
  if (state.isVisible() && packageManager_)
    packageManager_->ensureRenderInstance(this, state.getTargetId());
}

int GXInsideTryOnModule::update(int32_t frameNumber, int32_t, int32_t,
                                const du_zadero_human_action_t* detection, GXEventList& events,
                                int32_t, float elapsedMs) {
  // A disabled module neither steps nor drops its states.
  if (!enabled_) return 0;
  if (tryOnType_ == TRYON_HAIRCOLOR) {
    stepState(getOrCreateState(0), frameNumber, elapsedMs, events);
  } else if (detection && detection->p_face) {
    // Looks states up without creating them, so a face that updateInstances or setInstanceState
    // has not registered is passed over.
    for (int i = 0; i < detection->face_count; ++i)
      if (GXModuleInstanceState* state = findInstanceState(detection->p_face[i].face106.ID))
        stepState(*state, frameNumber, elapsedMs, events);
  }
  // Has to follow the stepping above, so that the states of this frame's faces have already
  // reached frameNumber. It also runs when no face was detected.
  dropInstancesBefore(frameNumber);
  return 0;
}

// The requested bits follow the kind. Hair colour asks for faces and hair segmentation but not the
// extra face points; the lip kinds add mouth parsing to what the other face products need. An
// unknown kind asks for nothing.
uint64_t GXInsideTryOnModule::detectConfig() {
  switch (tryOnType_) {
    case TRYON_UNKNOWN:
      return 0;
    case TRYON_HAIRCOLOR:
      return kFaceDetect | kHairSegment;
    case TRYON_LIPSTICK:
    case TRYON_LIPLINE:
      return kFaceDetect | kExtraFacePoints | kMouthParsing;
    default:
      return kFaceDetect | kExtraFacePoints;
  }
}

// Unlike getOrCreateState this never adds a state, so a renderer asking for an unregistered face
// gets an exception.
GXModuleInstanceState& GXInsideTryOnModule::getInstanceState(int faceId) {
  GXModuleInstanceState* state = findInstanceState(faceId);
  if (!state)
    throw GXException("faceId " + std::to_string(faceId) + " not found in tryonStateMap.");
  return *state;
}

// ---- images ----

namespace {

bool RequestFrom(GXImageArrayCache* cache, int32_t stamp, int index, GXImagePtr& out,
                 const char* missing) {
  if (!cache) {
    DZ_LOGE("%s", missing);
    return false;
  }
  // A request counts as successful only if it also delivered an image, so callers can use `out`
  // whenever this returns true.
  return cache->requestImage(stamp, index, out, true, true, -1.0f) && out;
}

}  // namespace

bool GXInsideTryOnModule::getImage(int32_t stamp, int index, GXImagePtr& out) {
  return RequestFrom(imageCache_.get(), stamp, index, out, "tryon image cache is invalid");
}

bool GXInsideTryOnModule::getMaterialImage(int32_t stamp, int index, GXImagePtr& out,
                                           int material) {
  // An index out of range is treated like a material without images: the cache is null, the
  // message is logged and the result is false.
  GXImageArrayCache* cache = material >= 0 && material < getMaterialCount()
                                 ? materials_[static_cast<size_t>(material)].imageCache.get()
                                 : nullptr;
  return RequestFrom(cache, stamp, index, out, "tryon image cache is invalid");
}

bool GXInsideTryOnModule::getExtraImage(int32_t stamp, int index, GXImagePtr& out) {
  // Filled by the line type of lip line (all-lip mask) and by brow (effect image); if no cache was
  // made, the request is logged and fails.
  return RequestFrom(extraImageCache_.get(), stamp, index, out, "tryon extra image cache is invalid");
}

int GXInsideTryOnModule::getImageCount() const { return imageCache_ ? imageCache_->size() : 0; }

int GXInsideTryOnModule::getMaterialImageCount(int material) const {
  // A bad index and a material without a cache both count as 0 images, with no log entry.
  if (material < 0 || material >= getMaterialCount()) return 0;
  const auto& cache = materials_[static_cast<size_t>(material)].imageCache;
  return cache ? cache->size() : 0;
}

int GXInsideTryOnModule::getExtraImageCount() const {
  return extraImageCache_ ? extraImageCache_->size() : 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
