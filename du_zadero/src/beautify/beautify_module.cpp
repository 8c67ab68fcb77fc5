/*
 * Turns the JSON of a package's beautify part into strengths, modes and lookup images, and applies
 * them to a frame. parseJson fills the module and works out its detection bits; an instance's
 * update copies the settings, and its render hands them to the inner handle. That handle is shared
 * by the instances it creates, so a render starts by resetting its parameters. setMasks has to run
 * before the renders that should use the frame's masks, because it writes fields the pipeline
 * reads. Uploaded tables are cached by module id until releaseRemoved drops them.
 */
#include "beautify/beautify_module.h"

#include <unordered_map>

#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

int BeautifyStrengthType(const std::string& key) {
  // Built on the first call and reused afterwards; keys match exactly, case included.
  static const std::unordered_map<std::string, int> kTypes = {
      {"shrinkRatio", 6},
      {"enlargeRatio", 5},
      {"smallRatio", 7},
      {"reddenStrength", 1},
      {"whitenStrength", 4},
      {"smoothStrength", 3},
      {"contrastStrength", 8},
      {"saturationStrength", 9},
      {"roundEyesRatio", 12},
      {"narrowNoseRatio", 20},
      {"noseLengthRatio", 21},
      {"philtrumLengthRatio", 24},
      {"hairlineHeightRatio", 25},
      {"thinFaceShapeRatio", 26},
      {"eyeDistanceRatio", 27},
      {"eyeAngleRatio", 28},
      {"brightEyeStrength", 31},
      {"removeDarkCircleStrength", 32},
      {"removeNasolabialFoldsStrength", 33},
      {"narrowFace", 11},
      {"chinLength", 22},
      {"appleMusle", 35},
      {"profileRhinoplasty", 30},
      {"mouthSize", 23},
      {"openCanthus", 29},
      {"whiteTeeth", 34},
      {"shrinkCheekbone", 13},
      {"shrinkJawbone", 19},
      {"sharpen", 14},
      {"thinnerHead", 15},
      {"shrinkWholeHead", 41},
      {"shrinkRoundFace", 37},
      {"shrinkLongFace", 38},
      {"shrinkGoddessFace", 39},
      {"shrinkNaturalFace", 40},
      {"clear", 18},
      {"openExternalCanthus", 36},
      {"bokehStrength", 61},
  };
  const auto found = kTypes.find(key);
  return found == kTypes.end() ? -1 : found->second;
}

namespace {

// Number values limited to the float range (a double beyond it would not
// convert); anything else counts as 0.
float FloatOf(const Json& value) {
  if (!value.is_number()) return 0.0f;
  const double v = JsonNumber(value);
  // NaN is the one value unequal to itself. It has to be caught here: both comparisons below are
  // false for it, so it would pass through unlimited.
  if (!(v == v)) return 0.0f;
  const double limit = 3.4028234663852886e38;
  // The limit is applied while the value is still a double, so 1e39 becomes the largest float and
  // -1e39 its negative.
  return static_cast<float>(v > limit ? limit : (v < -limit ? -limit : v));
}

}  // namespace

GXInsideBeautifyModule::GXInsideBeautifyModule(ZipManager* zipManager,
                                               GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

int GXInsideBeautifyModule::parseJson(const Json& part, const std::string&) {
  if (part.is_object()) {
    for (auto it = part.begin(); it != part.end(); ++it) {
      const int type = BeautifyStrengthType(it.key());
      // Members that are not strengths, such as whiten_mode or whitenLUTPath, give -1 here and are
      // read separately below.
      if (type < 0) continue;
      // Non-number strengths count as 0.
      strengths_[type] = FloatOf(it.value());
    }
  }
  auto member = [&](const char* key) -> const Json& { return JsonMember(part, key); };
  whitenMode_ = JsonInt(part, "whiten_mode", 2);
  smoothMode_ = JsonInt(part, "smooth_mode", 2);
  bokehMode_ = JsonInt(part, "bokeh_mode", 0);
  static const std::pair<const char*, int> kTables[2] = {{"whitenLUTPath", 4},
                                                         {"reddenLUTPath", 1}};
  for (const auto& table : kTables) {
    const Json& path = member(table.first);
    if (!path.is_string()) continue;
    GXImagePtr image = loadPartImage(path.get<std::string>());
    if (!image) continue;
    lutImages_[table.second] = image;
    // A table that loads outranks the mode number read above: whiten_mode 0 with a usable
    // whitenLUTPath ends as mode 3. A path that fails to load leaves the mode as it was.
    if (table.second == 4) whitenMode_ = 3;
    else reddenMode_ = 1;
  }
  // The current value doubles as the default, so a part without the key keeps it.
  enableWhitenSkinMask_ = JsonInt(part, "enableWhitenSkinMask", enableWhitenSkinMask_);
  // The detection the part's settings need, from a handle that keeps the
  // construction defaults for every type the part does not give.
  detectionBits_ = 0;
  {
    // The probe is a throwaway handle: it takes the same strengths as a real one would, and just
    // its detection bits outlive this block.
    _GX_NEW_BEAUTIFY_T probe;
    probe.init();
    probe.setConfig(0, static_cast<float>(enableWhitenSkinMask_));
    for (const auto& entry : strengths_) probe.setParam(entry.first, 1, entry.second);
    detectionBits_ = probe.getDetectConfig();
  }
  setRenderIndexRange(1000, 0);
  return 0;
}

int GXInsideBeautifyModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                   const du_zadero_human_action_t* detection, GXEventList& events,
                                   int32_t rotation, float elapsedMs) {
  return updateSingleInstance(frameNumber, width, height, detection, events, rotation, elapsedMs);
}

float GXInsideBeautifyModule::getBeautyStrength(int type) const {
  const auto found = strengths_.find(type);
  // A type the part never gave reads as 0, the same as one given with strength 0.
  return found == strengths_.end() ? 0.0f : found->second;
}

int GXInsideBeautifyModule::getBeautyMode(int type) const {
  switch (type) {
    case 1: return reddenMode_;
    case 3: return smoothMode_;
    case 4: return whitenMode_;
    default: return 0;
  }
}

const std::shared_ptr<gx_image_t>& GXInsideBeautifyModule::getLUTImage(int type) const {
  // Static because the result is returned by reference: a local empty pointer would be gone by the
  // time the caller looked at it.
  static const std::shared_ptr<gx_image_t> kNone;
  const auto found = lutImages_.find(type);
  return found == lutImages_.end() ? kNone : found->second;
}

// ---- instance ----

GXBeautifyInstance::GXBeautifyInstance(GXInsideBaseModule* module, GXInnerBeautifyHandle* inner)
    : GXRenderInstance(module), inner_(inner) {}

int GXBeautifyInstance::update(const GXRenderFrameContext&) {
  auto* module = dynamic_cast<GXInsideBeautifyModule*>(module_);
  if (!module) return 0;
  // Copied by value, so a strength changed on the module reaches the instance at its next update.
  // Overrides are different: the inner handle asks the module for them at render time.
  strengths = module->strengths();
  whitenMode = module->whitenMode();
  smoothMode = module->smoothMode();
  reddenMode = module->reddenMode();
  bokehMode = module->bokehMode();
  return 0;
}

int GXBeautifyInstance::render(GXRenderFrameContext& context) {
  if (!inner_) {
    DZ_LOGE("sticker inner beautify handle is invalid.");
    return -4;
  }
  return inner_->render(*this, context);
}

// ---- inner handle ----

GXInnerBeautifyHandle::GXInnerBeautifyHandle() : handle_(std::make_unique<_GX_NEW_BEAUTIFY_T>()) {
  handle_->init();
}

GXInnerBeautifyHandle::~GXInnerBeautifyHandle() = default;

GXRenderInstance* GXInnerBeautifyHandle::createInstance(GXInsideBaseModule* module, int32_t) {
  return new GXBeautifyInstance(module, this);
}

void GXInnerBeautifyHandle::setMasks(const GXFrameMasks& masks) {
  // These are the same two fields processTexture fills on its own path; this path calls the
  // handle's render directly, so they have to be set from outside.
  handle_->skinMask = masks.get(kMaskSkin);
  handle_->backgroundMask = masks.get(kMaskFigure);
}

void GXInnerBeautifyHandle::releaseRemoved(const std::vector<int32_t>&,
                                           const std::vector<int32_t>& moduleIds) {
  // The cache is keyed by module id alone, so the package ids are not needed.
  for (int32_t id : moduleIds) lutTextures_.erase(id);
}

void GXInnerBeautifyHandle::installModuleLUT(GXInsideBeautifyModule& module, int type) {
  const std::shared_ptr<gx_image_t>& image = module.getLUTImage(type);
  if (!image) return;
  const int32_t id = module.getModuleId();
  std::shared_ptr<GXGLTexture> texture;
  const auto tables = lutTextures_.find(id);
  if (tables != lutTextures_.end()) {
    const auto found = tables->second.find(type);
    if (found != tables->second.end()) texture = found->second;
  }
  // Uploaded once per module and type; later renders find the texture in the cache. An image in
  // another format is not cached, so it is checked again at the next render.
  if (!texture) {
    if (image->pixel_format == 6) {
      texture = std::make_shared<GXGLTexture>();
      texture->createWithFilter(GL_RGBA, GL_NEAREST, image->width, image->height, image->data);
      lutTextures_[id][type] = texture;
    } else {
      DZ_LOGE("lut image format must be RGBA, while current is: %d", image->pixel_format);
    }
  }
  if (texture) {
    handle_->setLUTTexture(type, texture);
  } else if (lutTextures_.count(id)) {
    handle_->setLUTTexture(type, nullptr);
  }
}

int GXInnerBeautifyHandle::render(GXBeautifyInstance& instance, GXRenderFrameContext& context) {
  if (!handle_) {
    DZ_LOGE("sticker inner beautify handle is invalid.");
    return -4;
  }
  auto* module = dynamic_cast<GXInsideBeautifyModule*>(instance.getModule());
  // The handle still carries the settings of whichever instance drew last. Without the reset, a
  // strength this part does not give would carry over from that one.
  handle_->resetParams();
  if (module) {
    installModuleLUT(*module, 4);
    installModuleLUT(*module, 1);
  }
  for (const auto& entry : instance.strengths) {
    // An overridden type keeps the value resetParams left, so the part has no say in it for this
    // render.
    if (module && module->isOverridden(entry.first)) continue;
    handle_->setParam(entry.first, 1, entry.second);
  }
  handle_->setMode(2, instance.smoothMode);
  // The bokeh mode is passed on just when the part gave bokehStrength, type 61.
  if (instance.strengths.count(61)) handle_->setMode(60, instance.bokehMode);
  // Input and output detection are the same record, so render skips its face copy. With a null
  // output buffer nothing is read back either, and the format 6 goes unused.
  return handle_->render(context.inputTexture, context.width, context.height, context.rotate,
                         context.outputTexture, context.detection, context.detection, nullptr, 6,
                         context.extraInfo);
}

std::unique_ptr<GXKindRenderer> MakeInnerBeautifyHandle(const GXRenderKindArgs&) {
  return std::make_unique<GXInnerBeautifyHandle>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
