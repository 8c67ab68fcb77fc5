// The material base: readiness, the per-pass draw loop, the shared part of
// document reading and copying.
#include "gxrender/base_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_program.h"

namespace gxrender {

// Runs a material's passes over a mesh and keeps the pass list that loading, copying and drawing
// share. Render and RenderStatic pick a program for each enabled pass and hand both to DrawPass,
// which brackets the draw call with the pass's state changes. Null passes are tolerated
// throughout.
BaseMaterial::~BaseMaterial() = default;

bool BaseMaterial::LoadJson(CCacheResourceManager* /*resources*/, MetaScene* /*scene*/,
                            const std::string& /*baseDir*/, const std::string& /*reportText*/,
                            const picojson::object& object) {
  // The passes must be in place before the document is read; without them the load fails and
  // m_transparent keeps its value.
  if (m_passes.empty()) return false;
  auto it = object.find("isTransparent");
  // Only a JSON number counts: 1 gives transparent, while 0, a missing key or a value of another
  // type gives opaque.
  m_transparent = it != object.end() && it->second.is<double>() && it->second.get<double>() != 0.0;
  for (const auto& pass : m_passes) {
    if (!pass) continue;
    pass->GetVertexPrefix();
    pass->GetFragmentPrefix();
  }
  return true;
}

void BaseMaterial::CopyTo(BaseMaterial* target) const {
  if (!target) return;
  target->m_name = m_name;
  target->m_skinned = m_skinned;
  target->m_passes.resize(m_passes.size());
  // Null entries stay null, so pass indices agree in both materials.
  for (size_t i = 0; i < m_passes.size(); ++i) target->m_passes[i] = m_passes[i] ? m_passes[i]->Clone() : nullptr;
}

bool BaseMaterial::IsReady() const {
  for (const auto& pass : m_passes) {
    // Disabled passes do not hold the material back, and an empty list counts as ready.
    if (pass && pass->m_enabled && !pass->m_program) return false;
  }
  return true;
}

void BaseMaterial::DrawPass(BasePass& pass, CShaderProgram& program, MeshBuffer& mesh, const RenderContext& context,
                            const Mat4& model, const std::vector<float>& skinning) {
  program.Use();
  pass.ApplyRenderState(context);
  program.UpdatePassProgramUniforms(&pass, &context, model, skinning);
  mesh.Draw();
  program.Unuse();
  pass.RestoreRenderState(context);
}

void BaseMaterial::Render(MeshBuffer& mesh, const RenderContext& context, const Mat4& model,
                          const std::vector<float>& skinning) {
  for (const auto& pass : m_passes) {
    if (!pass || !pass->m_enabled) continue;
    // Set before DrawPass, because ApplyRenderState reads it there.
    pass->m_disableDepthTest = m_transparent;
    // The plain program is used only when GPU skinning is off and the pass has one; otherwise
    // m_program draws.
    CShaderProgram* program =
        context.gpu_skinning || !pass->m_plainProgram ? pass->m_program.get() : pass->m_plainProgram.get();
    if (program) DrawPass(*pass, *program, mesh, context, model, skinning);
  }
}

void BaseMaterial::RenderStatic(MeshBuffer& mesh, const RenderContext& context, const Mat4& model) {
  static const std::vector<float> kNoValues;
  for (const auto& pass : m_passes) {
    if (!pass || !pass->m_enabled) continue;
    pass->m_disableDepthTest = m_transparent;
    if (pass->m_program) DrawPass(*pass, *pass->m_program, mesh, context, model, kNoValues);
  }
}

}  // namespace gxrender
