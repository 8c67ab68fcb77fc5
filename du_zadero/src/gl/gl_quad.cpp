/*
 * Holds the shared quad and pass-through shaders, and the small steps built on them.
 * SetupQuadAttributes makes the vertex buffer on demand and wires it to a program, while
 * DrawMaskOverlay draws from the client-memory arrays instead. LoadBuiltinTexture runs a named
 * record through DecodeBuiltinImage and uploads the pixels, logging the stage that failed. The
 * remaining functions translate a pixel format number and shader text.
 */
#include "gl/gl_quad.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>

#include "gl/builtin_image.h"
#include "resources/builtin_record_codec.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {

// Order: top left, bottom left, top right, bottom right, as a strip needs. The three arrays keep
// the same order: vertex 2 is position (1, 1) with coordinate (1, 1), floats 8 to 11 of the
// interleaved one.
const float QuadPositions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
const float QuadTexCoords[8] = {0, 1, 0, 0, 1, 1, 1, 0};
const float QuadVertices[16] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};

const char* const PassThroughVertexShader =
    "precision highp float;\nattribute vec4 aPosition;\nattribute vec2 aTexCoord;\n"
    "varying vec2 vTexCoord;\nvoid main () {\n   gl_Position = aPosition;\n"
    "   vTexCoord = aTexCoord;\n}";
const char* const PassThroughFragmentShader =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "void main() {\n   gl_FragColor = texture2D(uSrcTex, vTexCoord);\n}";

bool CreateQuadBuffer(GXGLBufferObj& buffer) {
  return buffer.create(GL_ARRAY_BUFFER, sizeof(QuadVertices), QuadVertices, GL_STATIC_DRAW, true);
}

void SetupQuadAttributes(GXGLBufferObj& buffer, GXGLShaderProgram& program,
                         const char* position_name, const char* texcoord_name) {
  if (buffer.getId() == 0) CreateQuadBuffer(buffer);
  if (buffer.getId() == 0) {
    DZ_LOGE("PBO needs create first");
  } else {
    buffer.bind();
  }
  const char* names[2] = {position_name, texcoord_name};
  for (int i = 0; i < 2; ++i) {
    const GLint location = names[i] ? program.attributeLocation(names[i]) : -1;
    // A null name or an attribute the program lacks is skipped, and the other is still set.
    if (location < 0) continue;
    // With the buffer bound the last argument is a byte offset: 0 for the position, 8 for the
    // texture coordinate.
    glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 16,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(i * 8)));
    glEnableVertexAttribArray(static_cast<GLuint>(location));
  }
}

BuiltinImageResult DecodeBuiltinImage(const char* name, std::shared_ptr<gx_image_t>& image) {
  uint32_t length = 0;
  const unsigned char* record = name ? GetBuiltinRecord(name, &length) : nullptr;
  if (record == nullptr) return BuiltinImageResult::kNoRecord;
  char* plain = nullptr;
  const int plain_length = DecodeBuiltinRecord(record, record + length, &plain, false);
  if (plain == nullptr || plain_length <= 0) {
    // Covers a block returned with a length of 0 or less; free ignores null.
    std::free(plain);
    return BuiltinImageResult::kNotDecoded;
  }
  // The buffer is given std::free along with the bytes, so the returns below do not free them by
  // hand.
  auto bytes = std::make_shared<ar::GXMemoryBuffer>(plain, static_cast<uint64_t>(plain_length),
                                                &std::free);
  if (!ar::DecodePackageImage(bytes, image) || !image) return BuiltinImageResult::kNotAnImage;
  return BuiltinImageResult::kDecoded;
}

bool LoadBuiltinTexture(const std::string& name, GXGLTexture& texture) {
  ar::GXImagePtr image;
  switch (DecodeBuiltinImage(name.c_str(), image)) {
    case BuiltinImageResult::kNoRecord:
      DZ_LOGE("get script failed: %s", name.c_str());
      return false;
    case BuiltinImageResult::kNotDecoded:
      DZ_LOGE("decrypt to memory failed.");
      return false;
    case BuiltinImageResult::kNotAnImage:
      DZ_LOGE("load data from memory failed: %s", name.c_str());
      return false;
    case BuiltinImageResult::kDecoded:
      break;
  }
  const int width = image->width, height = image->height;
  // Points into the image, so image has to stay alive until the upload is done.
  const void* pixels = image->data;
  texture.createWithFilter(GL_RGBA, GL_NEAREST, width, height, pixels);
  return true;
}

// Mask 0 gets the full colour and mask 1 leaves the target as it was. The blend expects colour
// already multiplied by alpha: (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5). Blending is off
// afterwards, whatever it was before.
void DrawMaskOverlay(GXGLShaderProgram& program, GLuint mask_texture, const float color[4]) {
  if (program.id() == 0) {
    program.create(PassThroughVertexShader,
                   "precision mediump float;\nvarying vec2 vTexCoord;\n"
                   "uniform sampler2D uMaskTex;\nuniform vec4 color;\nvoid main() {\n"
                   "   float mask_val = texture2D(uMaskTex, vTexCoord).r;\n"
                   "   gl_FragColor = color * (1.0 - mask_val);\n}");
  }
  if (program.id() == 0) {
    DZ_LOGE("invalid shader program.");
  } else {
    glUseProgram(program.id());
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.setVertexAttribute("aPosition", 2, QuadPositions);
  program.setVertexAttribute("aTexCoord", 2, QuadTexCoords);
  program.setTexture("uMaskTex", mask_texture, 0);
  program.setUniform4fv("color", color);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program.disableVertexAttributes();
  glDisable(GL_BLEND);
}

GLenum PixelFormatToGLFormat(int format) {
  switch (format) {
    case 0:
      return GL_LUMINANCE;
    case 6:
      return GL_RGBA;
    case 7:
      return GL_RGB;
    default:
      DZ_LOGE("unsupported pixel format to GL format: %d", format);
      return GL_RGBA;
  }
}

namespace {
// The search resumes where the text was cut, so one pass from left to right suffices. The searched
// text must not be empty: it would match forever without removing anything.
void EraseAll(std::string& text, const char* what) {
  const size_t n = std::strlen(what);
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, n);
  }
}
}  // namespace

std::string ConvertShaderToGLSL120(const std::string& text) {
  std::string out = text;
  static const char kVersion[] = "#version ";
  const size_t at = out.size() >= 9 ? out.find(kVersion) : std::string::npos;
  if (at != std::string::npos) {
    // Only the characters that exist are rewritten: a text ending in the
    // directive gets "12" (or "1") appended in place of a write past it.
    const size_t digits = at + sizeof(kVersion) - 1;
    out.resize(std::max(out.size(), digits + 2));
    out[digits] = '1';
    out[digits + 1] = '2';
  } else {
    // The directive has to precede all other code, so it goes in front on its own line.
    out.insert(0, "#version 120\n");
  }
  // The order matters: "precision mediump float;" first becomes "precision float;", which the last
  // call then removes.
  EraseAll(out, "mediump ");
  EraseAll(out, "highp ");
  EraseAll(out, "lowp ");
  EraseAll(out, "precision float;");
  return out;
}

}  // namespace dovoradad
