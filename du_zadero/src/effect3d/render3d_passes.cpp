/*
 * Each drawing method gets its program from EnsurePassProgram, attaches the destination texture to
 * a framebuffer, draws one quad through drawQuad and then unbinds texture and framebuffer. A
 * program that could not be built makes the method return false, or 0 for the head mask, before
 * the destination is bound. The framebuffer member is shared by the passes that draw into a
 * caller's texture, while the head mask is drawn into a texture the object owns. HeadMaskLine
 * needs no GL and yields a height in the 0-1 texture range that renderHeadMask compares against.
 * The GL calls need a current context.
 */
#include "effect3d/render3d_passes.h"

#include <cmath>

#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Positions are taken as clip coordinates with no matrix, so a turned quad has to be computed on
// the CPU, as rotateCopy does. The rotate, place and blend programs share this shader, and their
// fragment shaders depend on the varying name vTexCoord.
const char kPassVertex[] =
    "precision highp float;\n"
    "attribute vec2 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 vTexCoord;\n"
    "void main() {\n  gl_Position = vec4(aPosition, 0.0, 1.0);\n  vTexCoord = aTexCoord;\n}\n";

const char kRotateFragment[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "void main() {\n  gl_FragColor = texture2D(uSrcTex, vTexCoord);\n}\n";

// The #include line is not plain GLSL: placedMask has to be expanded into the source before the GL
// compiler sees it. The mask value is written to red, green and blue alike, so a reader of any one
// of them gets the same result.
const char kPlaceMaskFragment[] =
    "precision highp float;\n#include <placedMask>\nvarying vec2 vTexCoord;\n"
    "uniform sampler2D uMaskTex;\nuniform mat3 uPlace;\n"
    "void main() {\n  float m = placedMask(uMaskTex, (uPlace * vec3(vTexCoord, 1.0)).xy);\n"
    "  gl_FragColor = vec4(m, m, m, 1.0);\n}\n";

// A mask value of 0 keeps the source and 1 shows the blend texture; 0.25 gives three quarters
// source and one quarter blend. Alpha is forced to 1, so transparency of either input is lost.
const char kMaskBlendFragment[] =
    "precision highp float;\nvarying vec2 vTexCoord;\n"
    "uniform sampler2D uSrcTex;\nuniform sampler2D uBlendTex;\nuniform sampler2D uMaskTex;\n"
    "void main() {\n  float m = texture2D(uMaskTex, vTexCoord).r;\n"
    "  gl_FragColor = vec4(mix(texture2D(uSrcTex, vTexCoord).rgb,\n"
    "                          texture2D(uBlendTex, vTexCoord).rgb, m), 1.0);\n}\n";

const char kHeadMaskVertex[] =
    "attribute vec2 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 coord;\n"
    "void main() {\n  gl_Position = vec4(aPosition, 0.0, 1.0);\n  coord = aTexCoord;\n}\n";

const char kHeadMaskFragment[] =
    "precision mediump float;\nvarying vec2 coord;\nuniform sampler2D maskTexture;\n"
    "uniform float headHeight;\n"
    "void main() {\n  if (coord.y < headHeight) gl_FragColor = vec4(1.0);\n"
    "  else gl_FragColor = texture2D(maskTexture, coord);\n}\n";

// Varyings link by name, so `coordinate` must match the name the FXAA fragment script declares.
const char kFxaaVertex[] =
    "attribute vec2 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 coordinate;\n"
    "void main() {\n  gl_Position = vec4(aPosition, 0.0, 1.0);\n  coordinate = aTexCoord;\n}\n";

// The quad of the blend, head-mask and anti-aliasing passes.
const float kStripPositions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
// Each coordinate is (position + 1) / 2 of the corner with the same index, e.g. (-1, 1) gives (0,
// 1), so the picture is copied without a flip. Change both arrays together.
const float kStripCoords[8] = {0, 1, 0, 0, 1, 1, 1, 0};

// Builds the program once; a failure is remembered so it is not retried
// (and logged) every frame.
GXGLShaderProgram* EnsurePassProgram(std::unique_ptr<GXGLShaderProgram>& program, bool& failed,
                                     const std::string& vertex, const std::string& fragment) {
  if (program) return program.get();
  if (failed) return nullptr;
  auto made = std::make_unique<GXGLShaderProgram>();
  // An empty fragment source counts as a failed build without create being tried. The flag is not
  // cleared again, so the pass stays off for the life of the object.
  if (fragment.empty() || !made->create(vertex, fragment)) {
    failed = true;
    DZ_LOGE("3d renderer: pass program not built");
    return nullptr;
  }
  program = std::move(made);
  return program.get();
}

}  // namespace

bool HeadMaskLine(const du_zadero_human_action_t* result, int32_t rotation, int32_t size,
                  int32_t key, float& line) {
  // size is the divisor below, hence the check for 0. On false, line keeps the caller's value.
  if (!result || !result->p_face || result->face_count <= 0 || size == 0) return false;
  const du_zadero_106_t* face = &result->p_face[0].face106;
  for (int i = 0; i < result->face_count; ++i)
    if (result->p_face[i].face106.ID == key) {
      face = &result->p_face[i].face106;
      break;
    }
  const gx_pointf_t a = face->points_array[84], b = face->points_array[90];
  const float meanX = (a.x + b.x) * 0.5f, meanY = (a.y + b.y) * 0.5f;
  const float s = static_cast<float>(size);
  // Rotations 1 and 3 measure along x and the others along y, so size must be the frame's extent
  // along that axis. With size 1280 and meanY 320, rotation 0 gives 0.25 and rotation 2 gives
  // 0.75. Points outside the frame give values outside 0-1.
  switch (rotation) {
    case 1: line = meanX / s; break;
    case 2: line = 1.0f - meanY / s; break;
    case 3: line = 1.0f - meanX / s; break;
    default: line = meanY / s; break;
  }
  return true;
}

bool Render3DPasses::drawQuad(GXGLShaderProgram& program, const float positions[8],
                              const float coords[8], const char* positionName,
                              const char* coordName) {
  // The vertex arrays live in client memory. With a buffer still bound, GL would read their
  // addresses as offsets into that buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.setVertexAttribute(positionName, 2, positions);
  program.setVertexAttribute(coordName, 2, coords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The attributes point into the caller's arrays, and rotateCopy's is a local one, so they must
  // not stay enabled for a later draw.
  program.disableVertexAttributes();
  return true;
}

bool Render3DPasses::rotateCopy(uint32_t source, int32_t width, int32_t height,
                                int32_t quarterTurns, uint32_t destination) {
  GXGLShaderProgram* program =
      EnsurePassProgram(rotateProgram_, rotateFailed_, kPassVertex, kRotateFragment);
  if (!program || width < 1 || height < 1) return false;
  static const float kCorners[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
  static const float kCoords[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  // Quarter turns are exact: cos and sin of multiples of 90 degrees.
  const int turns = ((-quarterTurns % 4) + 4) % 4;
  // One clockwise turn gives turns = 3 (cos 0, sin -1), which moves the corner (-1, -1) to (-1,
  // 1). The double modulo keeps the index in 0-3 for negative counts and for counts beyond 4: 5
  // gives 3 as well.
  const int cosT[4] = {1, 0, -1, 0}, sinT[4] = {0, 1, 0, -1};
  float positions[8];
  for (int i = 0; i < 4; ++i) {
    const float x = kCorners[2 * i], y = kCorners[2 * i + 1];
    positions[2 * i] = x * cosT[turns] - y * sinT[turns];
    positions[2 * i + 1] = x * sinT[turns] + y * cosT[turns];
  }
  // The turned quad still fills the whole viewport, so for an odd number of turns width and height
  // must be those of the turned picture, or it comes out stretched.
  if (!framebuffer_.bindTexture(destination, width, height)) return false;
  // This strip runs clockwise, unlike kStripPositions, so with GL's default front face culling
  // would drop it. Culling stays off after the call.
  glDisable(GL_CULL_FACE);
  program->use();
  program->setTexture("uSrcTex", source, 0);
  drawQuad(*program, positions, kCoords, "aPosition", "aTexCoord");
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(0);
  return true;
}

bool Render3DPasses::placeMask(uint32_t mask, const float place[9], int32_t width,
                               int32_t height, uint32_t destination) {
  GXGLShaderProgram* program =
      EnsurePassProgram(placeProgram_, placeFailed_, kPassVertex, kPlaceMaskFragment);
  if (!program || width < 1 || height < 1) return false;
  if (!framebuffer_.bindTexture(destination, width, height)) return false;
  program->use();
  program->setTexture("uMaskTex", mask, 0);
  // The shader uses the product's xy without dividing by z, so place has to be an affine map. A
  // scale of 2 with an offset of -0.5 puts the mask on the target's middle half: 0.25 goes to 0
  // and 0.75 to 1.
  program->setUniformMatrix3fv("uPlace", place);
  drawQuad(*program, kStripPositions, kStripCoords, "aPosition", "aTexCoord");
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(0);
  return true;
}

// destination must differ from the three input textures, because sampling a texture while drawing
// into it is undefined in GL.
bool Render3DPasses::blendWithMask(uint32_t destination, uint32_t source, uint32_t blend,
                                   uint32_t mask, int32_t width, int32_t height) {
  GXGLShaderProgram* program =
      EnsurePassProgram(blendProgram_, blendFailed_, kPassVertex, kMaskBlendFragment);
  if (!program || width < 1 || height < 1) return false;
  if (!framebuffer_.bindTexture(destination, width, height)) return false;
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  program->use();
  program->setTexture("uSrcTex", source, 0);
  program->setTexture("uBlendTex", blend, 1);
  program->setTexture("uMaskTex", mask, 2);
  drawQuad(*program, kStripPositions, kStripCoords, "aPosition", "aTexCoord");
  // Counting down leaves unit 0 active, which the other passes rely on when they unbind their
  // texture after drawing.
  for (int unit = 2; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  framebuffer_.unbind(0);
  return true;
}

uint32_t Render3DPasses::renderHeadMask(uint32_t figureMask, float headLine) {
  // Refuses 0 as well as names that were deleted or not yet bound to a target.
  if (!glIsTexture(figureMask)) {
    DZ_LOGE("background mask not updated.");
    return 0;
  }
  // The texture is created on the first call and redrawn on later ones, so the returned id stays
  // the same and its content holds until the next call.
  if (headMask_.m_textureId == 0 &&
      !headMask_.createWithFilter(GL_RGBA, GL_LINEAR, kHeadMaskSize, kHeadMaskSize, nullptr))
    return 0;
  GXGLShaderProgram* program =
      EnsurePassProgram(headProgram_, headFailed_, kHeadMaskVertex, kHeadMaskFragment);
  if (!program) return 0;
  GXGLFrameBuffer target;
  if (!target.bindTexture(headMask_.m_textureId, kHeadMaskSize, kHeadMaskSize)) return 0;
  program->use();
  program->setUniform1f("headHeight", headLine);
  program->setTexture("maskTexture", figureMask, 0);
  drawQuad(*program, kStripPositions, kStripCoords, "aPosition", "aTexCoord");
  glBindTexture(GL_TEXTURE_2D, 0);
  target.unbind(0);
  return headMask_.m_textureId;
}

bool Render3DPasses::applyFxaa(uint32_t destination, uint32_t source, int32_t width,
                               int32_t height) {
  GXGLShaderProgram* program = EnsurePassProgram(fxaaProgram_, fxaaFailed_, kFxaaVertex,
                                                 GetBuiltinScriptString("FXAA"));
  if (!program || width < 1 || height < 1) return false;
  if (!framebuffer_.bindTexture(destination, width, height)) return false;
  program->use();
  program->setTexture("inputImageTexture", source, 0);
  program->setUniform1f("width", static_cast<float>(width));
  program->setUniform1f("height", static_cast<float>(height));
  drawQuad(*program, kStripPositions, kStripCoords, "aPosition", "aTexCoord");
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(0);
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
