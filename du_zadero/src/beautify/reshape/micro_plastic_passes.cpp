// The draw passes of the face reshape: copy, mesh warp, the half-size blur
// of the faces and the several-beautify pass with its per-face uniforms.
#include <algorithm>
#include <cmath>
#include <string>

#include "beautify/filters/face_mesh.h"
#include "beautify/filters/filter_support.h"
#include "beautify/reshape/micro_plastic_renderer.h"
#include "gl/lanczos_sampling.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

namespace {

// Serves both the full-frame copy and the half-size face copy, which differ only in the geometry
// bound to it.
const char* const kMicroCopyVertex =
    "attribute highp vec4 aPosition;\n"
    "attribute highp vec2 aTexCoord;\n"
    "varying highp vec2 vTexCoord;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vTexCoord = aTexCoord;\n"
    "}\n";
// The coordinate is highp although the shader defaults to mediump, whose minimum precision is too
// coarse to address single texels in a large frame.
const char* const kMicroCopyFragment =
    "precision mediump float;\n"
    "varying highp vec2 vTexCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(uSrcTex, vTexCoord);\n"
    "}\n";
// The position says where a vertex lands and the coordinate where its pixels come from. Moving
// only the positions therefore drags the picture along with the mesh.
const char* const kMicroWarpVertex =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "varying vec2 vFaceCoord;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vFaceCoord = aTexCoord;\n"
    "}\n";
// Behind the Lanczos sampling text: the moved face keeps its fine texture,
// and where the mesh reaches the frame's edge the border keeps its pixels.
const char* const kMicroWarpFragment =
    "varying vec2 vFaceCoord;\n"
    "uniform sampler2D inputImageTexture;\n"
    "void main() {\n"
    "  gl_FragColor = sampleWarpedFrame(inputImageTexture, vFaceCoord);\n"
    "}\n";

// Covers bits 12 to 15, the four slots whose strengths fill strength[0] to strength[3].
constexpr uint64_t kRetouchBits = uint64_t{0xf} << 12;

// Builds a uniform's name; the field brings its own dot, so ("leftFace", 2, ".origin") gives
// "leftFace[2].origin".
std::string Member(const char* array, int i, const char* field) {
  return std::string(array) + "[" + std::to_string(i) + "]" + field;
}

gx_pointf_t Normalised(gx_pointf_t p, float w, float h) { return {p.x / w, p.y / h}; }
gx_pointf_t MidNormalised(gx_pointf_t a, gx_pointf_t b, float w, float h) {
  return {(a.x + b.x) / 2 / w, (a.y + b.y) / 2 / h};
}
// Each axis is divided by its own side before the distance is taken, so direction matters in a
// frame that is not square. At 1000 x 500, a gap of 300 pixels is 0.3 across but 0.6 down.
float NormalisedGap(gx_pointf_t a, gx_pointf_t b, float w, float h) {
  const float dx = a.x / w - b.x / w, dy = a.y / h - b.y / h;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// An attribute remembers the buffer bound when its pointer is set, so each bind has to come just
// before its attribute. The null pointers mean offset 0 in that buffer, and unbinding afterwards
// does not undo the link.
void MicroPlasticRenderer::bindMesh(GXGLShaderProgram& program, GLuint positions,
                                    const char* position, const char* texCoord) {
  glBindBuffer(GL_ARRAY_BUFFER, positions);
  program.setVertexAttribute(position, 2, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
  program.setVertexAttribute(texCoord, 2, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Draws with whatever bindMesh attached. The count comes from the planner, so indexBuffer_ has to
// hold the same group's indices, and 16-bit indices limit a mesh to 65536 vertices.
void MicroPlasticRenderer::drawMesh() {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(planner_.groupIndices.size()), GL_UNSIGNED_SHORT,
                 nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Covers the whole frame, unlike the mesh passes. If the program cannot be built, the destination
// is left as it was.
void MicroPlasticRenderer::copyPass(GLuint from, GLuint to) {
  if (!EnsureProgram(copyProgram_, kMicroCopyVertex, kMicroCopyFragment, "microplastic copy")) return;
  framebuffer_.bindTexture(to, frameWidth_, frameHeight_);
  copyProgram_.use();
  copyProgram_.setTexture("uSrcTex", from, 0);
  DrawClientQuad(copyProgram_, "aPosition", "aTexCoord");
  framebuffer_.unbind(0);
}

// Only the mesh's triangles are drawn and nothing is cleared here, so the rest of the destination
// must already hold the picture. The two textures must differ, since GL leaves sampling the
// texture being drawn into undefined.
void MicroPlasticRenderer::warpPass(GLuint from, GLuint to) {
  // The sampling text comes first because GLSL needs a function declared before it is called.
  if (!EnsureProgram(warpProgram_, kMicroWarpVertex,
                     std::string(kLanczos3SamplingGlsl) + kMicroWarpFragment, "microplastic warp"))
    return;
  framebuffer_.bindTexture(to, frameWidth_, frameHeight_);
  warpProgram_.use();
  warpProgram_.setUniform2f("uTexelCount", static_cast<float>(frameWidth_),
                            static_cast<float>(frameHeight_));
  // The moved positions are paired with the same texture coordinates that the other mesh passes
  // use with the source positions; that difference is the whole warp.
  bindMesh(warpProgram_, targetPositionBuffer_, "aPosition", "aTexCoord");
  warpProgram_.setTexture("inputImageTexture", from, 0);
  drawMesh();
  warpProgram_.disableVertexAttributes();
  framebuffer_.unbind(0);
}

// Leaves the unblurred faces in halfFaceTexture_ and the blurred ones in blurTextureV_. The
// retouch part of severalPass reads both, so this pass has to run before it on the same frame.
void MicroPlasticRenderer::blurPass(GLuint src) {
  // At least one texel a side: a one-pixel frame would halve to nothing.
  const int d = std::max(frameWidth_ / 2, 1), f = std::max(frameHeight_ / 2, 1);
  for (GXGLTexture* t : {&halfFaceTexture_, &blurTextureH_, &blurTextureV_}) EnsureWorkTexture(*t, d, f);
  if (!EnsureProgram(blurCopyProgram_, kMicroCopyVertex, kMicroCopyFragment, "microplastic blur copy") ||
      !EnsureProgram(blurProgram_, GetBuiltinScriptString("vs_blur_shader"),
                     GetBuiltinScriptString("ps_blur_shader"), "microplastic blur"))
    return;
  // Cleared, so the blur's taps beyond the mesh edge read black, not an
  // earlier frame's faces.
  const float clear[4] = {0, 0, 0, 0};
  blurFramebufferA_.bindTexture(halfFaceTexture_.m_textureId, d, f);
  blurFramebufferA_.clear(clear);
  blurCopyProgram_.use();
  bindMesh(blurCopyProgram_, sourcePositionBuffer_, "aPosition", "aTexCoord");
  blurCopyProgram_.setTexture("uSrcTex", src, 0);
  drawMesh();
  blurCopyProgram_.disableVertexAttributes();
  blurFramebufferA_.unbind(0);

  const int isBlur = (slots_.on(13) || slots_.on(14)) ? 1 : 0;
  // A two-step blur, across and then down, where the second step reads what the first wrote, so
  // the order is fixed. The offsets are 1.5 texels of the half-size texture: at 360 wide, 1.5 /
  // 360 is about 0.0042. The unused axis gets 0.
  const struct {
    GLuint in, out;
    float w, h;
  } steps[2] = {{halfFaceTexture_.m_textureId, blurTextureH_.m_textureId, 1.5f / d, 0.0f},
                {blurTextureH_.m_textureId, blurTextureV_.m_textureId, 0.0f, 1.5f / f}};
  for (const auto& step : steps) {
    blurFramebufferB_.bindTexture(step.out, d, f);
    blurFramebufferB_.clear(clear);
    blurProgram_.use();
    bindMesh(blurProgram_, sourcePositionBuffer_, "aPosition", "aTexCoord");
    blurProgram_.setTexture("inputImageTexture", step.in, 0);
    blurProgram_.setUniform1f("widthOffset", step.w);
    blurProgram_.setUniform1f("heightOffset", step.h);
    blurProgram_.setUniform1i("isBlur", isBlur);
    drawMesh();
    blurProgram_.disableVertexAttributes();
  }
  // Each step attaches its own output in place of the last one, so a single unbind after the loop
  // is enough.
  blurFramebufferB_.unbind(0);
}

// Keeps one compiled program, for the latest variant. Calls that alternate between variants
// compile again each time.
bool MicroPlasticRenderer::ensureSeveralProgram(int variant) {
  // The id is tested along with the variant because the variant is recorded before the build,
  // which may fail.
  if (severalProgram_.id() != 0 && severalVariant_ == variant) return true;
  severalVariant_ = variant;
  // The old program was compiled with other defines and cannot serve the new variant.
  severalProgram_.release();
  std::string defines;
  if (variant & 1) defines += "#define CERTAIN_BEAUTIFY\n";
  if (variant & 4) defines += "#define ROUND_EYES\n";
  if (variant & 2) defines += "#define APPLE_MUSLE\n";
  const std::string vertex = GetBuiltinScriptString("vs_several_beautify_shader");
  const std::string fragment = GetBuiltinScriptString("ps_several_beautify_shader");
  if (vertex.empty() || fragment.empty()) return EnsureProgram(severalProgram_, "", "", "several beautify");
  // The eye lens samples the frame off the texel centres: it resamples as
  // the warp does.
  const std::string sampling = (variant & 4) ? kLanczos3SamplingGlsl : "";
  // Both stages get the same defines so that their varyings agree. FACE_COUNT sizes the per-face
  // arrays and has to match the cap of 10 in setSeveralUniforms.
  return EnsureProgram(severalProgram_, defines + vertex,
                       defines + "#define FACE_COUNT 10\n" + sampling + fragment, "several beautify");
}

// The group holds indices into faces. Programs and images are prepared before the framebuffer is
// bound, so a failure there returns with the destination untouched.
void MicroPlasticRenderer::severalPass(GLuint from, GLuint to, const du_zadero_face_t* faces,
                                       const std::vector<int>& group) {
  const bool retouch = (slots_.active & kRetouchBits) != 0;
  // Packs the switches into bits: 1 for the retouches, 2 for slot 16 and 4 for slot 33. Retouches
  // with slot 33 give 5.
  const int variant = (retouch ? 1 : 0) + (slots_.on(16) ? 2 : 0) + (slots_.on(33) ? 4 : 0);
  if (!ensureSeveralProgram(variant)) return;
  const struct {
    GXGLTexture* texture;
    const char* name;
    const char* failure;
  } images[3] = {{&appleLightTexture_, "appleMusle", "load applemusle high light texture failed."},
                 {&beautifyMaskTexture_, "beautifyMask", "load beautify mask texture failed."},
                 {&whitenLookupTexture_, "lookupWhiten", "load white lookup texture failed."}};
  // All three images are loaded whichever slots are on, and one that failed is tried again at the
  // next call.
  for (const auto& image : images) {
    if (image.texture->m_textureId == 0 && !LoadBuiltinMaskTexture(image.name, *image.texture)) {
      DZ_LOGE("%s", image.failure);
      return;
    }
  }
  framebuffer_.bindTexture(to, frameWidth_, frameHeight_);
  severalProgram_.use();
  bindMesh(severalProgram_, sourcePositionBuffer_, "aPosition", "aFaceTexCoord");
  // Only the retouches read the standard coordinates: the cheek highlight's
  // program alone has no such attribute.
  if (retouch) {
    glBindBuffer(GL_ARRAY_BUFFER, standardCoordBuffer_);
    severalProgram_.setVertexAttribute("aStandardFaceTexCoord", 2, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  severalProgram_.setTexture("inputImageTexture", from, 0);
  // Uniforms are written to the program in use, so this has to follow use() and come before the
  // draw.
  setSeveralUniforms(faces, group);
  drawMesh();
  severalProgram_.disableVertexAttributes();
  framebuffer_.unbind(0);
}

void MicroPlasticRenderer::setSeveralUniforms(const du_zadero_face_t* faces,
                                              const std::vector<int>& group) {
  GXGLShaderProgram& p = severalProgram_;
  // Faces past the tenth get no uniforms, as the shader's arrays have no room for them.
  const int m = std::min(static_cast<int>(group.size()), 10);
  const float W = static_cast<float>(frameWidth_), H = static_cast<float>(frameHeight_);
  if (slots_.on(16)) {
    const float s16 = slots_.s(16);
    p.setTexture("lightTexture", appleLightTexture_.m_textureId, 1);
    p.setUniform1f("oriScale", s16);
    p.setUniform1i("amFaceCount", m);
    for (int i = 0; i < m; ++i) {
      const du_zadero_106_t& face = faces[group[static_cast<size_t>(i)]].face106;
      const gx_pointf_t* P = face.points_array;
      const float yaw = face.yaw;
      // Turns yaw into a share for one side, leaving the other at 0. At yaw 30, tL is about 0.67
      // and tR is 0, so the left strength splits into a third for leftFace and two thirds for
      // leftProfile, while rightFace keeps all of the right strength.
      const float tL = yaw > 0 ? yaw / 45.0f : 0.0f, tR = yaw <= 0 ? yaw / -45.0f : 0.0f;
      // Measured in normalised units, like the origins and targets below, so the shader can
      // compare them directly.
      const float rL = 0.64f * NormalisedGap(P[52], P[55], W, H);
      const float rR = 0.64f * NormalisedGap(P[58], P[61], W, H);
      const struct {
        const char* array;
        gx_pointf_t origin, target;
        float radius, scale;
      } regions[4] = {
          {"leftFace", MidNormalised(P[5], P[80], W, H), Normalised(P[52], W, H), rL, s16 * (1 - tL)},
          {"leftProfile", Normalised(P[4], W, H), Normalised(P[80], W, H), rL, tL * s16},
          {"rightFace", MidNormalised(P[27], P[81], W, H), Normalised(P[61], W, H), rR, s16 * (1 - tR)},
          {"rightProfile", Normalised(P[28], W, H), Normalised(P[81], W, H), rR, tR * s16}};
      for (const auto& r : regions) {
        p.setUniform2f(Member(r.array, i, ".origin"), r.origin.x, r.origin.y);
        p.setUniform2f(Member(r.array, i, ".target"), r.target.x, r.target.y);
        p.setUniform1f(Member(r.array, i, ".radius"), r.radius);
        p.setUniform1f(Member(r.array, i, ".scale"), r.scale);
      }
    }
  }
  if (slots_.on(33)) {
    const float scale = slots_.s(33) * 0.5f;
    for (int i = 0; i < m; ++i) {
      const gx_pointf_t* P = faces[group[static_cast<size_t>(i)]].face106.points_array;
      // Eye centres and radii stay in pixels, unlike the normalised regions above, and the frame's
      // width and height are passed along with them.
      const float leftRadius = std::hypot(P[55].x - P[52].x, P[55].y - P[52].y);
      const float rightRadius = std::hypot(P[58].x - P[61].x, P[58].y - P[61].y);
      p.setUniform2f(Member("leftEye", i, ".center"), P[74].x, P[74].y);
      p.setUniform1f(Member("leftEye", i, ".radius"), leftRadius);
      p.setUniform1f(Member("leftEye", i, ".scale"), scale);
      p.setUniform2f(Member("rightEye", i, ".center"), P[77].x, P[77].y);
      p.setUniform1f(Member("rightEye", i, ".radius"), rightRadius);
      p.setUniform1f(Member("rightEye", i, ".scale"), scale);
    }
    p.setUniform1f("width", W);
    p.setUniform1f("height", H);
    p.setUniform1i("reFaceCount", m);
    // Read by the Lanczos text, which ensureSeveralProgram adds only to variants with slot 33 on.
    p.setUniform2f("uTexelCount", W, H);
  }
  if (slots_.active & kRetouchBits) {
    // Unit 1 belongs to lightTexture when slot 16 is on, so the four retouch textures take units 2
    // to 5 then and 1 to 4 otherwise. Unit 0 holds the frame in both cases.
    const int u = slots_.on(16) ? 2 : 1;
    p.setTexture("uMaskTex", beautifyMaskTexture_.m_textureId, u);
    p.setTexture("uTexture1", halfFaceTexture_.m_textureId, u + 1);
    p.setTexture("uTexture2", blurTextureV_.m_textureId, u + 2);
    p.setTexture("uWhiteTable", whitenLookupTexture_.m_textureId, u + 3);
    p.setUniform1f("strength[0]", slots_.s(12));
    p.setUniform1f("strength[1]", slots_.s(13));
    p.setUniform1f("strength[2]", slots_.s(14));
    // The mouth factor scales this strength alone, so a factor of 0 switches slot 15 off without
    // touching the other three.
    p.setUniform1f("strength[3]", slots_.s(15) * planner_.mouthOpenFactor);
    // A fixed step that does not follow the frame size.
    p.setUniform2f("eyeStepSize", 1.0f / 750.0f, 1.0f / 1334.0f);
  }
}

}  // namespace beautify
}  // namespace dovoradad
