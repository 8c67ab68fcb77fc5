/*
 * Holds the state behind a beautify handle: strengths, modes, a free config map, the filters and
 * the external whitening and reddening tables. Parameters go either to a reshape slot or to one
 * field, and getDetectConfig derives from them which detections the caller has to supply. Loading
 * a resource goes from file to bytes, from bytes to decoded images, and from images to textures;
 * installing a table also switches the matching mode. Only the last step needs the handle's GL
 * context. Filters are created on demand, so they can come back after a release.
 */
#include "beautify/beautify_handle.h"

#include <cmath>
#include <cstring>

#include <EGL/egl.h>

#include "beautify/mask/mask_render.h"
#include "dz/saturate.h"
#include "effect/material/material_package.h"
#include "effect/package/package_files.h"
#include "effect/package/package_json.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;
// Strengths must lie above this value to request a detection; 0.005 itself does not.
constexpr float kDetectThreshold = 0.005f;

// Reshape slot by parameter type - 5 (types 5-41); -1 where the type is not
// a reshape type (8, 9, 10, 14, 16, 17, 18).
constexpr int kReshapeSlots[37] = {32, 30, 31, -1, -1, -1, 29, 33, 17, -1, 34, -1, -1,
                                   -1, 18, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11,
                                   12, 13, 14, 15, 16, 10, 25, 26, 27, 28, 35};

// Written so that a NaN fails the first comparison and gives 1; setParam refuses such values
// before they get here.
float Clamp01(float v) {
  const float limited = v < 1.0f ? v : 1.0f;
  return limited > 0.0f ? limited : 0.0f;
}

}  // namespace

// Type 20 reads entry 15 and gives slot 0, and type 41 reads the last entry and gives slot 35. The
// range check has to come first, since the type is used as an index.
int BeautifyReshapeSlot(int type) {
  if (type < 5 || type > 41) return -1;
  return kReshapeSlots[type - 5];
}

_GX_NEW_BEAUTIFY_T::_GX_NEW_BEAUTIFY_T() = default;

_GX_NEW_BEAUTIFY_T::~_GX_NEW_BEAUTIFY_T() { releaseResources(); }

int _GX_NEW_BEAUTIFY_T::init() {
  createFilters();
  return 0;
}

// Creates only what is missing, so repeated calls are harmless and keep the slot values of an
// existing renderer.
void _GX_NEW_BEAUTIFY_T::createFilters() {
  using namespace dovoradad::beautify;
  if (!microPlasticRenderer) microPlasticRenderer = std::make_unique<MicroPlasticRenderer>();
  if (!faceSmoothFilter) faceSmoothFilter = std::make_unique<GXFaceSmoothFilter>();
  if (!sharpenFilter) sharpenFilter = std::make_unique<GXSharpenFilter>();
  if (!clearFilter) clearFilter = std::make_unique<GXClearFilter>();
  if (!bokehFilter) bokehFilter = std::make_unique<GXBokehFilter>();
}

// Runs from the destructor too. The objects own GL names, so the context they were made in should
// be current; afterwards the filters are null until createFilters runs again.
void _GX_NEW_BEAUTIFY_T::releaseResources() {
  inputTexture.reset();
  outputTexture.reset();
  whitenReddenFramebuffer.reset();
  whitenReddenProgram.reset();
  reddenTable.reset();
  whitenTable.reset();
  saturationProgram.reset();
  saturationFramebuffer.reset();
  contrastTable.reset();
  contrastProgram.reset();
  contrastFramebuffer.reset();
  readback.reset();
  microPlasticRenderer.reset();
  faceSmoothFilter.reset();
  sharpenFilter.reset();
  clearFilter.reset();
  bokehFilter.reset();
  pingPong[0].release();
  pingPong[1].release();
  quadBuffer.release();
  copyFramebuffer.release();
  copyProgram.release();
  // Without a current context there is no error state to read, so the check is skipped.
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) DZ_LOGE("\n error: %d %s \n", static_cast<int>(error), "releaseResources");
}

// Reshape types are tried first; the types that have no slot, such as 8 or 14, fall through to the
// switch. The finite check covers both ways, so no field or slot receives NaN or infinity from
// here.
int _GX_NEW_BEAUTIFY_T::setParam(int type, int whitenSelectsMode, float value) {
  if (!std::isfinite(value)) {
    DZ_LOGE("beautify parameter %d: value is not finite", type);
    return -1;
  }
  const int slot = BeautifyReshapeSlot(type);
  if (slot >= 0) {
    // The renderer is null after releaseResources, so it has to be made before the slot is set.
    createFilters();
    microPlasticRenderer->setSlot(slot, value);
    return 0;
  }
  switch (type) {
    // Stored at half the given value: 0.8 becomes 0.4. Type 9 is halved in the same way.
    case 1: reddenStrength = value * 0.5f; return 0;
    case 2: smoothMode = dz::saturate_f32_to_i32(value); return 0;
    case 3: smoothStrength = Clamp01(value); return 0;
    // Three types share one strength. With a non-zero whitenSelectsMode, type 4 also selects mode
    // 0, 16 mode 1 and 17 mode 2, which takes the place of mode 3 set by an external table; with 0
    // only the strength changes.
    case 4:
    case 16:
    case 17:
      whitenStrength = Clamp01(value);
      if (whitenSelectsMode != 0) whitenMode = type == 4 ? 0 : (type == 16 ? 1 : 2);
      return 0;
    case 8: contrastStrength = value; return 0;
    case 9: saturationStrength = value * 0.5f; return 0;
    case 10: dehighlightStrength = Clamp01(value); return 0;
    case 14: sharpenStrength = value; return 0;
    case 18: clearStrength = value; return 0;
    case 60: bokehMode = dz::saturate_f32_to_i32(value); return 0;
    case 61: bokehStrength = value; return 0;
    // Enables the readback and ignores the value; a second call keeps the existing object.
    case 1000:
      if (!readback) readback = std::make_unique<dovoradad::GXTextureReadback>();
      return 0;
    default:
      DZ_LOGE("beautify parameter %d: no such parameter", type);
      return -1;
  }
}

int _GX_NEW_BEAUTIFY_T::setMode(int type, int value) {
  // As unsigned, a negative value becomes very large, -1 turning into 4294967295, so the single
  // comparison below refuses both ends of the range.
  const unsigned v = static_cast<unsigned>(value);
  // The highest mode of each kind; a value past it is refused aloud.
  const unsigned highest = type == 60 ? 1u : 2u;
  if ((type == 2 || type == 60 || type == 100) && v > highest) {
    DZ_LOGE("beautify mode %d: value %d refused, modes are 0 to %u", type, value, highest);
    return -1;
  }
  switch (type) {
    case 2: smoothMode = value; return 0;
    case 60: bokehMode = value; return 0;
    // Mode 3 is out of reach here: setLUTTexture sets it when a whitening table is installed.
    case 100: whitenMode = value; return 0;
    // Types without a mode are accepted and ignored, whatever the value.
    default: return 0;
  }
}

// A type that has no mode reads as 0, which looks the same as a real mode 0.
int _GX_NEW_BEAUTIFY_T::getMode(int type, int* out) const {
  if (!out) return -1;
  *out = type == 2 ? smoothMode : (type == 60 ? bokehMode : (type == 100 ? whitenMode : 0));
  return 0;
}

// Accepts any type and keeps the last value. Key 0 is the one that whitenSkinMaskOn reads.
int _GX_NEW_BEAUTIFY_T::setConfig(int type, float value) {
  config[type] = value;
  return 0;
}

int _GX_NEW_BEAUTIFY_T::getConfig(int type, float* out) const {
  if (!out) return -1;
  const auto found = config.find(type);
  if (found == config.end()) {
    DZ_LOGE("beautify config %d: never set", type);
    return -1;
  }
  *out = found->second;
  return 0;
}

// Clears strengths and reshape slots only. The modes, bokehStrength, the config map and the loaded
// tables keep their values.
void _GX_NEW_BEAUTIFY_T::resetParams() {
  smoothStrength = whitenStrength = reddenStrength = contrastStrength = 0.0f;
  saturationStrength = sharpenStrength = clearStrength = dehighlightStrength = 0.0f;
  if (microPlasticRenderer) microPlasticRenderer->resetSlots();
}

// Off until config 0 has been set; after that any value other than practically zero, negative ones
// included, turns it on.
bool _GX_NEW_BEAUTIFY_T::whitenSkinMaskOn() const {
  const auto found = config.find(0);
  return found != config.end() && std::fabs(found->second) > kFloatEpsilon;
}

// Each bit stands for a detection that some active effect depends on. With smoothMode 1, a
// smoothing strength of 0.5 does not ask for the face by itself, while a reshape slot or
// sharpening still does.
uint64_t _GX_NEW_BEAUTIFY_T::getDetectConfig() const {
  uint64_t bits = 0;
  const bool reshape = microPlasticRenderer && microPlasticRenderer->hasActiveSlot();
  if (reshape || ((smoothMode == 0 || smoothMode == 2) && smoothStrength > kDetectThreshold) ||
      sharpenStrength > kDetectThreshold)
    bits |= kBeautifyFaceBit;
  if (whitenSkinMaskOn() && whitenStrength > kDetectThreshold) bits |= kBeautifySkinBit;
  if (bokehStrength > kDetectThreshold) bits |= kBeautifyFigureBit;
  return bits;
}

// ---- resource packages ----

int _GX_NEW_BEAUTIFY_T::loadResource(const char* path) {
  // Null means going back to the built-in behaviour: the modes that stand for an external table
  // fall back to 2 and 0. The table textures stay held, and other modes are not touched.
  if (!path) {
    if (whitenMode == 3) whitenMode = 2;
    if (reddenMode == 1) reddenMode = 0;
    return 0;
  }
  std::shared_ptr<dovoradad::ar::GXMemoryBuffer> bytes;
  // Files above the limit are refused before reading. A path that cannot be
  // opened is -7; one that opens but gives no resource (a folder, a device,
  // an empty or oversized file) is an invalid file, -8.
  const int read = dovoradad::ReadWholeFile(path, bytes, kMaxBeautifyResourceBytes);
  if (read != 0 || !bytes || !bytes->data || bytes->size == 0) {
    DZ_LOGE("beautify resource %s: empty, unreadable or above %lld bytes", path,
            static_cast<long long>(kMaxBeautifyResourceBytes));
    return read == -7 ? -7 : -8;
  }
  return loadResourceFromBuffer(reinterpret_cast<const char*>(bytes->data),
                                static_cast<int>(bytes->size));
}

// A package that reads well but holds no table gives 0 without needing a GL context. With tables,
// a wrong GL environment gives -100 and the present tables stay in place.
int _GX_NEW_BEAUTIFY_T::loadResourceFromBuffer(const char* data, int length) {
  LUTImages images;
  const int result = LoadExternalLUTs(data, length, images);
  if (result == 0 && !images.empty()) {
    // The tables become textures of the handle's context, replacing theirs.
    if (!dovoradad::CheckGLCallingEnvironment(glGuard, "load resource")) return -100;
    // The keys are those given by LoadExternalLUTs: 4 for whitening, 1 for reddening. installLUT
    // does nothing for a key without an image, so a package may replace just one table.
    installLUT(images, 4);
    installLUT(images, 1);
  }
  return result;
}

namespace {

// The side limit of table images: 4096 and the context's texture limit.
int LookupTableSideLimit() {
  int limit = kMaxLookupTableSide;
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    GLint gl_limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_limit);
    // A context limit of 2048 lowers the result to 2048, one of 8192 leaves it at 4096. A failed
    // query leaves 0 and is ignored.
    if (gl_limit > 0 && gl_limit < limit) limit = gl_limit;
  }
  return limit;
}

}  // namespace

// Finds the describing JSON among the package entries, follows its paths to the table images and
// decodes them. An unreadable package or description is an error, but a table that can't be found
// or decoded is merely left out, and the result is still 0.
int _GX_NEW_BEAUTIFY_T::LoadExternalLUTs(const char* data, int length, LUTImages& out) {
  using dovoradad::ar::GXMemoryBuffer;
  if (!data || length <= 0) {
    DZ_LOGE("beautify resource: no bytes (length %d)", length);
    return -1;
  }
  dovoradad::ar::MaterialMap entries;
  const int read = dovoradad::ar::ReadMaterialPackage(nullptr, data, length, entries);
  if (read != 0) {
    DZ_LOGE("parse beautify resource failed: %d", read);
    return read;
  }
  std::string folder;
  std::shared_ptr<GXMemoryBuffer> description;
  // The first entry that qualifies is used and the search stops there. Its folder becomes the base
  // of the image paths: for "pack/x.json" a path "a.png" is looked up as "pack/a.png".
  for (const auto& entry : entries) {
    std::string directory;
    if (!dovoradad::IsJsonInOwnFolder(entry.first, &directory)) continue;
    const size_t slash = entry.first.rfind('/');
    folder = entry.first.substr(0, slash);
    description = entry.second;
    break;
  }
  if (!description || !description->data || description->size == 0) {
    DZ_LOGE("beautify resource file format invalid.");
    return -8;
  }
  nlohmann::json json;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(description->data),
                                  static_cast<size_t>(description->size), &json, &error) != 0) {
    DZ_LOGE("parse resource json failed: %s", error.c_str());
    return -8;
  }
  const auto parts = json.find("beautifyParts");
  // A description without parts is valid and gives no tables. On a value that is not an object,
  // find returns the end iterator, so the lookup above does no harm before this test.
  if (!json.is_object() || parts == json.end() || !parts->is_object() || parts->empty()) return 0;
  // Only the first part is used; the library keeps object keys sorted, so that is the smallest key
  // and not the first one written.
  const nlohmann::json& part = parts->begin().value();
  if (!part.is_object()) return 0;
  const int side_limit = LookupTableSideLimit();
  static const std::pair<const char*, int> kKeys[2] = {{"whitenLUTPath", 4}, {"reddenLUTPath", 1}};
  for (const auto& key : kKeys) {
    const auto path = part.find(key.first);
    if (path == part.end() || !path->is_string()) continue;
    const std::string name = folder + "/" + path->get<std::string>();
    const auto entry = entries.find(name);
    if (entry == entries.end()) {
      DZ_LOGE("load lut file failed: %s", name.c_str());
      continue;
    }
    dovoradad::ar::GXImagePtr image;
    if (dovoradad::ar::DecodePackageImage(entry->second, image, 3, side_limit)) out[key.second] = image;
  }
  return 0;
}

void _GX_NEW_BEAUTIFY_T::installLUT(const LUTImages& images, int type) {
  const auto found = images.find(type);
  if (found == images.end() || !found->second) return;
  const gx_image_t& image = *found->second;
  // The formats have to match the choice between GL_RGBA and GL_RGB below, or the upload would
  // read the pixels with the wrong size.
  if (image.pixel_format != 6 && image.pixel_format != 7) {
    DZ_LOGE("only RGB/RGBA format is supported for beautify lut image, while current is: %d",
            image.pixel_format);
    return;
  }
  auto texture = std::make_shared<GXGLTexture>();
  // Nearest filtering makes a lookup return a stored table entry and not a mix of neighbouring
  // ones.
  texture->createWithFilter(image.pixel_format == 6 ? GL_RGBA : GL_RGB, GL_NEAREST, image.width,
                            image.height, image.data);
  setLUTTexture(type, texture);
}

// Table and mode change together, so a mode that needs a table is set only when there is one. A
// null table gives mode 0 for reddening and mode 2 for whitening; other types are ignored.
void _GX_NEW_BEAUTIFY_T::setLUTTexture(int type, const std::shared_ptr<GXGLTexture>& table) {
  if (type == 1) {
    reddenTable = table;
    reddenMode = table ? 1 : 0;
  } else if (type == 4) {
    whitenTable = table;
    whitenMode = table ? 3 : 2;
  }
}

// Made on first use and then shared: each caller gets the same object, which lives as long as any
// holder keeps it.
std::shared_ptr<dovoradad::beautify::MaskRender> _GX_NEW_BEAUTIFY_T::getMaskRender() {
  if (!maskRender) maskRender = std::make_shared<dovoradad::beautify::MaskRender>();
  return maskRender;
}

void _GX_NEW_BEAUTIFY_T::resetOutputBufferCache() {
  if (readback) readback->releaseBuffer();
}
