/*
 * Draws the head copies of one module into the output texture, one textured quad per frame matrix
 * the module computed in its last update. An instance only links a module to the shared renderer
 * and forwards its render call there. Each render takes the head mask from the detection,
 * refreshes the quad buffers and the mask texture, lays down the input image when the instance
 * needs it, and blends the copies over it. The shader program, buffers and mask texture are made
 * at the first draw that needs them and reused by the instances of this renderer.
 */
#include "mask_effects/head_animation_renderer.h"

#include <cstring>
#include <vector>

#include "gl/mask_placement.h"
#include "mask_effects/head_animation_module.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"
#include "utils/segment_mask.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXHeadAnimationRenderInstance::GXHeadAnimationRenderInstance(GXHeadAnimationRenderer* renderer,
                                                             GXInsideHeadAnimationModule* module)
    : GXRenderInstance(module), renderer_(renderer) {}

// The renderer pointer is not owned, so the renderer has to outlive its instances.
int GXHeadAnimationRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_->render(this, context);
}

// A module of another kind fails the cast and gets null. The target id is ignored, because one
// instance draws the copies of every face.
GXRenderInstance* GXHeadAnimationRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* head = dynamic_cast<GXInsideHeadAnimationModule*>(module);
  return head ? new GXHeadAnimationRenderInstance(this, head) : nullptr;
}

// The early returns all come before the first write to the output texture, so a failed render
// leaves that texture as it was.
int GXHeadAnimationRenderer::render(GXRenderInstance* instance,
                                    const GXFrameRenderParams& params) {
  LogGLError("before - GXHeadAnimationRenderer");
  auto* module = instance ? dynamic_cast<GXInsideHeadAnimationModule*>(instance->getModule())
                          : nullptr;
  if (!module) {
    DZ_LOGE("null module on head animation render stage: %d\n",
            instance ? instance->getModuleId() : -1);
    return -4;
  }
  const du_zadero_human_action_t* detection = params.detection;
  if (!detection) return -1;
  const gx_segment_set_t* set = detection->p_segments;
  const gx_segment_entry_t* head = set && set->p_head_segment && set->head_segment_count > 0
                                        ? UsableHeadEntry(set->p_head_segment)
                                        : nullptr;
  std::vector<uint8_t> converted;
  GreyMaskView mask;
  // The mask in the detection is required even when headMask_ is set, since this check comes
  // before the choice of texture. The buffer converted lives until the end of the function because
  // the mask view may point into it.
  if (!GreyMaskOf(head ? head->p_segment : nullptr, converted, &mask)) {
    DZ_LOGE("head detect result is invalid");
    return -1;
  }

  const GLsizeiptr quadBytes = 8 * sizeof(float);
  // The three buffers share one corner order, that of a triangle strip: (0,0), (0,1), (1,0),
  // (1,1). The mask corners are constant and uploaded once; the positions and colour coordinates
  // follow the head and are refreshed on each render.
  if (positions_.m_id == 0) {
    static const float kMaskCoords[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    positions_.setData(GL_ARRAY_BUFFER, quadBytes, module->headQuad(), GL_DYNAMIC_DRAW);
    colorCoords_.setData(GL_ARRAY_BUFFER, quadBytes, module->colorCoords(), GL_DYNAMIC_DRAW);
    maskCoords_.setData(GL_ARRAY_BUFFER, quadBytes, kMaskCoords, GL_STATIC_DRAW);
  } else {
    positions_.update(quadBytes, module->headQuad());
    colorCoords_.update(quadBytes, module->colorCoords());
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  // program_ is set only after a successful create, so a failure is tried again at the next
  // render.
  if (!program_) {
    const std::string vertex = GetBuiltinScriptString("headAnimationV");
    const std::string fragment = GetBuiltinScriptString("headAnimationF");
    if (vertex.empty() || fragment.empty()) {
      DZ_LOGE("failed to get head animation shader source");
      return -4;
    }
    auto program = std::make_unique<GXGLShaderProgram>();
    if (!program->create(vertex, fragment)) {
      DZ_LOGE("failed to create head animation shader program");
      return -4;
    }
    program_ = std::move(program);
  }

  // The head image, packed to one byte a pixel and stood upright (the
  // module places the upright mask, as the hub keeps it).
  const int q = head->rotate >= 1 && head->rotate <= 3 ? head->rotate : 0;
  std::vector<uint8_t> packed;
  const GreyMaskView upright = UprightGreyMask(q, mask, packed);
  const int w = upright.width, h = upright.height;
  const uint8_t* pixels = upright.data;
  // The texture upload has no row stride, so padded rows are closed up first. With w = 100 and a
  // stride of 128, row 2 moves from byte 256 to byte 200.
  if (upright.stride != w) {
    packed.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      std::memcpy(&packed[static_cast<size_t>(y) * w],
                  upright.data + static_cast<size_t>(y) * static_cast<size_t>(upright.stride),
                  static_cast<size_t>(w));
    pixels = packed.data();
  }
  {
    // Rows are now exactly w bytes. With GL's default alignment of 4, a row 101 pixels wide would
    // be read as 104 bytes and the image would shear.
    GXGLUnpackAlignmentGuard alignment(1);
    if (uploadedMask_.m_textureId == 0)
      uploadedMask_.createWithFilter(GL_LUMINANCE, GL_LINEAR, w, h, pixels);
    else
      uploadedMask_.update(w, h, pixels);
  }

  const int width = params.width, height = params.height;
  // Blending is off for the copy, so the input replaces the output's pixels instead of mixing with
  // them.
  if (instance->needsInputTexture()) {
    GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
    copier_.copy(params.inputTexture, width, height, params.outputTexture);
  }
  LogGLError("GXHeadAnimationRenderer - 1");
  framebuffer_.bindTexture(params.outputTexture, width, height);
  glEnable(GL_BLEND);
  // These factors expect colour already multiplied by alpha: 0.4 at alpha 0.5 over 0.8 gives 0.4 +
  // 0.8 * 0.5 = 0.8.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  program_->use();
  // Each buffer is bound right before its attribute is set, because the null pointer means offset
  // 0 in the buffer bound at that moment. The attribute remembers its buffer, so unbinding
  // afterwards does no harm.
  positions_.bind();
  program_->setVertexAttribute("aPosition", 2, 0, nullptr);
  colorCoords_.bind();
  program_->setVertexAttribute("aUvColor", 2, 0, nullptr);
  maskCoords_.bind();
  program_->setVertexAttribute("aUvMask", 2, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program_->setTexture("colorTex", params.inputTexture, 0);
  // A mask texture handed in through setMasks or setHeadMaskTexture wins over the one uploaded
  // above.
  program_->setTexture("maskTex", headMask_ != 0 ? headMask_ : uploadedMask_.m_textureId, 1);

  // Frame pixels of the module's update to clip space: a pass redrawn onto
  // a mask of another size still places the heads where the frame has them.
  const float fw = static_cast<float>(module->frameWidth() > 0 ? module->frameWidth() : width);
  const float fh = static_cast<float>(module->frameHeight() > 0 ? module->frameHeight() : height);
  // Column-major, mapping pixel (0, 0) to (-1, -1) and (fw, fh) to (1, 1); with fw = 720, x = 360
  // lands on 0.
  const float p[9] = {2.0f / fw, 0, 0, 0, 2.0f / fh, 0, -1, -1, 1};
  for (const auto& n : module->frameMatrices()) {
    float pn[9];
    // The product p * n moves a corner by the copy's matrix first, in frame pixels, and only then
    // maps it to clip space.
    MultiplyMat3(p, n.data(), pn);
    program_->setUniformMatrix3fv("uTransformMat", pn);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // Blending, attributes and both texture units are put back, ending with unit 0 active, so later
  // passes do not inherit them.
  glDisable(GL_BLEND);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program_->disableVertexAttributes();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(-1);
  LogGLError("after - GXHeadAnimationRenderer");
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeHeadAnimationRenderer(const GXRenderKindArgs&) {
  return std::make_unique<GXHeadAnimationRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
