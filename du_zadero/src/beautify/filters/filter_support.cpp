/*
 * Small steps the beautify filters build their passes from: getting a mask image into a texture,
 * keeping work textures and programs ready, and drawing or copying over the full target. The two
 * Ensure functions can be called before every draw, since they return early when the object is
 * already in place. Apart from log lines, nothing is remembered here between calls.
 */
#include "beautify/filters/filter_support.h"

#include <memory>

#include "gl/builtin_image.h"
#include "gl/gl_quad.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

bool LoadBuiltinMaskTexture(const char* name, GXGLTexture& texture, const char* prefix) {
  std::shared_ptr<gx_image_t> image;
  switch (DecodeBuiltinImage(name, image)) {
    case BuiltinImageResult::kNoRecord:
      DZ_LOGE("%sget mask texture failed.", prefix);
      return false;
    case BuiltinImageResult::kNotDecoded:
      DZ_LOGE("%sdecrypt to memory failed.", prefix);
      return false;
    case BuiltinImageResult::kNotAnImage:
      DZ_LOGE("%sload data from memory failed: %s", prefix, name);
      return false;
    case BuiltinImageResult::kDecoded:
      break;
  }
  return texture.createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height, image->data);
}

bool EnsureWorkTexture(GXGLTexture& texture, int width, int height) {
  // A matching texture keeps its old pixels, while a new one starts with undefined contents, so a
  // pass has to clear or cover it.
  if (texture.m_textureId != 0 && texture.m_width == width && texture.m_height == height)
    return true;
  texture.release();
  return texture.createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
}

int ScaledSide(int side, double factor) {
  const double scaled = static_cast<double>(side) * factor;
  // The cast truncates: 7 * 0.5 = 3.5 gives 3, and 3 * 0.25 = 0.75 is lifted to 1.
  return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

void DrawClientQuad(GXGLShaderProgram& program, const char* position, const char* texCoord) {
  // With a buffer bound, GL would read the client pointers below as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.setVertexAttribute(position, 2, QuadPositions);
  if (texCoord != nullptr) program.setVertexAttribute(texCoord, 2, QuadTexCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program.disableVertexAttributes();
}

bool EnsureProgram(GXGLShaderProgram& program, const std::string& vertex,
                   const std::string& fragment, const char* what) {
  if (program.id() != 0) return true;
  if (vertex.empty() || fragment.empty()) {
    DZ_LOGE("%s: shader text missing", what);
    return false;
  }
  if (!program.create(vertex, fragment)) {
    DZ_LOGE("%s: program build failed", what);
    return false;
  }
  return true;
}

void PassThrough(GXTextureCopier& copier, GLuint src, int width, int height, GLuint dst,
                 const char* stage, const char* reason) {
  DZ_LOGE("%s cannot draw (%s): input passed through", stage, reason);
  // Left enabled, blending would mix src with what dst already holds.
  glDisable(GL_BLEND);
  copier.copy(src, width, height, dst);
}

}  // namespace beautify
}  // namespace dovoradad
