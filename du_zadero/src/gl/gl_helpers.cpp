/*
 * Fills, copies and filters textures by drawing a full-screen quad into them, and manages a
 * multisampled target. The drawing helpers share one course: attach the destination to their own
 * framebuffer, select the program, point the attributes at the quad, draw a strip of four, switch
 * the arrays off and bind framebuffer 0. Viewport, current program and texture bindings are left
 * changed. The multisampled target is used in the order create, bind, the caller's drawing,
 * resolve.
 */
#include "gl/gl_helpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl/gl_quad.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

// The program and quad buffer are made on first use and kept; one that failed is tried again on
// the next call. Source and destination must be different textures, since sampling a texture while
// drawing into it is undefined in GL.
int GXTextureCopier::copy(GLuint source, int width, int height, GLuint destination) {
  if (m_program.id() == 0) m_program.create(PassThroughVertexShader, PassThroughFragmentShader);
  if (m_quad.getId() == 0) CreateQuadBuffer(m_quad);
  // The viewport covers the whole width x height, so a source of another size is scaled to fit by
  // its own texture filter.
  m_framebuffer.bindTexture(destination, width, height);
  if (m_program.id() == 0 || m_quad.getId() == 0 || m_framebuffer.id() == 0) return -4;
  glUseProgram(m_program.id());
  SetupQuadAttributes(m_quad, m_program, "aPosition", "aTexCoord");
  m_program.setTexture("uSrcTex", source, 0, GL_TEXTURE_2D);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // With the buffer still bound, a later attribute pointer into client memory would be taken as an
  // offset into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_program.disableVertexAttributes();
  return 0;
}

InitTextureUtil::InitTextureUtil() {
  m_program.create("attribute vec4 aPosition;\nvoid main () {\n   gl_Position = aPosition;\n}",
                   "precision mediump float;\nuniform vec4 clearColor;\nvoid main() {\n"
                   "   gl_FragColor = clearColor;\n}");
}

InitTextureUtil::~InitTextureUtil() {
  m_program.release();
  m_framebuffer.release();
}

// Gives all four channels, alpha included, the same level, either by uploading a filled block or
// by drawing. Callers keep level within 0 to 255, where both ways agree: 128 is byte 0x80 in the
// block and 128 / 255 = 0.502 in the shader, which an 8-bit channel stores as 128 again.
bool InitTextureUtil::initialize(GXGLTexture& texture, bool fill_on_cpu, unsigned level) {
  const int width = texture.m_width, height = texture.m_height;
  if (fill_on_cpu) {
    // An empty texture has nothing to fill and counts as done.
    if (width <= 0 || height <= 0) return true;
    // The size is worked out in 64 bits because the product can pass 32: 40000 x 40000 x 4 is
    // 6,400,000,000. The comparison with SIZE_MAX then keeps the narrowing to size_t from cutting
    // it.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    void* pixels = bytes <= SIZE_MAX ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
    if (pixels == nullptr) {
      DZ_LOGE("texture fill of %d x %d pixels: out of memory", width, height);
      return true;
    }
    std::memset(pixels, static_cast<int>(level & 0xFFu), static_cast<size_t>(bytes));
    texture.update(width, height, pixels);
    std::free(pixels);
    return true;
  }
  m_framebuffer.bindTexture(texture.m_textureId, width, height);
  if (m_program.id() == 0) {
    DZ_LOGE("invalid shader program.");
  } else {
    glUseProgram(m_program.id());
  }
  const float value = static_cast<float>(level) / 255.0f;
  const float color[4] = {value, value, value, value};
  m_program.setUniform4fv("clearColor", color);
  // The quad positions are read from client memory, which needs no array buffer bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  m_program.setVertexAttribute("aPosition", 2, QuadPositions);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  m_program.disableVertexAttributes();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Hands the queued draw to the driver without waiting for it to finish.
  glFlush();
  return true;
}

namespace {

// Works out the sample positions once per vertex and leaves the rest to interpolation. Two
// positions share one vec4, the negative step in xy and the positive in zw.
const std::string& MinimumVertexText() {
  static const std::string text =
      "precision highp float;\nattribute vec4 aPosition;\nattribute vec2 aTexCoord;\n"
      "uniform float widthOffset;\nuniform float heightOffset;\nvarying vec2 vTexCoord;\n"
      "varying vec4 vOneStepTexCoord;\nvarying vec4 vTwoStepTexCoord;\n"
      "varying vec4 vThreeStepTexCoord;\nvoid main() {\n   gl_Position = aPosition;\n"
      "   vec2 step = vec2(widthOffset, heightOffset);\n   vTexCoord = aTexCoord;\n"
      "   vOneStepTexCoord = vec4(aTexCoord - step, aTexCoord + step);\n"
      "   vTwoStepTexCoord = vec4(aTexCoord - 2.0 * step, aTexCoord + 2.0 * step);\n}";
  return text;
}

// Takes the smallest red value of five samples along the step direction, so dark areas grow. With
// the steps of run they lie 0, 1.5 and 3 texels to either side; at 1.5 a sample falls midway
// between two texels, which linear filtering averages.
const std::string& MinimumFragmentText() {
  static const std::string text =
      "precision highp float;\nuniform sampler2D uSrcTex;\nvarying vec2 vTexCoord;\n"
      "varying vec4 vOneStepTexCoord;\nvarying vec4 vTwoStepTexCoord;\nvoid main() {\n"
      "   float m = texture2D(uSrcTex, vTexCoord).r;\n"
      "   m = min(m, texture2D(uSrcTex, vOneStepTexCoord.xy).r);\n"
      "   m = min(m, texture2D(uSrcTex, vOneStepTexCoord.zw).r);\n"
      "   m = min(m, texture2D(uSrcTex, vTwoStepTexCoord.xy).r);\n"
      "   m = min(m, texture2D(uSrcTex, vTwoStepTexCoord.zw).r);\n"
      "   gl_FragColor = vec4(m, m, m, 1.0);\n}";
  return text;
}

}  // namespace

int GXMeanFilter::apply(GLuint source, int width, int height, GLuint destination) {
  if (source == 0 || width == 0 || height == 0 || destination == 0) return -1;
  if (m_program.id() == 0) {
    char* vertex = nullptr;
    char* fragment = nullptr;
    GetBuiltinScript("meanFilterV", &vertex);
    GetBuiltinScript("meanFilterF", &fragment);
    // Without both texts the program stays 0 and the next call looks them up again. The texts are
    // heap copies freed here either way; free accepts null.
    if (vertex != nullptr && fragment != nullptr) m_program.create(vertex, fragment);
    std::free(vertex);
    std::free(fragment);
  }
  return run(source, width, height, destination, "inputImageTexture");
}

int GXMeanFilter::applyMinimum(GLuint source, int width, int height, GLuint destination) {
  if (source == 0 || width == 0 || height == 0 || destination == 0) return -1;
  if (m_program.id() == 0) m_program.create(MinimumVertexText(), MinimumFragmentText());
  return run(source, width, height, destination, "uSrcTex");
}

// Runs one shader twice, along x from the source into the intermediate texture, then along y from
// there into the destination. For the minimum this takes 2 x 5 samples per pixel in place of 25.
// As the source is not read in the second pass, source and destination may be the same texture.
int GXMeanFilter::run(GLuint source, int width, int height, GLuint destination,
                      const char* sampler) {
  // The intermediate is kept between calls and given new storage when the size changes.
  if (m_intermediate.m_textureId == 0) {
    m_intermediate.createWithFilters(GL_RGBA, GL_LINEAR, GL_LINEAR, width, height, nullptr);
  } else if (m_intermediate.m_width != width || m_intermediate.m_height != height) {
    m_intermediate.update(width, height, nullptr);
  }
  if (m_program.id() == 0) {
    DZ_LOGE("invalid shader program.");
  } else {
    glUseProgram(m_program.id());
  }
  const GLuint targets[2] = {m_intermediate.m_textureId, destination};
  const GLuint inputs[2] = {source, m_intermediate.m_textureId};
  // Step of each pass in texture coordinates, with the other axis at 0. For 200 x 100 pixels the
  // steps are (0.0075, 0) and (0, 0.015).
  const float offsets[2][2] = {{1.5f / static_cast<float>(width), 0.0f},
                               {0.0f, 1.5f / static_cast<float>(height)}};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (int pass = 0; pass < 2; ++pass) {
    m_framebuffer.bindTexture(targets[pass], width, height);
    m_program.setVertexAttribute("aPosition", 2, QuadPositions);
    m_program.setVertexAttribute("aTexCoord", 2, QuadTexCoords);
    m_program.setTexture(sampler, inputs[pass], 0, GL_TEXTURE_2D);
    m_program.setUniform1f("widthOffset", offsets[pass][0]);
    m_program.setUniform1f("heightOffset", offsets[pass][1]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  m_program.disableVertexAttributes();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 0;
}

// Builds two framebuffers: a multisampled one to draw into and a single-sampled one around the
// texture to receive the result. Releasing first lets the same object be created again at another
// size.
bool GXGLMultisampleFrameBuffer::create(GLuint texture, int width, int height, int samples) {
  release();
  if (!IsGLES3Available()) {
    DZ_LOGE("multisample frame buffer needs OpenGL ES 3");
    return false;
  }
  m_texture = texture;
  m_width = width;
  m_height = height;
  // Marks the texture as the caller's, which release then leaves alone.
  m_external = 1;
  if (texture == 0) {
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter needs mipmaps; with one level the texture would be incomplete
    // when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_external = 0;
  }
  glGenFramebuffers(1, &m_resolveFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
  glGenRenderbuffers(1, &m_resolveDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, m_resolveDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_resolveDepth);

  glGenFramebuffers(1, &m_msFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_msFramebuffer);
  glGenRenderbuffers(1, &m_msColor);
  glBindRenderbuffer(GL_RENDERBUFFER, m_msColor);
  // Colour and depth take the same sample count, as a complete framebuffer requires. The resolving
  // blit also needs matching colour formats, so a caller's texture should be RGBA8.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msColor);
  glGenRenderbuffers(1, &m_msDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, m_msDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_msDepth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) DZ_LOGE("frame buffer incomplete: %d", status);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

// Leaves the multisampled framebuffer bound for drawing. The viewport is up to the caller.
void GXGLMultisampleFrameBuffer::bind() {
  glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, m_msFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msColor);
}

// Until this runs the texture does not hold what was drawn. The blit merges the samples of each
// pixel; ES 3 demands identical rectangles for a multisampled source. Depth is not carried over.
void GXGLMultisampleFrameBuffer::resolve() {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_msFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFramebuffer);
  glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GXGLMultisampleFrameBuffer::release() {
  if (m_resolveFramebuffer != 0 && glIsFramebuffer(m_resolveFramebuffer))
    glDeleteFramebuffers(1, &m_resolveFramebuffer);
  if (m_resolveDepth != 0 && glIsRenderbuffer(m_resolveDepth))
    glDeleteRenderbuffers(1, &m_resolveDepth);
  if (m_texture != 0 && !m_external && glIsTexture(m_texture)) glDeleteTextures(1, &m_texture);
  if (m_msFramebuffer != 0 && glIsFramebuffer(m_msFramebuffer))
    glDeleteFramebuffers(1, &m_msFramebuffer);
  if (m_msColor != 0 && glIsRenderbuffer(m_msColor)) glDeleteRenderbuffers(1, &m_msColor);
  if (m_msDepth != 0 && glIsRenderbuffer(m_msDepth)) glDeleteRenderbuffers(1, &m_msDepth);
  m_resolveFramebuffer = m_texture = m_resolveDepth = 0;
  m_msFramebuffer = m_msColor = m_msDepth = 0;
  m_width = m_height = 0;
  m_external = 0;
}

}  // namespace dovoradad
