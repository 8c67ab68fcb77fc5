// Skinned entity: colour draws through legacy, standard, toon and pass-based
// materials, and the shadow-depth draws.
#include <assimp/scene.h>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/base_material.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_draw_util.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/rotation.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shader_program.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {

// Attribute index of the face mesh's client-side texture coordinates. The array behind it lives
// only as long as one submesh's draw, so the index has to be disabled again before the next one.
constexpr GLuint kAnimatedTexCoord1 = 9;
constexpr char kIndexPast[] = "==== de3rido error ==== FATAL, mesh index excceeds aiscene[%d]/mesh_buffer[%d] limit.";
constexpr char kNoShader[] = "==== de3rido error ==== no shader available for current material.";

bool HasBones(const aiMesh* mesh) { return mesh && mesh->mBones && mesh->mNumBones > 0; }

// Switches culling on or off but does not choose the face; whichever face glCullFace last selected
// is the one culled.
void SetAnimatedCulling(bool twoSided) {
  if (twoSided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
}

void SetEnabled(GLenum cap, GLboolean on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

// The count passed is in four-float vectors, not floats or bones: a palette of 24 floats is sent
// as 6 vectors. The program must be in use.
void UploadPalette(CShader& program, const std::vector<float>& palette) {
  program.SetUniform4fv("skinningMatrix", static_cast<int>(palette.size() / 4), palette.data(), -1);
}

// Locations are looked up by name on each call, and a uniform the program lacks (-1) is skipped.
// Without an occluder only useOccu is written, as 0, so a value of 1 left by an earlier draw
// cannot survive. Binding the mask leaves `unit` as the active texture unit.
void SetOccluderUniforms(GLuint program, const RenderContext& context, int unit) {
  const GLint use = glGetUniformLocation(program, "useOccu");
  const OccluderRecord* occluder = context.occluder;
  if (!occluder) {
    if (use != -1) glUniform1i(use, 0);
    return;
  }
  if (use != -1) glUniform1i(use, 1);
  const GLint width = glGetUniformLocation(program, "imageWidth");
  const GLint height = glGetUniformLocation(program, "imageHeight");
  const GLint mask = glGetUniformLocation(program, "segmentMask");
  const GLint position = glGetUniformLocation(program, "occuPos");
  if (width != -1) glUniform1f(width, float(occluder->image_width));
  if (height != -1) glUniform1f(height, float(occluder->image_height));
  if (mask != -1) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, occluder->segment_mask_texture);
    glUniform1i(mask, unit);
  }
  if (position != -1) glUniform3fv(position, 1, occluder->position);
}

CTexture* WhiteOf(const RenderContext& context) {
  return context.resource_cache ? context.resource_cache->GetWhiteColorTexture() : nullptr;
}

// A missing texture is replaced by the cache's white one, so a shader that multiplies by the
// sample still gets a neutral value. With neither, unit 0 keeps its earlier binding.
void BindDiffuse(CShader& program, CTexture* texture, const RenderContext& context) {
  if (program.texture0 == -1) return;
  CTexture* t = texture ? texture : WhiteOf(context);
  if (t) t->Bind(GL_TEXTURE0);
  glUniform1i(program.texture0, 0);
}

}  // namespace

// Finds the scene mesh and GL buffer that share one index. An index past either list is reported;
// a mesh without bones or a null buffer gives false silently, so callers simply skip it.
// pastMessage must hold two %d, filled with the two list sizes.
bool CAnimatedMeshEntity::SkinnedSubmesh(int index, const char* pastMessage, const aiMesh*& mesh,
                                         MeshBuffer*& buffer) const {
  const aiScene* scene = mesh_->scene;
  const std::vector<MeshBuffer*>& buffers = mesh_->meshGroup->meshes;
  // The negative test comes first because the casts below would turn -1 into a huge unsigned
  // value. Both lists are checked since their lengths may differ: with 3 scene meshes and 2
  // buffers, index 2 is rejected.
  if (index < 0 || !scene || !scene->mMeshes || unsigned(index) >= scene->mNumMeshes ||
      size_t(index) >= buffers.size()) {
    GX3D_REPORT(pastMessage, scene ? int(scene->mNumMeshes) : 0, int(buffers.size()));
    return false;
  }
  mesh = scene->mMeshes[index];
  buffer = buffers[size_t(index)];
  return HasBones(mesh) && buffer != nullptr;
}

// Skins in main memory and overwrites the vertex buffer from offset 0, so the GL buffer must exist
// before the call. skinnedVertices_ is scratch space shared by all submeshes of the entity; its
// content is valid only until the next call.
void CAnimatedMeshEntity::SkinOnCpu(const SubmeshMapping& mapping, size_t slot, uint32_t instanceId,
                                    MeshBuffer& buffer) {
  SkinVertices(buffer.vertices, animator_->ComputeSkinMatrices(mapping, nullptr, instanceId, slot), false,
               skinnedVertices_);
  buffer.bounds.Reset();
  buffer.vertex_buffer.UpdateContent(0, static_cast<int64_t>(skinnedVertices_.size()) * int64_t(sizeof(Vertex)),
                                     skinnedVertices_.data());
}

// Draws each skinned submesh of one node with the first kind of material that applies: the
// standard definition, then the toon one, then a legacy record. passIndex filters only the toon
// and legacy branches. A submesh that cannot be drawn is skipped and the loop goes on with the
// next.
void CAnimatedMeshEntity::DrawNode(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& mapping,
                                   LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef* toon,
                                   const Mat4& model, int passIndex, uint32_t instanceId) {
  AssimpSceneAnimator* a = Animator();
  if (!a) {
    GX3D_REPORT("==== de3rido error ==== Failed, The renderNode %s is a skinnedmeshrender, but has zero bones",
                mapping ? mapping->nodeName.c_str() : "null");
    return;
  }
  if (!context || !mapping) return;
  if (!a->HasInstance(instanceId)) a->CreateInstance(instanceId);
  CheckGLError("skinanimition RenderNodeMesh - 1");
  const Mat3 upAxis = context->up_axis_flag ? EulerDegreesToMat3(90.0f, 0.0f, 0.0f) : Mat3();
  for (size_t slot = 0; slot < mapping->meshIndices.size(); ++slot) {
    const int index = mapping->meshIndices[slot];
    CheckGLError("skinanimition RenderNodeMesh - 2.1");
    const aiMesh* mesh = nullptr;
    MeshBuffer* buffer = nullptr;
    if (!SkinnedSubmesh(index, kIndexPast, mesh, buffer)) continue;
    // The limit is inclusive: with a boneLimit of 60, a mesh of 60 bones is skinned in the shader
    // and one of 61 on the CPU. The palette stays empty in the second case.
    const bool gpu = int64_t(mesh->mNumBones) <= boneLimit;
    std::vector<float> palette;
    if (gpu) palette = a->ComputePackedSkinMatrices(*mapping, nullptr, instanceId, slot);
    CheckGLError("skinanimition RenderNodeMesh - 2.2");
    // This has to precede SkinOnCpu, which writes into the vertex buffer. The dynamic usage hint
    // suits buffers that are rewritten for each CPU-skinned draw.
    if (!EnsureMeshBuffers(*buffer, GL_DYNAMIC_DRAW)) {
      GX3D_REPORT("==== de3rido error ==== VBO not ready for current object: %s", mapping->nodeName.c_str());
      continue;
    }
    if (standard) {
      // CPU-skinned vertices are already posed, so they need the program without bone matrices;
      // the skinning one would deform them a second time.
      CShaderProgram* program = gpu ? standard->program : standard->unskinned_program;
      if (!program) {
        GX3D_REPORT(kNoShader);
        continue;
      }
      CheckGLError("skinanimition RenderNodeMesh - 2.3");
      program->Use();
      SetAnimatedCulling(standard->two_sided != 0);
      CheckGLError("skinanimition RenderNodeMesh - 2.4");
      if (gpu) {
        // The palette travels inside the definition, so it must be stored before the uniform
        // update that follows.
        standard->skinning = palette;
      } else {
        SkinOnCpu(*mapping, slot, instanceId, *buffer);
      }
      program->UpdateStandardUniforms(standard, context, model);
      // The mask goes on a unit above the material's own count, which keeps it off their bindings:
      // with 5 units in use it takes unit 6.
      SetOccluderUniforms(program->program(), *context, standard->texture_unit_count + 1);
      CheckGLError("skinanimition RenderNodeMesh - 2.5");
      ApplyStandardRenderMode(standard->render_mode, context->occluder != nullptr);
      CheckGLError("skinanimition RenderNodeMesh - 2.6");
      buffer->Draw();
      program->Unuse();
      continue;
    }
    if (!toon) {
      // Legacy material record.
      CheckGLError("skinanimition RenderNodeMesh - 2.7");
      // A material given by the caller overrides the one attached to the buffer.
      LegacyMaterial* material = legacy ? legacy : MaterialOf(*buffer);
      CheckGLError("skinanimition RenderNodeMesh - 2.71");
      // The transparent flag doubles as the pass number, so opaque records (0) draw in pass 0 and
      // transparent ones (1) in pass 1. A buffer without a material is skipped without a report.
      if (!material || int(material->transparent) != passIndex) continue;
      const bool faceMesh = material->faceMesh != 0 && index == face_mesh_index_;
      CShader* program = nullptr;
      CShaderMgr* manager = context->shader_manager;
      if (manager) {
        if (gpu) {
          // A material's own program is honoured only for shader skinning. CPU-skinned meshes
          // choose among four built-in programs, by legacy lights and by the presence of a normal
          // map.
          program = material->program ? material->program : manager->GetSkinningShader();
        } else if (material->useLegacyLights) {
          program = material->normalTexture ? manager->GetDiffSpecBumpEnvLightShader() : manager->GetDiffSpecEnvLightShader();
        } else {
          program = material->normalTexture ? manager->GetDiffSpecBumpEnvShader() : manager->GetDiffSpecEnvShader();
        }
      }
      if (!program) {
        GX3D_REPORT("==== de3rido error ==== select shader failed, node name: %s", mesh->mName.C_Str());
        continue;
      }
      CheckGLError("skinanimition RenderNodeMesh - 2.72");
      SetAnimatedCulling(material->twoSided != 0);
      CheckGLError("skinanimition RenderNodeMesh - 2.73");
      program->Use();
      CheckGLError("skinanimition RenderNodeMesh - 2.9");
      if (faceMesh) {
        Mat4 m;
        // The face matrix already maps the mesh to its final position, so it serves as both the
        // model and the combined matrix, and the inverse view is the identity. The scene's camera
        // plays no part, which is why a fixed viewer at (0, 0, -1) is uploaded.
        if (GetInstanceFaceMeshMatrix(int(instanceId), m)) {
          if (program->matProjViewModel != -1) glUniformMatrix4fv(program->matProjViewModel, 1, GL_FALSE, m.m);
          if (program->matModel != -1) glUniformMatrix4fv(program->matModel, 1, GL_FALSE, m.m);
          if (program->matInvView != -1) glUniformMatrix4fv(program->matInvView, 1, GL_FALSE, Mat4::Identity().m);
          if (program->matUpAxis != -1) glUniformMatrix3fv(program->matUpAxis, 1, GL_FALSE, upAxis.m);
          if (program->texRotate != -1) glUniform1i(program->texRotate, context->texture_rotation);
          const float world[3] = {0.0f, 0.0f, -1.0f};
          program->SetUniform3fv("camPosWorld", 1, world, -1);
          const Mat4 inverse = Mat4::Inverse(m);
          // This is the inverse matrix applied to (0, 0, -1) as a direction: minus its third
          // column, with the translation left out. An identity matrix gives (0, 0, -1) back.
          const float local[3] = {-inverse[8], -inverse[9], -inverse[10]};
          program->SetUniform3fv("camPosModel", 1, local, -1);
          program->ApplyLegacyMaterial(material, *context, m, false, true);
        }
      } else {
        program->ApplyLegacyMaterial(material, *context, model, true, true);
      }
      CheckGLError("skinanimition RenderNodeMesh - 2.11");
      std::vector<float> uvs;  // texCoord1 client array, alive until the draw ends
      if (faceMesh) {
        current_instance_ = int32_t(instanceId);
        if (!BindFaceMesh(*program, *material, buffer->vertices.size(), uvs)) {
          // The client array goes away with this scope: never leave it enabled.
          glDisableVertexAttribArray(kAnimatedTexCoord1);
          continue;
        }
      }
      // Skinning comes after the face-mesh binding, so a submesh whose binding fails costs no
      // palette upload or CPU skinning.
      if (gpu) {
        UploadPalette(*program, palette);
      } else {
        SkinOnCpu(*mapping, slot, instanceId, *buffer);
      }
      CheckGLError("skinanimition RenderNodeMesh - 2.12");
      // Set last so that it overrides the culling chosen from twoSided above: the face mesh is
      // drawn opaque, from both sides, and writes depth.
      if (faceMesh) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
      }
      buffer->Draw();
      CheckGLError("skinanimition RenderNodeMesh - 2.13");
      // Runs for ordinary submeshes too, where it changes nothing that the draw needed. After a
      // face mesh it stops later draws from reading `uvs`, which is freed at the end of this
      // iteration.
      glDisableVertexAttribArray(kAnimatedTexCoord1);
      program->Unuse();
      continue;
    }
    // Toon definition: flat colour, then the outline.
    if (passIndex != int(toon->pass_index)) continue;
    // The state is read before the first change below, so that the lambda can put back blending,
    // culling, the culled face and the depth mask. The colour mask is not saved but set to all
    // channels, and the blend function and depth test are outside what it restores.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    GLint cullMode = GL_BACK;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    auto restore = [&] {
      SetEnabled(GL_BLEND, blend);
      SetEnabled(GL_CULL_FACE, cull);
      glCullFace(GLenum(cullMode));
      glDepthMask(depthMask);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    };
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    CShaderProgram* program = gpu ? toon->program : toon->unskinned_program;
    // From here on, each way out of the iteration must call restore(), since blending and depth
    // writes have already been changed.
    if (!program) {
      GX3D_REPORT(kNoShader);
      restore();
      continue;
    }
    if (gpu) {
      toon->skinning = palette;
    } else {
      // One upload serves both toon draws, because the outline below draws the same buffer again.
      SkinOnCpu(*mapping, slot, instanceId, *buffer);
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    program->Use();
    program->UpdateUniforms(toon, context, model);
    buffer->Draw();
    program->Unuse();
    if (toon->outline_program) {
      toon->outline_program->Use();
      // With front faces culled only the far side of the mesh is drawn. The flat draw has already
      // written its depth, so the depth test can hide the outline where the body covers it and
      // leave it visible around the silhouette.
      glCullFace(GL_FRONT);
      glDisable(GL_BLEND);
      toon->outline_program->UpdateUniforms(toon, context, model);
      buffer->Draw();
      toon->outline_program->Unuse();
    }
    restore();
  }
  CheckGLError("skinanimition RenderNodeMesh - 3");
}

// Counterpart of DrawNode for pass-based materials: it settles how the submesh is skinned and
// leaves program choice, state and drawing to material->Render. passIndex is ignored here.
void CAnimatedMeshEntity::DrawNodeWithMaterial(const RenderContext* context,
                                               const std::shared_ptr<SubmeshMapping>& mapping, BaseMaterial* material,
                                               const Mat4& model, int /*passIndex*/, uint32_t instanceId) {
  AssimpSceneAnimator* a = Animator();
  if (!a) {
    GX3D_REPORT("==== de3rido error ==== Failed, The render node %s is a skinnedmeshrender, but has zero bones",
                mapping ? mapping->nodeName.c_str() : "null");
    return;
  }
  if (!context || !mapping || !material) return;
  if (!a->HasInstance(instanceId)) a->CreateInstance(instanceId);
  CheckGLError("skinanimation RenderNodeMesh - 1");
  // The material's passes choose their program from this flag.
  RenderContext& shared = const_cast<RenderContext&>(*context);
  for (size_t slot = 0; slot < mapping->meshIndices.size(); ++slot) {
    const int index = mapping->meshIndices[slot];
    CheckGLError("skinanimation RenderNodeMesh - 2.1");
    const aiMesh* mesh = nullptr;
    MeshBuffer* buffer = nullptr;
    if (!SkinnedSubmesh(index, "==== de3rido error ==== FATAL, mesh index excceeds aiscene[%d]/mesh_buffer[%d] limit",
                        mesh, buffer))
      continue;
    const bool gpu = int64_t(mesh->mNumBones) <= boneLimit;
    // Must be set for each submesh before Render, as one node can mix both kinds: with a limit of
    // 60, submeshes of 40 and 90 bones need true and then false. The context keeps the last value
    // after the loop.
    shared.gpu_skinning = gpu;
    CheckGLError("skinanimation RenderNodeMesh - 2.2");
    if (!EnsureMeshBuffers(*buffer, GL_DYNAMIC_DRAW)) {
      GX3D_REPORT("==== de3rido error ==== VBO not ready for current object: %s", mapping->nodeName.c_str());
      return;
    }
    std::vector<float> palette;
    if (gpu) {
      palette = a->ComputePackedSkinMatrices(*mapping, nullptr, instanceId, slot);
    } else {
      SkinOnCpu(*mapping, slot, instanceId, *buffer);
    }
    material->Render(*buffer, *context, model, palette);
  }
}

void CAnimatedMeshEntity::DrawScene(const RenderContext* context, int passIndex, uint32_t instanceId) {
  if (!context || !Animator()) return;
  // The instance id fills the upper 32 bits and the lower half stays zero, so instance 3 gives
  // 0x300000000.
  const uint64_t key = uint64_t(instanceId) << 32;
  if (!GetPlayState(key, context->time_seconds)) return;
  StepPlayback(key, context->frame_index);
  // Asked again because playback has just been stepped; the walk below needs an animator that is
  // still there.
  if (!Animator()) return;
  // The submesh draws change blending and depth writes, so both are saved once around the whole
  // walk. Culling is not, and stays as the last draw left it.
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  // All three material arguments are null, which sends each submesh to the legacy branch of
  // DrawNode with the material attached to its own buffer.
  WalkScene(instanceTransform, [&](const aiNode* node, const Mat4& world) {
    if (node->mNumMeshes > 0) DrawNode(context, MappingOfNode(node), nullptr, nullptr, nullptr, world, passIndex, instanceId);
  });
  SetEnabled(GL_BLEND, blend);
  glDepthMask(depthMask);
}

// Playback is not stepped here, so casters are drawn in the pose the animator currently holds.
// shadow_pass_shader only acts as a switch; the programs used come from the shader manager, and
// both must exist because a node may need either one.
void CAnimatedMeshEntity::DrawSceneShadow(const RenderContext* context, uint32_t instanceId) {
  if (!context || !context->shadow_pass_shader || !Animator()) return;
  if (!context->shader_manager || !context->shader_manager->shadowDepthShader ||
      !context->shader_manager->shadowSkinDepthShader)
    return;
  WalkScene(instanceTransform, [&](const aiNode* node, const Mat4& world) {
    DrawNodeShadow(context, MappingOfNode(node), nullptr, nullptr, world, instanceId);
  });
}

namespace {
// What a depth draw takes from a material: the values for alpha testing, so that cut-out parts can
// be left out of the shadow. The callers fill it by position, so the field order matters.
struct ShadowInputs {
  float alphaTestRef;
  float uvScale;
  CTexture* texture;
};
}  // namespace

// Shared by both shadow entry points, which differ in where the material values come from and in
// whether the depth function is set. materialOf fills the inputs and answers whether there was a
// material; on false the uniforms and the texture are left untouched, but the submesh is still
// drawn.
template <typename MaterialOfBuffer>
static void DrawShadowLoop(CAnimatedMeshEntity& entity, AssimpSceneAnimator& a,
                           const RenderContext& context, const SubmeshMapping& mapping, const Mat4& model,
                           uint32_t instanceId, bool depthFunc, MaterialOfBuffer materialOf) {
  CShaderMgr* manager = context.shader_manager;
  if (!manager) return;
  // Computed once, since all submeshes of a node share the model matrix. View and projection are
  // the context's own, so they must already be those of the depth pass.
  const Mat4 mvp = Mat4::Multiply(Mat4::Multiply(context.projection, context.view), model);
  for (size_t slot = 0; slot < mapping.meshIndices.size(); ++slot) {
    const int index = mapping.meshIndices[slot];
    const aiMesh* mesh = nullptr;
    MeshBuffer* buffer = nullptr;
    if (!entity.SkinnedSubmesh(index, kIndexPast, mesh, buffer)) continue;
    const bool gpu = int64_t(mesh->mNumBones) <= entity.boneLimit;
    CShader* program = gpu ? manager->shadowSkinDepthShader : manager->shadowDepthShader;
    if (!program) continue;
    program->Use();
    if (program->matProjViewModel != -1) glUniformMatrix4fv(program->matProjViewModel, 1, GL_FALSE, mvp.m);
    if (gpu) UploadPalette(*program, a.ComputePackedSkinMatrices(mapping, nullptr, instanceId, slot));
    ShadowInputs inputs{0.0f, 1.0f, nullptr};
    if (materialOf(*buffer, inputs)) {
      // The cast to a signed type lets a "not found" location compare equal to -1 even if the
      // field is stored unsigned.
      const GLint alpha = static_cast<GLint>(program->alphaTestRef);
      if (alpha != -1) glUniform1f(alpha, inputs.alphaTestRef);
      program->SetUniform1f(program->scaleUV, inputs.uvScale);
      BindDiffuse(*program, inputs.texture, context);
    }
    if (EnsureMeshBuffers(*buffer, GL_DYNAMIC_DRAW)) {
      // The state is set again for each submesh and not restored afterwards, so later passes must
      // set what they depend on.
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      if (depthFunc) glDepthFunc(GL_LEQUAL);
      glDisable(GL_BLEND);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      buffer->Draw();
    }
    program->Unuse();
  }
}

void CAnimatedMeshEntity::DrawNodeShadow(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& mapping,
                                         LegacyMaterial* legacy, StandardMaterialDef* standard, const Mat4& model,
                                         uint32_t instanceId) {
  AssimpSceneAnimator* a = Animator();
  if (!a || !context || !mapping) return;
  // A transparent legacy override or a standard definition in render mode 2 casts no shadow, and
  // the whole node is left out.
  if ((legacy && legacy->transparent) || (standard && standard->render_mode == 2)) return;
  DrawShadowLoop(*this, *a, *context, *mapping, model, instanceId, true,
                 [&](const MeshBuffer& buffer, ShadowInputs& out) {
                   const LegacyMaterial* m = legacy ? legacy : MaterialOf(buffer);
                   if (!m) return false;
                   out = {m->alphaTestRef, m->uvScale, m->diffuseTexture};
                   return true;
                 });
}

void CAnimatedMeshEntity::DrawNodeShadowWithMaterial(const RenderContext* context,
                                                     const std::shared_ptr<SubmeshMapping>& mapping,
                                                     BaseMaterial* material, const Mat4& model, uint32_t instanceId) {
  AssimpSceneAnimator* a = Animator();
  if (!a || !context || !mapping) return;
  // Passing false keeps the caller's depth function, whereas DrawNodeShadow forces GL_LEQUAL. A
  // null material still casts a shadow, only without alpha-test inputs.
  DrawShadowLoop(*this, *a, *context, *mapping, model, instanceId, false,
                 [&](const MeshBuffer&, ShadowInputs& out) {
                   if (!material) return false;
                   out = {material->GetAlphaTestRef(), material->GetUVScale(), material->GetMainTexture()};
                   return true;
                 });
}

}  // namespace gxrender
