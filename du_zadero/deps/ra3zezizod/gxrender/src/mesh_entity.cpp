// Static mesh entity: the draws of every pass.
#include "gxrender/mesh_entity.h"

#include "gxrender/assimp_mesh.h"
#include "gxrender/base_material.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_group.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_draw_util.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/rotation.h"
#include "gxrender/shader.h"
#include "gxrender/shader_program.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {

// Depth writes, blending and culling as a draw found them.
class SavedDrawState {
 public:
  // Reads the live GL state, so it must be constructed before the draw changes any of it. The
  // blend function and the front-face winding are not recorded; a blend function set by a draw
  // stays set after the restore.
  SavedDrawState() {
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
    blend_ = glIsEnabled(GL_BLEND);
    cull_ = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull_mode_);
  }
  // The toon draw passes true because it switches between back and front culling; the standard
  // draw sets no cull side itself and passes false.
  void Restore(bool cull_mode) const {
    if (blend_) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    if (cull_) {
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_CULL_FACE);
    }
    if (cull_mode) glCullFace(static_cast<GLenum>(cull_mode_));
    glDepthMask(depth_mask_);
  }
  // For draws that do not touch culling, such as DrawWithShader, where a material's transparency
  // changes only blending and depth writes.
  void RestoreBlendAndDepth() const {
    if (blend_) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glDepthMask(depth_mask_);
  }

 private:
  GLboolean depth_mask_ = GL_TRUE;
  GLboolean blend_ = GL_FALSE;
  GLboolean cull_ = GL_FALSE;
  GLint cull_mode_ = GL_BACK;
};

// Decides only whether culling is on; which side is culled stays with glCullFace.
void SetMeshCulling(bool two_sided) {
  if (two_sided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
}

Mat4 ProjViewModel(const Mat4& projection, const Mat4& view, const Mat4& model) {
  return Mat4::Multiply(Mat4::Multiply(projection, view), model);
}

// Leaves the given unit active, so a caller that goes on to work with unit 0 must select
// GL_TEXTURE0 again.
void BindTexture2D(int unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Null without a resource cache; the callers then skip the bind, and unit 0 keeps what it holds.
CTexture* WhiteTexture(const RenderContext& context) {
  return context.resource_cache != nullptr ? context.resource_cache->GetWhiteColorTexture() : nullptr;
}

// "matProjViewModel" and "matModel", each when the program has it.
void UploadTransforms(const CShader& program, const Mat4& proj_view_model, const Mat4& model) {
  if (program.matProjViewModel != -1) glUniformMatrix4fv(program.matProjViewModel, 1, GL_FALSE, proj_view_model.m);
  if (program.matModel != -1) glUniformMatrix4fv(program.matModel, 1, GL_FALSE, model.m);
}

// The alpha-test reference location is cached as a float.
void SetAlphaTest(CShader& program, float reference, float uv_scale) {
  // The cast turns the float back into a GL location; an absent uniform, held as -1.0f, gives -1.
  const GLint alpha_test = static_cast<GLint>(program.alphaTestRef);
  if (alpha_test != -1) glUniform1f(alpha_test, reference);
  program.SetUniform1f(program.scaleUV, uv_scale);
}

constexpr char kIndexPastMeshes[] = "==== de3rido error ==== FATAL, mesh index excceeds mesh_buffer[%d] limit.";

// Calls draw(index, mesh) for every selected index that names a mesh buffer;
// an index past the list is reported with the list's size.
template <typename Draw>
void ForSelected(const std::vector<MeshBuffer*>& meshes, const SubmeshMapping& selection, const char* past_message,
                 Draw draw) {
  for (int index : selection.meshIndices) {
    // A negative index wraps to a large unsigned value, -1 to 4294967295, so this one test rejects
    // both ends of the range.
    if (static_cast<uint32_t>(index) >= meshes.size()) {
      GX3D_REPORT(past_message, static_cast<int>(meshes.size()));
      continue;
    }
    MeshBuffer* mesh = meshes[static_cast<size_t>(index)];
    if (mesh != nullptr) draw(index, *mesh);
  }
}

// The depth program in use with the model's transform and depth state for
// the selected-mesh shadow draws.
CShader& BeginDepthPass(const RenderContext& context, const Mat4& model) {
  // The callers have already checked that context.shadow_pass_shader is set. The program stays in
  // use until the caller's Unuse, while the depth test, depth writes, GL_LEQUAL and disabled
  // blending remain in force after the pass.
  CShader& program = *context.shadow_pass_shader;
  program.Use();
  const Mat4 pvm = Mat4::Multiply(Mat4::Multiply(context.projection, context.view), model);
  if (program.matProjViewModel != -1) glUniformMatrix4fv(program.matProjViewModel, 1, GL_FALSE, pvm.m);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  return program;
}

}  // namespace

// The asset is shared with other holders and may still be loading when the entity is built; Ready
// tells when its meshes can be used.
CMeshEntity::CMeshEntity(std::shared_ptr<CAssimpMesh> mesh, void* owner) : mesh_(std::move(mesh)), owner_(owner) {}

CMeshEntity::~CMeshEntity() = default;

bool CMeshEntity::Ready() const { return mesh_ != nullptr && mesh_->IsReady() && mesh_->meshGroup != nullptr; }

// Null until the asset is ready, which makes the draws return without doing anything while an
// import is pending. The pointer leads to the group's own list, not to a copy.
std::vector<MeshBuffer*>* CMeshEntity::Meshes() const { return Ready() ? &mesh_->meshGroup->meshes : nullptr; }

// Reads mesh_->meshGroup unchecked, so call it only after Meshes() has returned non-null. An index
// of -1, or one past the material list, gives null.
LegacyMaterial* CMeshEntity::MaterialOf(const MeshBuffer& mesh) const {
  const std::vector<LegacyMaterial*>& materials = mesh_->meshGroup->materials;
  if (mesh.material_index < 0 || static_cast<size_t>(mesh.material_index) >= materials.size()) return nullptr;
  return materials[static_cast<size_t>(mesh.material_index)];
}

// Draws the whole asset with a program chosen by the caller, taking colours and pictures from the
// legacy materials. The mask matters only when the program has uMaskTex.
void CMeshEntity::DrawWithShader(const RenderContext* context, CShader* program, const MaskInput* mask) {
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr || program == nullptr || context == nullptr) return;
  program->Use();
  UploadTransforms(*program, ProjViewModel(context->projection, context->view, model_matrix_), model_matrix_);
  // A negative scale reverses the winding on screen, so the front face is switched to match.
  // GL_CCW is set at the end whatever the winding was before the call.
  if (IsMirrored(model_matrix_)) glFrontFace(GL_CW);
  const SavedDrawState saved;
  const GLint mask_location = program->GetUniformLocation("uMaskTex");
  for (MeshBuffer* mesh : *meshes) {
    if (mesh == nullptr) continue;
    if (const LegacyMaterial* m = MaterialOf(*mesh)) {
      program->SetUniform4fv(program->matColorAmbient, 1, m->ambient);
      program->SetUniform4fv(program->matColorDiffuse, 1, m->diffuse);
      program->SetUniform4fv(program->matColorSpecular, 1, m->specular);
      program->SetUniform4fv(program->matColorEmissive, 1, m->emissive);
      program->SetUniform1f(program->matShininess, m->shininess);
      program->SetUniform1f(program->matOpacity, m->opacity);
      program->SetUniform1f(program->reflectFactor, m->reflectivity);
      if (program->texture0 != -1) {
        // Without a picture the colour alone shows: white times the colour.
        CTexture* texture =
            m->diffuseTexture != nullptr ? m->diffuseTexture : WhiteTexture(*context);
        if (texture != nullptr) texture->Bind(GL_TEXTURE0);
        glUniform1i(program->texture0, 0);
      }
      // Transparent surfaces blend over what is already drawn and write no depth, so they do not
      // hide things drawn behind them later. Both branches set blending and depth writes because
      // the previous mesh may have left the opposite state.
      if (m->transparent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
      if (m->normalTexture != nullptr && program->textureBump != -1) {
        // Unit 1 is also where the mask goes below, so a program with uMaskTex has the mask in
        // that unit when the mesh is drawn.
        m->normalTexture->Bind(GL_TEXTURE1);
        glUniform1i(program->textureBump, 1);
      }
    }
    if (mask_location != -1) {
      if (mask != nullptr) {
        BindTexture2D(1, mask->texture);
        program->SetUniform1f("uThreshold", -1, mask->threshold);
      } else {
        // With no mask given, the program gets black and a threshold of 0, so values from an
        // earlier masked draw are not picked up.
        CTexture* black = context->resource_cache ? context->resource_cache->GetBlackColorTexture() : nullptr;
        if (black != nullptr) black->Bind(GL_TEXTURE1);
        program->SetUniform1f("uThreshold", -1, 0.0f);
      }
      glUniform1i(mask_location, 1);
      glActiveTexture(GL_TEXTURE0);
    }
    if (!EnsureMeshBuffers(*mesh)) {
      GX3D_REPORT("==== de3rido error ==== VBO not ready for render sahder");
      continue;
    }
    mesh->Draw();
    if (mask_location >= 1) {
      BindTexture2D(1, 0);
      glActiveTexture(GL_TEXTURE0);
    }
  }
  program->Unuse();
  saved.RestoreBlendAndDepth();
  glFrontFace(GL_CCW);
}

// The caller must have made the program current: the transforms go to the active program and this
// method does not call Use. No material is read; the selected meshes are drawn with geometry and
// transforms alone.
void CMeshEntity::DrawOcclusion(CShader* program, const Mat4& view, const Mat4& projection, const Mat4& model,
                                const std::shared_ptr<SubmeshMapping>& selection) {
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr || selection == nullptr || program == nullptr) return;
  UploadTransforms(*program, ProjViewModel(projection, view, model), model);
  program->SetUniform1f("uThreshold", -1, -1.0f);
  const SavedDrawState saved;
  ForSelected(*meshes, *selection, "==== de3rido error ==== occlusion mesh index exceeds mesh_buffer[%d] limit.",
              [](int, MeshBuffer& mesh) {
                if (EnsureMeshBuffers(mesh)) mesh.Draw();
              });
  saved.RestoreBlendAndDepth();
}

// The pass number is compared with the transparent flag as an integer, so pass 0 draws the opaque
// meshes and pass 1 the transparent ones. A mesh without a material is drawn in neither.
void CMeshEntity::DrawPass(const RenderContext* context, int pass, int instance) {
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr || context == nullptr) return;
  for (size_t i = 0; i < meshes->size(); ++i) {
    MeshBuffer* mesh = (*meshes)[i];
    if (mesh == nullptr) continue;
    LegacyMaterial* material = MaterialOf(*mesh);
    if (material == nullptr || int(material->transparent) != pass) continue;
    if (!EnsureMeshBuffers(*mesh)) {
      GX3D_REPORT("==== de3rido error ==== VBO not ready for current context");
      continue;
    }
    // Set before the draw because the face-mesh code looks up its matrix, UVs, alpha and texture
    // by current_instance_.
    current_instance_ = instance;
    DrawMeshBuffer(context, mesh, material, model_matrix_, static_cast<int>(i), nullptr, nullptr);
  }
}

void CMeshEntity::DrawAlphaTested(CShader& program, MeshBuffer& mesh, const RenderContext& context,
                                  LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef* toon) {
  // A toon or standard definition takes precedence over a legacy one, and its mesh is drawn
  // without setting alpha-test values or a texture here.
  if (toon != nullptr || standard != nullptr) {
    if (EnsureMeshBuffers(mesh)) mesh.Draw();
    return;
  }
  if (legacy == nullptr || !EnsureMeshBuffers(mesh)) return;
  SetAlphaTest(program, legacy->alphaTestRef, legacy->uvScale);
  if (program.texture0 != -1) {
    CTexture* texture = legacy->diffuseTexture != nullptr ? legacy->diffuseTexture : WhiteTexture(context);
    if (texture != nullptr) texture->Bind(GL_TEXTURE0);
    glUniform1i(program.texture0, 0);
  }
  mesh.Draw();
}

// Casts the shadow of the whole asset with its own materials and model_matrix_. Transparent meshes
// and meshes without a material are left out. Unlike the selected-mesh variants it sets neither
// the depth function nor blending, so those come from the caller.
void CMeshEntity::DrawShadowCaster(const RenderContext* context) {
  if (context == nullptr || context->shadow_pass_shader == nullptr) return;
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr) return;
  CShader& program = *context->shadow_pass_shader;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  program.Use();
  const Mat4 pvm = ProjViewModel(context->projection, context->view, model_matrix_);
  if (program.matProjViewModel != -1) glUniformMatrix4fv(program.matProjViewModel, 1, GL_FALSE, pvm.m);
  for (MeshBuffer* mesh : *meshes) {
    if (mesh == nullptr) continue;
    LegacyMaterial* material = MaterialOf(*mesh);
    if (material == nullptr || material->transparent) continue;
    DrawAlphaTested(program, *mesh, *context, material, nullptr, nullptr);
  }
  program.Unuse();
}

// Draws the selected submeshes with the given definitions in place of the asset's own materials,
// and with the given model matrix instead of model_matrix_. At least one definition is needed;
// when several are given, DrawMeshBuffer chooses between them.
void CMeshEntity::DrawMeshes(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                             LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef* toon,
                             const Mat4& model, int /*pass*/, int instance) {
  if (context == nullptr || (legacy == nullptr && standard == nullptr && toon == nullptr) || selection == nullptr) {
    return;
  }
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr) return;
  ForSelected(*meshes, *selection, kIndexPastMeshes, [&](int index, MeshBuffer& mesh) {
    if (!EnsureMeshBuffers(mesh)) {
      GX3D_REPORT("==== de3rido error ==== VBO not ready for current object: %s", selection->nodeName.c_str());
      return;
    }
    current_instance_ = instance;
    DrawMeshBuffer(context, &mesh, legacy, model, index, standard, toon);
  });
}

void CMeshEntity::DrawMeshesWithMaterial(const RenderContext* context,
                                         const std::shared_ptr<SubmeshMapping>& selection, BaseMaterial* material,
                                         const Mat4& model, int /*pass*/, int /*instance*/) {
  if (context == nullptr || material == nullptr || selection == nullptr) return;
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr) return;
  // Set once for the whole selection, since its meshes share one model matrix; RenderStatic runs
  // with the winding already chosen.
  if (IsMirrored(model)) glFrontFace(GL_CW);
  ForSelected(*meshes, *selection, kIndexPastMeshes, [&](int, MeshBuffer& mesh) {
    if (!EnsureMeshBuffers(mesh)) {
      GX3D_REPORT("==== de3rido error ==== VBO not ready for current object: %s", selection->nodeName.c_str());
      return;
    }
    material->RenderStatic(mesh, *context, model);
  });
  glFrontFace(GL_CCW);
}

void CMeshEntity::DrawShadowCasterMeshes(const RenderContext* context,
                                         const std::shared_ptr<SubmeshMapping>& selection, LegacyMaterial* legacy,
                                         StandardMaterialDef* standard, ToonMaterialDef* toon, const Mat4& model) {
  if (context == nullptr || context->shadow_pass_shader == nullptr || selection == nullptr) return;
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr) return;
  // Of the standard render modes only 2 is left out here; a definition in mode 3, which also
  // blends, still casts a shadow.
  if ((legacy != nullptr && legacy->transparent) || (standard != nullptr && standard->render_mode == 2)) return;
  CShader& program = BeginDepthPass(*context, model);
  ForSelected(*meshes, *selection, kIndexPastMeshes, [&](int, MeshBuffer& mesh) {
    DrawAlphaTested(program, mesh, *context, legacy, standard, toon);
  });
  program.Unuse();
}

void CMeshEntity::DrawShadowCasterMeshesWithMaterial(const RenderContext* context,
                                                     const std::shared_ptr<SubmeshMapping>& selection,
                                                     BaseMaterial* material, const Mat4& model) {
  if (context == nullptr || context->shadow_pass_shader == nullptr || selection == nullptr) return;
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr || material == nullptr) return;
  CShader& program = BeginDepthPass(*context, model);
  ForSelected(*meshes, *selection, kIndexPastMeshes, [&](int, MeshBuffer& mesh) {
    // A mesh whose buffers cannot be created is dropped without a message here, because
    // UploadBuffers has already reported the failure.
    if (!EnsureMeshBuffers(mesh)) return;
    SetAlphaTest(program, material->GetAlphaTestRef(), material->GetUVScale());
    if (program.texture0 != -1) {
      CTexture* texture = material->GetMainTexture() != nullptr ? material->GetMainTexture() : WhiteTexture(*context);
      if (texture != nullptr) texture->Bind(GL_TEXTURE0);
      glUniform1i(program.texture0, 0);
    }
    mesh.Draw();
  });
  program.Unuse();
}

// Draws one mesh with the first definition present, in the order toon, standard, legacy, and
// ignores the others. A toon or standard definition without a program is reported and ends the
// draw; it does not fall through to the next kind.
void CMeshEntity::DrawMeshBuffer(const RenderContext* context, MeshBuffer* mesh, LegacyMaterial* legacy,
                                 const Mat4& model, int mesh_index, StandardMaterialDef* standard,
                                 ToonMaterialDef* toon) {
  if (context == nullptr || mesh == nullptr || !EnsureMeshBuffers(*mesh)) return;
  if (toon != nullptr) {
    if (toon->program == nullptr) {
      GX3D_REPORT("==== de3rido error ==== uber shader is nullptr, please check it!");
      return;
    }
    const SavedDrawState saved;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetMeshCulling(false);  // toon definitions carry no two-sided flag
    toon->program->Use();
    glCullFace(GL_BACK);
    toon->program->UpdateUniforms(toon, context, model);
    // These two calls come after UpdateUniforms, so the body is drawn unblended and with depth
    // writes whatever state that call leaves.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    mesh->Draw();
    toon->program->Unuse();
    if (toon->outline_program != nullptr) {
      toon->outline_program->Use();
      // The outline draws the same buffers again with only the back faces kept, after the body has
      // been drawn.
      glCullFace(GL_FRONT);
      toon->outline_program->UpdateUniforms(toon, context, model);
      mesh->Draw();
      toon->outline_program->Unuse();
    }
    saved.Restore(true);
    return;
  }
  if (standard != nullptr) {
    if (standard->program == nullptr) {
      GX3D_REPORT("==== de3rido error ==== uber shader is nullptr, please check it!");
      return;
    }
    const SavedDrawState saved;
    SetMeshCulling(standard->two_sided != 0);
    standard->program->Use();
    standard->program->UpdateStandardUniforms(standard, context, model);
    // A mode outside 1 to 3 changes nothing, so such a draw keeps the blending and depth writes
    // already in force. With false as the second argument, mode 1 is drawn unblended.
    ApplyStandardRenderMode(standard->render_mode, false);
    mesh->Draw();
    standard->program->Unuse();
    saved.Restore(false);
    return;
  }
  if (legacy != nullptr) DrawLegacy(*context, *mesh, *legacy, model, mesh_index);
}

}  // namespace gxrender
