/*
 * Draws each participating face with the look of the next one, blended over a copy of the frame
 * through a softened mask. For each pair, render uploads destination positions and source
 * coordinates, has generateMask draw the partner's mesh into a small texture and blur it, then
 * draws the face. The two vertex buffers and the mask are shared between pairs, so upload, mask
 * and draw must stay in that order within one loop pass. Programs and buffers are built on first
 * use and kept for later frames. A current GL context is needed throughout, including for
 * destruction.
 */
#include "face_effects/face_exchange_renderer.h"

#include <algorithm>

#include "face_effects/face_exchange_module.h"
#include "face_geometry/standard_face.h"
#include "gl/gl_helpers.h"
#include "mask_effects/rgba_target.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Maps texture coordinates 0-1 to clip space -1 to 1, so the source points can be drawn directly
// as mask positions.
const char kExchangeFillVertex[] =
    "attribute vec2 aPosition;\nvoid main () {\n   gl_Position = vec4(aPosition * 2.0 - vec2(1.0), "
    "0.0, 1.0);\n}";
const char kExchangeFillFragment[] =
    "precision mediump float;\nvoid main() {\n   gl_FragColor = vec4(1.0);\n}";

// Replaces the buffer's whole content. It leaves no array buffer bound, since later attribute
// pointers would otherwise be taken as offsets into it.
void UploadExchangePoints(GLuint buffer, const DensePoints& points) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(float)),
               points.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

GXFaceExchangeRenderInstance::GXFaceExchangeRenderInstance(GXInsideFaceExchangeModule* module,
                                                           FaceExchangeRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXFaceExchangeRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_ ? renderer_->render(this, context) : -4;
}

FaceExchangeRenderer::~FaceExchangeRenderer() {
  framebuffer_.release();
  mask_.release();
  rawMask_.release();
  frameCopy_.release();
  copy_.release();
  for (auto* program : {&fill_, &maskProgram_, &face_})
    if (*program) (*program)->release();
  // The four names are generated together, so the first one stands for them all.
  if (buffers_[0] != 0) glDeleteBuffers(4, buffers_);
}

GXRenderInstance* FaceExchangeRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* exchange = dynamic_cast<GXInsideFaceExchangeModule*>(module);
  return exchange ? new GXFaceExchangeRenderInstance(exchange, this) : nullptr;
}

bool FaceExchangeRenderer::initRenderResource() {
  // A non-zero buffer name marks the setup as done. Buffers are generated only after the keypoints
  // load, so a failed load is tried again on the next render.
  if (buffers_[0] != 0) return true;
  std::vector<float> points;
  std::vector<uint16_t> first, second;
  if (!getFaceKeypoints(points, first, second)) {
    DZ_LOGE("getFaceKeypoints failed.");
    return false;
  }
  triangles_ = ExchangeTriangles(first);
  glGenBuffers(4, buffers_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(triangles_.size() * sizeof(uint16_t)), triangles_.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return true;
}

// Two passes: the partner's mesh in white on black into rawMask_, then a blur into mask_. It
// expects the partner's points in buffers_[1] and the triangle list in buffers_[2].
void FaceExchangeRenderer::generateMask(const gx_rect_t& rect, int width, int height) {
  if (!fill_) fill_ = BuildFaceProgram(kExchangeFillVertex, kExchangeFillFragment, "faceExchange fill");
  if (!maskProgram_)
    maskProgram_ = BuildFaceProgram(kFacePassVertex, GetBuiltinScriptString("GenMask"),
                                    "faceExchange mask");
  int mw = 1, mh = 1;
  ExchangeMaskSize(width, height, mw, mh);
  if (!EnsureRgbaTarget(rawMask_, mw, mh) || !EnsureRgbaTarget(mask_, mw, mh)) return;
  const GLsizei count = static_cast<GLsizei>(triangles_.size());
  framebuffer_.bindTexture(rawMask_.m_textureId, mw, mh);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (fill_) {
    fill_->use();
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
    fill_->setVertexAttribute("aPosition", 2, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    fill_->disableVertexAttributes();
  }
  framebuffer_.unbind(-1);
  // The strip arrays below are passed as client memory pointers, which GL honours only while no
  // array buffer is bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!maskProgram_) return;
  const int k = ExchangeKernelRadius(rect, height);
  framebuffer_.bindTexture(mask_.m_textureId, mw, mh);
  maskProgram_->use();
  maskProgram_->setVertexAttribute("aPosition", 2, kFaceStripPositions);
  maskProgram_->setVertexAttribute("aTexCoord", 2, kFaceStripCoords);
  maskProgram_->setUniform1i("uKernelSz", k);
  // The number of texels in the square kernel: radius 2 covers 5 x 5 = 25.
  maskProgram_->setUniform1f("uKernelNum", static_cast<float>((2 * k + 1) * (2 * k + 1)));
  // The size of one mask texel in texture coordinates, the step between neighbouring samples.
  maskProgram_->setUniform2f("uPixelSz", 1.0f / mw, 1.0f / mh);
  maskProgram_->setTexture("uSrcTex", rawMask_.m_textureId, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++drawCalls_;
  maskProgram_->disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(-1);
}

int FaceExchangeRenderer::render(GXFaceExchangeRenderInstance* instance,
                                 GXRenderFrameContext& context) {
  // Counted afresh for each render. Two faces with everything available make 8: two frame copies,
  // then fill, blur and face draw for each.
  drawCalls_ = 0;
  const int w = context.width, h = context.height;
  auto* module = static_cast<GXInsideFaceExchangeModule*>(instance->getModule());
  const du_zadero_human_action_t* detection = context.detection;
  const int faces = detection && detection->p_face ? std::max(detection->face_count, 0) : 0;
  const int n = std::min(module->maxFaceSupported(), faces);
  // Copies and mask passes must overwrite their targets, so blending is off except around the face
  // draw.
  GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  // Failing to get the frame copy takes the same way out as having too few faces.
  if (n < 2 || !EnsureRgbaTarget(frameCopy_, w, h)) {
    // Under two faces nothing is exchanged: the frame goes on unchanged.
    copy_.copy(context.inputTexture, context.outputTexture, w, h);
    ++drawCalls_;
    return 0;
  }
  // Faces are sampled from this copy rather than from the output being drawn to, so a face already
  // exchanged is not picked up by a later one.
  copy_.copy(context.inputTexture, frameCopy_.m_textureId, w, h);
  ++drawCalls_;
  frameWidth_ = w;
  frameHeight_ = h;
  // Cleared so that faces from earlier frames do not linger. The entries are keyed by face ID; if
  // two faces share an ID, the later one replaces the earlier.
  stored_.clear();
  for (int i = 0; i < n; ++i)
    stored_[detection->p_face[i].face106.ID] = ExchangeStoredPoints(detection->p_face[i]);

  if (!initRenderResource()) {
    DZ_LOGE("initRenderResource failed");
    return -4;
  }
  if (!face_)
    face_ = BuildFaceProgram(kFacePassVertex, GetBuiltinScriptString("DrawFace"), "faceExchange");
  copy_.copy(context.inputTexture, context.outputTexture, w, h);
  ++drawCalls_;
  for (int i = 0; i < n; ++i) {
    // The modulo closes the circle: with three faces, 0 shows 1, 1 shows 2 and 2 shows 0; with two
    // they simply swap.
    const du_zadero_face_t& partner = detection->p_face[(i + 1) % n];
    const auto found = stored_.find(partner.face106.ID);
    if (found == stored_.end()) continue;
    // Both buffers are indexed by the same triangle list, so entry i of one pairs with entry i of
    // the other. The source upload must precede generateMask, which draws from it.
    UploadExchangePoints(buffers_[0],
                         ExchangeDestinationPoints(detection->p_face[i], w, h, bounds_));
    UploadExchangePoints(buffers_[1], ExchangeSourcePoints(found->second, w, h, bounds_));
    generateMask(partner.face106.rect, w, h);
    // Without the program the output keeps the plain frame copied above.
    if (!face_) continue;
    GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kEnable);
    // This blend takes the shader's colour as already multiplied by its alpha, so only the
    // existing pixel is scaled here.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    framebuffer_.bindTexture(context.outputTexture, w, h);
    face_->use();
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    face_->setVertexAttribute("aPosition", 2, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
    face_->setVertexAttribute("aTexCoord", 2, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    face_->setTexture("uSrcTex", frameCopy_.m_textureId, 0);
    face_->setTexture("uMaskTex", mask_.m_textureId, 1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(triangles_.size()), GL_UNSIGNED_SHORT,
                   nullptr);
    ++drawCalls_;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    face_->disableVertexAttributes();
    // Unit 1 is cleared first so that unit 0 is the active one afterwards.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    framebuffer_.unbind(-1);
  }
  // Repeated after the loop because a pass that skips the face draw does not reach the unbinding
  // inside it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeFaceExchangeRenderer(const GXRenderKindArgs&) {
  return std::make_unique<FaceExchangeRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
