/*
 * Draws a deformation module for one face. An instance forwards render to the shared renderer,
 * which finds the face by target id, derives the circle from its points and draws the input
 * texture into the output one. The program, framebuffer and table textures live in the renderer
 * and serve all its instances, with one table per module id. After the draw the face's points in
 * the frame's detection are warped too, so whoever reads that detection next gets the moved
 * points.
 */
#include "face_effects/deformation_renderer.h"

#include "face_effects/deformation_module.h"
#include "gl/gl_helpers.h"
#include "gl/lanczos_sampling.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXDeformationRenderInstance::GXDeformationRenderInstance(GXInsideDeformationModule* module,
                                                         DeformationRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXDeformationRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_ ? renderer_->render(this, context) : -4;
}

DeformationRenderer::~DeformationRenderer() {
  if (program_) program_->release();
  framebuffer_.release();
  copy_.release();
  for (auto& entry : tables_) entry.second->release();
}

GXRenderInstance* DeformationRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* deformation = dynamic_cast<GXInsideDeformationModule*>(module);
  // A module of another type gets null. The renderer keeps no record of the instance, so the
  // caller has to own it.
  return deformation ? new GXDeformationRenderInstance(deformation, this) : nullptr;
}

// Tables are kept per module, not per instance, so only the module ids matter here; a module that
// was never drawn has no entry and is skipped.
void DeformationRenderer::releaseRemoved(const std::vector<int32_t>&,
                                         const std::vector<int32_t>& moduleIds) {
  for (const int32_t id : moduleIds) {
    const auto found = tables_.find(id);
    if (found == tables_.end()) continue;
    found->second->release();
    tables_.erase(found);
  }
}

GLuint DeformationRenderer::tableTexture(GXInsideDeformationModule* module) {
  std::unique_ptr<GXGLTexture>& texture = tables_[module->getModuleId()];
  if (!texture) texture = std::make_unique<GXGLTexture>();
  // takeTableChanged clears the flag as it reads it, so one parse causes one rebuild. When the
  // tables give no width, the old texture is released and nothing replaces it.
  if (module->takeTableChanged()) {
    texture->release();
    const DeformationTableBytes table = DeformationTable(
        module->shape().radialTable, module->offsetTable(), module->shape().deformSize);
    if (table.width > 0) {
      // Rows are one byte per texel without padding; under GL's default alignment of 4, a row 5
      // texels wide would be read as 8 bytes and shift every row after it.
      GXGLUnpackAlignmentGuard alignment(1);
      texture->create(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST,
                      table.width, table.height, table.bytes.data());
    }
  }
  return texture->m_textureId;
}

int DeformationRenderer::render(GXDeformationRenderInstance* instance,
                                GXRenderFrameContext& context) {
  // Built on the first render; after a failed build program_ stays null, so the next render tries
  // again.
  if (!program_)
    program_ = BuildFaceProgram(kFacePassVertex,
                                kLanczos3SamplingGlsl + GetBuiltinScriptString("deformation"),
                                "deformation");
  if (!program_) return -4;
  LogGLError("before render deformations");
  auto* module = static_cast<GXInsideDeformationModule*>(instance->getModule());
  du_zadero_face_t* face = nullptr;
  du_zadero_human_action_t* detection = context.detection;
  if (detection && detection->p_face)
    for (int i = 0; i < detection->face_count && !face; ++i)
      if (detection->p_face[i].face106.ID == instance->getTargetId()) face = &detection->p_face[i];
  // Also creates the map entry whose width is read further down.
  const GLuint table = tableTexture(module);
  const DeformationShape& shape = module->shape();
  DeformationCircle circle;
  if (!face || !DeformationCircleOf(face->face106.points_array, shape, context.rotate, circle)) {
    // Nothing to bend: the frame goes on unchanged.
    return copy_.copy(context.inputTexture, context.outputTexture, context.width, context.height)
               ? 0
               : -4;
  }
  {
    GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
    framebuffer_.bindTexture(context.outputTexture, context.width, context.height);
    program_->use();
    program_->setVertexAttribute("aPosition", 2, kFaceStripPositions);
    program_->setVertexAttribute("aTexCoord", 2, kFaceStripCoords);
    // Lengths reach the shader at a hundredth of their value: a frame 720 wide becomes 7.2. The
    // deform size is the diameter on that scale, so a radius of 50 gives 1.0.
    program_->setUniform2f("uDecalDim", 0.01f * context.width, 0.01f * context.height);
    program_->setUniform2f("uTexelCount", static_cast<float>(context.width),
                           static_cast<float>(context.height));
    program_->setTexture("uDecal", context.inputTexture, 0);
    program_->setTexture("uTable", table, 1);
    const int texels = tables_[module->getModuleId()]->m_width;
    const size_t entries = shape.radialTable.size();
    // The entry count and the texel width are passed separately; the count is sent as 0 while the
    // texture has no width.
    program_->setUniform2f("uTableSize", texels > 0 ? static_cast<float>(entries) : 0.0f,
                           static_cast<float>(texels));
    program_->setUniform2f("uDeform.center", 0.01f * circle.centre.x, 0.01f * circle.centre.y);
    program_->setUniform2f("uDeform.size", 0.02f * circle.radius, 0.02f * circle.radius);
    program_->setUniform2f("uDeform.centerOffset", 0.01f * circle.offset.x,
                           0.01f * circle.offset.y);
    program_->setUniform1i("uDeform.transfer", shape.transfer ? 1 : 0);
    program_->setUniform1f("uDeform.deformFactor", shape.deformFactor);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableVertexAttributes();
    // Both units are unbound so the input and table do not stay attached for later passes, and
    // unit 0 is left active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Comes after the circle was computed, because that needs the points before they move.
  WarpDeformationFace(*face, shape, context.rotate, context.width, context.height);
  framebuffer_.unbind(-1);
  LogGLError("after render deformation");
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeDeformationRenderer(const GXRenderKindArgs&) {
  return std::make_unique<DeformationRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
