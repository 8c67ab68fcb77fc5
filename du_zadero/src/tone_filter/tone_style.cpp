/*
 * Holds one style's table and masks along with the GL programs and textures that draw it. The data
 * comes from a model package or from a PNG colour table; a package whose version marks it as PNG
 * style is tried as a PNG first and as plain tables after that. pngTable_ records which kind was
 * loaded and later decides the table view, the program and the texture. Loading makes no GL call:
 * setupGL builds the objects on demand and releaseGL deletes them, both with the context current.
 */
#include "tone_filter/tone_style.h"

#include <cstring>

#include "cv_common_model.h"
#include "model_package.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {

namespace {

// "%d.%d.%d" with the digit before the first full stop at least 2.
bool IsPngStyleVersion(const char* version) {
  const char* dot = std::strchr(version, '.');
  // A version without a full stop, or with one at the very start, is refused; in the second case
  // dot[-1] would lie before the string.
  if (dot == nullptr || dot == version) return false;
  return dot[-1] - '0' >= 2;
}

// The view borrows the pixels and holds only while the image lives unchanged. An empty image gives
// an empty view.
ToneImageView ViewOf(const tone::ToneImage& image) {
  if (image.empty()) return {};
  return {image.pixels.data(), image.width, image.height, image.width * 3};
}

}  // namespace

void LogToneGLError(const char* label) {
  // Reading the error also clears it, so a later check does not report it again.
  const GLenum code = glGetError();
  if (code != GL_NO_ERROR) DZ_LOGE("\n error: %d %s \n", static_cast<int>(code), label);
}

// The HSV and Lab curve spaces have no program here: they get null, which makes setupGL fail.
const char* ToneProgramName(int colourSpace) {
  switch (colourSpace) {
    case tone::kToneSpaceBgr: return "filterRGBAInput2d";
    case tone::kToneSpaceYcrcb: return "filterRGBAYCRCB2d";
    case tone::kToneSpace3d: return "filterBGRAInput3d";
    case tone::kToneSpaceSquare: return "filterColorSpace6";
    default:
      DZ_LOGE("the model colorspace:%d is not supported\n", colourSpace);
      return nullptr;
  }
}

dynamic_ToneStyle::~dynamic_ToneStyle() { releaseGL(); }

bool dynamic_ToneStyle::loadFromPackageBuffer(const uint8_t* data, uint64_t length) {
  // A record loads once. When it already has a table, the new bytes are not looked at and the call
  // succeeds.
  if (hasTable()) return true;
  if (data == nullptr || length == 0) return false;
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load_from_memory(data, data + length, &package);
  if (code != 0 || package == nullptr) {
    DZ_LOGE("failed to load filter style model: %d\n", code);
    return false;
  }
  // The package is destroyed right after this, so readPackage has to copy out whatever the style
  // keeps.
  const bool ok = readPackage(*static_cast<ModelPackage*>(package));
  cv_common_model_destroy(package);
  return ok;
}

bool dynamic_ToneStyle::loadFromPackageFile(const char* path) {
  if (hasTable()) return true;
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load(path, &package);
  if (code != 0 || package == nullptr) {
    DZ_LOGE("failed to load filter style model: %d\n", code);
    return false;
  }
  const bool ok = readPackage(*static_cast<ModelPackage*>(package));
  cv_common_model_destroy(package);
  return ok;
}

// Does not stop at a table already held, unlike the two loaders above, and leaves the package for
// the caller to destroy.
bool dynamic_ToneStyle::loadFromPackage(ModelPackage* package) {
  return package != nullptr && readPackage(*package);
}

bool dynamic_ToneStyle::readPackage(ModelPackage& package) {
  // Zero-filled, so a version that is not written reads as an empty string, which is not a PNG
  // style.
  char version[256] = {0};
  cv_common_model_get_version(&package, version);
  if (IsPngStyleVersion(version)) {
    std::string bytes;
    if (tone::ReadToneEntry(package, "LookuptablePNG", bytes) &&
        tone::DecodeSquareTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                tone::kTonePngSide, data_.table, pngSide_)) {
      pngTable_ = true;
      return true;
    }
    DZ_LOGE("failed to read filter style png image.");
  }
  // A table the programs would read past its end or with the wrong tiles is
  // refused here, while the caller can still keep its earlier style.
  if (!tone::ReadToneTables(package, data_) || !tone::ToneTableServesBytes(data_)) {
    // Without the reset tableImage would still offer the refused table.
    data_ = tone::ToneTableData();
    return false;
  }
  styleName_ = package.GetName();
  return true;
}

// Decodes into locals first, so that a failure leaves the style as it was. A table already held is
// replaced.
bool dynamic_ToneStyle::loadColorTablePng(const uint8_t* data, uint64_t length) {
  std::vector<uint8_t> table;
  int side = 0;
  if (!tone::DecodeSquareTable(data, length, tone::kTonePngSide, table, side)) return false;
  data_.table = std::move(table);
  pngSide_ = side;
  pngTable_ = true;
  return true;
}

ToneImageView dynamic_ToneStyle::tableImage() const {
  if (data_.table.empty()) return {};
  const uint8_t* p = data_.table.data();
  // A PNG table is square and does not depend on colourSpace, so it is answered before the switch.
  if (pngTable_) return {p, pngSide_, pngSide_, pngSide_ * 3};
  const int n = data_.n;
  switch (data_.colourSpace) {
    case tone::kToneSpaceBgr:
    case tone::kToneSpaceYcrcb: return {p, n, 1, n * 3};
    // The cube is laid out as n slices below each other: for n = 33 the image is 33 wide and 1089
    // high, and entry (i, j, k) lies in column k of row i * 33 + j.
    case tone::kToneSpace3d: return {p, n, n * n, n * 3};
    case tone::kToneSpaceSquare: return {p, n, n, n * 3};
    default:
      DZ_LOGE("texture image with colorspace %d\n", data_.colourSpace);
      return {};
  }
}

ToneImageView dynamic_ToneStyle::maskPosImage() const { return ViewOf(data_.positiveMask); }
ToneImageView dynamic_ToneStyle::maskNegImage() const { return ViewOf(data_.negativeMask); }

GLuint dynamic_ToneStyle::makeTexture(const ToneImageView& view, GLenum filter,
                                      const char* label) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows of 3-byte pixels need not be a multiple of 4 bytes. A table 33 wide has rows of 99 bytes;
  // with GL's default alignment of 4 they would be read as 100 and the image would shear.
  GXGLUnpackAlignmentGuard alignment(1);
  // With a buffer bound to this target, GL would take view.pixels as an offset into that buffer
  // and not as an address.
  GXGLClientMemoryGuard unpack(GL_PIXEL_UNPACK_BUFFER);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, view.width, view.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               view.pixels);
  LogToneGLError(label);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  // GL repeats textures by default, and linear filtering at the border would then mix the first
  // entries of the table with the last.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// May be called again after a failure: an object is made only while its id is 0, so the setup goes
// on where it stopped.
bool dynamic_ToneStyle::setupGL() {
  if (pngTable_) {
    if (pngProgram_.id() == 0) {
      const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
      const std::string fragment = GetBuiltinScriptString("newFilter");
      if (vertex.empty() || fragment.empty() || !pngProgram_.create(vertex, fragment))
        return false;
    }
    if (pngTexture_.m_textureId == 0 &&
        !pngTexture_.createWithFilter(GL_RGB, GL_LINEAR, pngSide_, pngSide_, data_.table.data()))
      return false;
    return true;
  }
  const char* name = ToneProgramName(data_.colourSpace);
  if (name == nullptr) return false;
  const ToneImageView table = tableImage();
  if (table.pixels == nullptr) return false;
  if (tableProgram_.id() == 0) {
    const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
    const std::string fragment = GetBuiltinScriptString(name);
    if (vertex.empty() || fragment.empty() || !tableProgram_.create(vertex, fragment))
      return false;
  }
  // Masks are optional; without one its id stays 0, and render then binds no texture for it.
  if (!data_.positiveMask.empty() && maskPosTexture_ == 0)
    maskPosTexture_ = makeTexture(maskPosImage(), GL_NEAREST, "set up gles bind maskPos texture");
  if (!data_.negativeMask.empty() && maskNegTexture_ == 0)
    maskNegTexture_ = makeTexture(maskNegImage(), GL_NEAREST, "set up gles bind maskNeg texture");
  if (tableTexture_ == 0)
    tableTexture_ = makeTexture(table, GL_LINEAR, "set up gles with colorspace");
  const GLenum code = glGetError();
  // Textures already made are kept on failure, for the next call to reuse or for releaseGL to
  // delete.
  if (code != GL_NO_ERROR) {
    DZ_LOGE("\n error: %d %s \n", static_cast<int>(code), "set up gles texture image");
    return false;
  }
  return true;
}

void dynamic_ToneStyle::releaseGL() {
  if (tableTexture_ == 0 && maskPosTexture_ == 0 && maskNegTexture_ == 0 &&
      tableProgram_.id() == 0 && pngProgram_.id() == 0 && pngTexture_.m_textureId == 0 &&
      framebuffer_.id() == 0)
    return;  // nothing made: no GL call (a style may die without a context)
  LogToneGLError("before tone style clean gles");
  const struct {
    GLuint* id;
    const char* label;
  } textures[] = {{&tableTexture_, "delete table texture"},
                  {&maskPosTexture_, "delete maskPos texture"},
                  {&maskNegTexture_, "delete maskNeg texture"}};
  for (const auto& t : textures) {
    // An id the current context does not know is not deleted, but it is zeroed all the same, so
    // that a later setupGL makes the texture anew.
    if (*t.id != 0 && glIsTexture(*t.id)) {
      glDeleteTextures(1, t.id);
      LogToneGLError(t.label);
    }
    *t.id = 0;
  }
  tableProgram_.release();
  framebuffer_.release();
  pngProgram_.release();
  pngTexture_.release();
  LogToneGLError("after final checkDeleteStatus");
}

}  // namespace ar
}  // namespace dovoradad
