/*
 * Draws a full quad with one of five shader programs, each built the first time it is needed. The
 * copy goes to the current framebuffer or to a given texture; the light-spot pass and the three
 * image tests attach their target to the shared framebuffer, draw, optionally read the result back
 * and unbind. The read-back has to come before the unbind, because it reads whatever framebuffer
 * is bound. All of it needs a current GL context, the destructor included.
 */
#include "gl/texture_draw_helper.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gl/gl_quad.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// Brightness as a weighted sum; the weights add up to 1, so white gives 1.0. The macro is pasted
// into the shader strings by literal concatenation.
#define DZ_LIGHT "float light(vec4 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }\n"

// The loop runs to a constant bound (GLSL ES 1.00 needs one) and skips the
// steps outside the requested reach.
const char kLightSpotFragment[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "uniform vec2 uOffset;\nuniform float uThreshold;\nuniform int uKernalSize;\n"
    "uniform int uCoreSize;\nuniform float uDebugMode;\n" DZ_LIGHT
    "void main() {\n"
    "   float total = 0.0;\n   float count = 0.0;\n   float coreTotal = 0.0;\n"
    "   vec3 coreColor = vec3(0.0);\n   float coreCount = 0.0;\n"
    "   for (int i = -32; i <= 32; ++i) {\n"
    "      if (i < -uKernalSize || i > uKernalSize) continue;\n"
    "      vec4 x = texture2D(uSrcTex, vTexCoord + uOffset * vec2(float(i), 0.0));\n"
    "      vec4 y = texture2D(uSrcTex, vTexCoord + uOffset * vec2(0.0, float(i)));\n"
    "      float l = light(x) + light(y);\n"
    "      total += l;\n      count += 2.0;\n"
    "      if (-uCoreSize < i && i < uCoreSize) {\n"
    "         coreTotal += l;\n         coreColor += x.rgb + y.rgb;\n         coreCount += 2.0;\n"
    "      }\n   }\n"
    "   float diff = coreTotal / coreCount - total / count;\n"
    "   float result = diff >= uThreshold ? 1.0 : 0.0;\n"
    "   gl_FragColor = vec4(mix(coreColor / coreCount, vec3(result), uDebugMode), diff);\n}";

// step() gives 1 from the threshold upwards and 0 below it, and the result goes to all four
// channels, alpha included.
const char kGrayThresholdFragment[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "uniform float uThreshold;\n" DZ_LIGHT
    "void main() {\n   gl_FragColor = vec4(step(uThreshold, light(texture2D(uSrcTex, "
    "vTexCoord))));\n}";

// Uses uSrcTex, vTexCoord, uOffset and light(), so it has to follow their declarations in the
// shader. The first index of a GLSL matrix is the column: i, the step along x, picks the column of
// k, and j, the step along y, the row.
#define DZ_SOBEL_SUM                                                                       \
  "float sobel(mat3 k) {\n   float s = 0.0;\n"                                             \
  "   for (int i = -1; i <= 1; ++i) {\n      for (int j = -1; j <= 1; ++j) {\n"           \
  "         s += light(texture2D(uSrcTex, vTexCoord + uOffset * vec2(float(i), float(j)))) " \
  "* k[i + 1][j + 1];\n      }\n   }\n   return s;\n}\n"

// The sum keeps its sign, so a pixel passes only where brightness rises along the kernel's
// direction, not where it falls. The pixel itself must also reach uThreshold, which leaves out
// edges on dark ground.
const char kSobelFragment[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "uniform vec2 uOffset;\nuniform float uThreshold;\nuniform float uSobelThreshold;\n"
    "uniform mat3 uKernal;\n" DZ_LIGHT DZ_SOBEL_SUM
    "void main() {\n   float s = sobel(uKernal);\n"
    "   gl_FragColor = vec4(step(uSobelThreshold, s / 4.0) * "
    "step(uThreshold, light(texture2D(uSrcTex, vTexCoord))));\n}";

// Combines both kernels into a gradient length, so rising and falling edges of any direction
// count. As the two sums are squared and added, swapping the kernels would not change the result.
const char kFullSobelFragment[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "uniform vec2 uOffset;\nuniform float uThreshold;\nuniform float uSobelThreshold;\n"
    "uniform mat3 uKernalX;\nuniform mat3 uKernalY;\n" DZ_LIGHT DZ_SOBEL_SUM
    "void main() {\n   float sx = sobel(uKernalX);\n   float sy = sobel(uKernalY);\n"
    "   float s = sqrt(sx * sx + sy * sy);\n"
    "   gl_FragColor = vec4(step(uSobelThreshold, s / 4.0) * "
    "step(uThreshold, light(texture2D(uSrcTex, vTexCoord))));\n}";

// Stored column by column: kKernelA's weights change sign with j, so it reacts to brightness
// changing along texture y, and kKernelB's with i, along x.
const float kKernelA[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const float kKernelB[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
constexpr float kGrayLevelThreshold = 0.627451f;  // 160 / 255
// Compared with s / 4, because the weights on each side of a kernel add up to 4. A straight step
// from grey level 170 to 180 along the kernel's direction gives s = 4 * 10 / 255, so s / 4 is just
// at this limit.
constexpr float kSobelSumThreshold = 0.0392157f;  // 10 / 255

}  // namespace

GXTextureDrawHelper::~GXTextureDrawHelper() {
  m_copyProgram.release();
  m_lightSpotProgram.release();
  m_sobelProgram.release();
  m_grayThresholdProgram.release();
  m_fullSobelProgram.release();
  m_work[0].release();
  m_work[1].release();
  m_framebuffer.release();
}

// A kind outside the enum gets the copy program, matching prepareProgram, which builds the
// pass-through shader for it.
GXGLShaderProgram& GXTextureDrawHelper::program(int kind) {
  switch (kind) {
    case kSobel: return m_sobelProgram;
    case kFullSobel: return m_fullSobelProgram;
    case kGrayThreshold: return m_grayThresholdProgram;
    case kLightSpot: return m_lightSpotProgram;
    default: return m_copyProgram;
  }
}

void GXTextureDrawHelper::prepareProgram(int kind) {
  GXGLShaderProgram& target = program(kind);
  // A stored id is not enough: the program may have been deleted or its context replaced, and then
  // it is built again.
  if (target.id() != 0 && glIsProgram(target.id())) return;
  const char* fragment = PassThroughFragmentShader;
  const char* failure = nullptr;
  switch (kind) {
    case kSobel: fragment = kSobelFragment; failure = "sobel program create failed."; break;
    case kFullSobel:
      fragment = kFullSobelFragment;
      failure = "full sobel program create failed.";
      break;
    case kGrayThreshold:
      fragment = kGrayThresholdFragment;
      failure = "gray threshold program create failed.";
      break;
    case kLightSpot: fragment = kLightSpotFragment; break;
    default: break;
  }
  if (!target.create(PassThroughVertexShader, fragment) && failure != nullptr) {
    DZ_LOGE("%s", failure);
  }
}

void GXTextureDrawHelper::bindQuad(GXGLShaderProgram& target) {
  // With a buffer bound, GL would take the vertex pointers as offsets into it instead of as client
  // memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  target.setVertexAttribute("aPosition", 2, QuadPositions);
  target.setVertexAttribute("aTexCoord", 2, QuadTexCoords);
}

// Draws into the framebuffer and viewport that are current; copyTexture binds its destination
// first for that reason.
void GXTextureDrawHelper::drawTexture(GLuint texture) {
  prepareProgram(kCopy);
  glUseProgram(m_copyProgram.id());
  bindQuad(m_copyProgram);
  m_copyProgram.setTexture("uSrcTex", texture, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GXTextureDrawHelper::copyTexture(GLuint source, int width, int height,
                                      GLuint destination) {
  m_framebuffer.bindTexture(destination, width, height);
  drawTexture(source);
  m_framebuffer.unbind(-1);
}

void GXTextureDrawHelper::readBack(int width, int height,
                                   const std::shared_ptr<gx_image_t>& output) {
  if (!output) return;
  // The buffer is freed with std::free, so a caller's own data must come from malloc. One whose
  // width and height already match is written into as it stands and must hold width * height * 4
  // bytes.
  if ((output->width != width || output->height != height) && output->data != nullptr) {
    std::free(output->data);
    output->data = nullptr;
  }
  if (output->data == nullptr) {
    // The product needs 64 bits: 32768 x 32768 x 4 is 4294967296, which would wrap to 0 in 32
    // bits. A size that is not positive gives 0 bytes and ends in the failure branch, with data
    // left null.
    const uint64_t bytes = width > 0 && height > 0
                               ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u
                               : 0u;
    void* pixels = bytes > 0 && bytes <= SIZE_MAX ? std::malloc(static_cast<size_t>(bytes))
                                                  : nullptr;
    if (pixels == nullptr) {
      DZ_LOGE("some how still read pixel error.");
      return;
    }
    output->data = static_cast<unsigned char*>(pixels);
    output->width = width;
    output->height = height;
    output->pixel_format = GX_PIX_FMT_RGBA8888;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // RGBA rows are multiples of 4 bytes, so this alignment adds no padding. At 8, a row of 3 pixels
  // would grow from 12 to 16 bytes and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  {
    GXGLClientMemoryGuard client(GL_PIXEL_PACK_BUFFER);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, output->data);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

// Compares the mean brightness of a short cross around each pixel with that of a longer one. With
// core_size 2 and extra_reach 3 the long cross runs from -5 to 5 (22 samples) and the core from -1
// to 1 (6 samples); the centre counts once per arm. Alpha receives the difference, and rgb the
// mean core colour at debug_mode 0 or the threshold result at 1.
void GXTextureDrawHelper::detectLightSpots(GLuint source, int width, int height, GLuint target,
                                           int core_size, int extra_reach,
                                           const std::shared_ptr<gx_image_t>& output,
                                           float debug_mode, float threshold) {
  m_framebuffer.bindTexture(target, width, height);
  prepareProgram(kLightSpot);
  GXGLShaderProgram& spot = m_lightSpotProgram;
  glUseProgram(spot.id());
  bindQuad(spot);
  const int core = std::max(core_size, 1);
  // Summed in 64 bits so that two large arguments cannot overflow before the cut below. A negative
  // extra_reach counts as 0, which keeps the core inside the long cross.
  const int64_t reach = static_cast<int64_t>(core) + std::max(extra_reach, 0);
  spot.setUniform1f("uDebugMode", debug_mode);
  spot.setTexture("uSrcTex", source, 0);
  // One texel in texture coordinates: 1 / 200 = 0.005 for a width of 200.
  spot.setUniform2f("uOffset", 1.0f / static_cast<float>(width),
                    1.0f / static_cast<float>(height));
  spot.setUniform1i("uKernalSize", static_cast<int>(std::min<int64_t>(reach, kMaxLightSpotReach)));
  spot.setUniform1i("uCoreSize", std::min(core, kMaxLightSpotReach));
  // At debug_mode 0 the shader's mix gives the threshold result no weight, so the value is needed
  // for the debug picture only.
  if (debug_mode > 0.5f) spot.setUniform1f("uThreshold", threshold);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  readBack(width, height, output);
  m_framebuffer.unbind(-1);
  // Attributes left enabled would make later draws with other programs still fetch from the quad's
  // arrays.
  spot.disableVertexAttributes();
}

void GXTextureDrawHelper::sizeWorkTextures(int width, int height) {
  for (GXGLTexture& work : m_work) {
    if (work.m_width != width || work.m_height != height) work.release();
    if (work.m_textureId == 0 || !glIsTexture(work.m_textureId)) {
      work.createWithFilter(GL_RGBA, GL_NEAREST, width, height, nullptr);
    }
  }
}

// Shared body of the three tests. The kind must be one of theirs, as everything except
// kGrayThreshold is given the Sobel uniforms.
void GXTextureDrawHelper::imageTest(int kind, GLuint source, int width, int height,
                                    GLuint target, int direction,
                                    const std::shared_ptr<gx_image_t>& output) {
  sizeWorkTextures(width, height);
  m_framebuffer.bindTexture(target, width, height);
  prepareProgram(kind);
  GXGLShaderProgram& test = program(kind);
  glUseProgram(test.id());
  bindQuad(test);
  test.setTexture("uSrcTex", source, 0);
  if (kind == kGrayThreshold) {
    test.setUniform1f("uThreshold", kGrayLevelThreshold);
  } else {
    test.setUniform2f("uOffset", 1.0f / static_cast<float>(width),
                      1.0f / static_cast<float>(height));
    test.setUniform1f("uThreshold", kGrayLevelThreshold);
    if (kind == kSobel) {
      // Direction 1 looks for change along texture x; every other value looks along y.
      test.setUniformMatrix3fv("uKernal", 1, direction == 1 ? kKernelB : kKernelA);
    } else {
      test.setUniformMatrix3fv("uKernalX", 1, kKernelA);
      test.setUniformMatrix3fv("uKernalY", 1, kKernelB);
    }
    test.setUniform1f("uSobelThreshold", kSobelSumThreshold);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  readBack(width, height, output);
  m_framebuffer.unbind(-1);
  test.disableVertexAttributes();
}

void GXTextureDrawHelper::thresholdGray(GLuint source, int width, int height, GLuint target,
                                        const std::shared_ptr<gx_image_t>& output) {
  // The 0 is a direction, which is read for kSobel alone.
  imageTest(kGrayThreshold, source, width, height, target, 0, output);
}

void GXTextureDrawHelper::detectEdges(GLuint source, int width, int height, GLuint target,
                                      int direction, const std::shared_ptr<gx_image_t>& output) {
  imageTest(kSobel, source, width, height, target, direction, output);
}

void GXTextureDrawHelper::detectEdgesFull(GLuint source, int width, int height, GLuint target,
                                          const std::shared_ptr<gx_image_t>& output) {
  imageTest(kFullSobel, source, width, height, target, 0, output);
}

}  // namespace dovoradad
