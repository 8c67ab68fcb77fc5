// The planar shadow: a depth map of the casters seen from light 0, fitted to
// the scene's bounds, and a ground plane that darkens where the map says a
// caster lies between the light and the ground.
#include <cmath>

#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shadow_map.h"
#include "frame_layers.h"
#include "handle_internal.h"
#include "resources/builtin_resource_store.h"

using namespace gxrender;

namespace {

constexpr uint32_t kShadowMapSize = 1024;

// A program id of 0 means the build failed. Returning null keeps the manager's slot empty, so
// EnsureShadowResources tries again on its next call.
CShader* NamedShadowProgram(const char* vertex, const char* fragment) {
  auto* program = new CShader(dovoradad::GetBuiltinScriptString(vertex), dovoradad::GetBuiltinScriptString(fragment));
  if (program->program() == 0) {
    delete program;
    return nullptr;
  }
  return program;
}

// Two triangles over [-10, 10]^2 in the plane z = 0.
std::unique_ptr<MeshBuffer> MakeGroundMesh() {
  auto mesh = std::make_unique<MeshBuffer>(false);
  // Both triangles run counter-clockwise seen from positive z. The two corners on the shared
  // diagonal are repeated, so the indices are simply 0 to 5.
  const float corners[6][2] = {{-10, 10}, {-10, -10}, {10, 10}, {-10, -10}, {10, -10}, {10, 10}};
  for (int i = 0; i < 6; ++i) {
    Vertex v = {};
    v.position[0] = corners[i][0];
    v.position[1] = corners[i][1];
    mesh->vertices.push_back(v);
    mesh->indices.push_back(uint32_t(i));
    BoundingBox::Extend(mesh->bounds, Vec3(corners[i][0], corners[i][1], 0.0f));
  }
  mesh->UploadBuffers(GL_STATIC_DRAW);
  return mesh;
}

// Either flag is enough for the depth map. The ground plane is stricter and needs shadows_enabled.
bool ShadowsWanted(const gx_render_handle_t* handle) { return handle->shadows_enabled || handle->shadows_required; }

// The render state of the shadow passes: the handle's projection with the
// shadow map's matrices and texture.
RenderContext ShadowContext(gx_render_handle_t* handle) {
  RenderContext context =
      de3rido::BuildRenderContext(handle, int(handle->projection_selection), handle->engine_lighting, nullptr);
  return context;
}

// Any object with a node tree that asks for shadows in a visible slot.
bool SceneAsksForShadows(const gx_render_handle_t* handle) {
  for (gx_render_object_t* o : handle->render_objects) {
    if (o->game_object == nullptr) continue;
    bool visible = false;
    // One visible slot is enough; the slots are combined with a logical or.
    for (int i = 0; i < kGxInstanceSlots; ++i) visible = visible || o->visible[i] != 0;
    if (visible && o->game_object->NeedsShadowMap()) return true;
  }
  return false;
}

}  // namespace

namespace de3rido {

// Creates whatever is still missing, so it is cheap to call from each pass. After a failure the
// pieces already made are kept, and the next call resumes with the rest. True means that the map,
// the ground and all three programs exist.
bool EnsureShadowResources(gx_render_handle_t* handle) {
  if (!handle->shadow_map) {
    auto map = std::make_unique<ShadowMap>();
    if (!map->Create(kShadowMapSize)) return false;
    handle->shadow_map = std::move(map);
  }
  if (!handle->shadow_ground) {
    auto ground = std::make_unique<gx_shadow_ground_t>();
    // Picks up an intensity that was set before the ground existed; later changes arrive through
    // gx_set_shadow_intensity.
    ground->intensity = handle->shadow_intensity;
    ground->mesh = MakeGroundMesh();
    handle->shadow_ground = std::move(ground);
  }
  CShaderMgr* manager = handle->shader_manager.get();
  if (manager == nullptr) return false;
  if (manager->shadowGroundShader == nullptr) {
    manager->shadowGroundShader = NamedShadowProgram("vs_shadow_ground_shader", "ps_shadow_ground_shader");
  }
  if (manager->shadowDepthShader == nullptr) {
    manager->shadowDepthShader = NamedShadowProgram("vs_shadow_depth_shader", "ps_shadow_depth_shader");
  }
  if (manager->shadowSkinDepthShader == nullptr) {
    manager->shadowSkinDepthShader = NamedShadowProgram("vs_shadow_skin_depth_shader", "ps_shadow_skin_depth_shader");
  }
  return manager->shadowGroundShader && manager->shadowDepthShader && manager->shadowSkinDepthShader;
}

// Needs scene_bounds computed beforehand, and must run before the ground pass so that the map it
// reads is current.
void ShadowFitAndDepthPass(gx_render_handle_t* handle) {
  if (!ShadowsWanted(handle)) return;
  LightRecord& light = handle->lights[0];
  if (handle->shadow_map) {
    ShadowMap& map = *handle->shadow_map;
    map.FitToBounds(handle->scene_bounds);
    // Light 0 keeps its distance from the fitted target along its direction.
    const float* t = map.GetTarget();
    const float dx = t[0] - light.position[0], dy = t[1] - light.position[1], dz = t[2] - light.position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Target (0,0,0), position (3,4,0) and direction (0,1,0) give distance 5 and the new position
    // (0,5,0). The direction leads from the target to the light and should have length 1; with
    // length 2 the distance would double on each pass. The result is written back to the handle's
    // light 0.
    for (int k = 0; k < 3; ++k) light.position[k] = t[k] + distance * light.direction[k];
    map.SetLightPosition(light.position);
  }
  if (!EnsureShadowResources(handle)) return;
  ShadowMap& map = *handle->shadow_map;
  // Needed again because the map may have been created just above, in which case the fitting block
  // was skipped and the map has no light position yet.
  map.SetLightPosition(light.position);

  // Blending is remembered and put back at the end. The depth and culling settings below are not,
  // so later passes have to set their own.
  const GLboolean blend = glIsEnabled(GL_BLEND);
  glDisable(GL_BLEND);
  glClearDepthf(1.0f);
  // Depth writes must be on, since a masked depth buffer ignores both clears and draws.
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (handle->cull_back_faces) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  map.BeginRender();
  RenderContext context = ShadowContext(handle);
  // The context arrives with the camera's matrices; replacing them makes the casters render as
  // seen from the light.
  context.view = map.light_view();
  context.projection = map.light_projection();
  context.shadow_pass_shader = handle->shader_manager->shadowDepthShader;
  for (gx_render_object_t* o : handle->render_objects) {
    for (int i = 0; i < kGxInstanceSlots; ++i) {
      if (!o->visible[i]) continue;
      // Static meshes and node trees share the plain depth program. Animated entities wait for the
      // second loop, which needs the skinning program.
      if (o->mesh_entity && o->game_object == nullptr) {
        // One entity serves all slots of its object, so the matrix must be set right before each
        // draw.
        o->mesh_entity->set_model_matrix(o->matrices[i]);
        o->mesh_entity->DrawShadowCaster(&context);
      } else if (o->game_object) {
        o->game_object->DrawShadowCasters(&context, o->matrices[i], uint32_t(o->instance_ids[i]));
      }
    }
  }
  context.shadow_pass_shader = handle->shader_manager->shadowSkinDepthShader;
  for (gx_render_object_t* o : handle->render_objects) {
    if (!o->animated_entity) continue;
    for (int i = 0; i < kGxInstanceSlots; ++i) {
      if (!o->visible[i]) continue;
      o->animated_entity->set_model_matrix(o->matrices[i]);
      o->animated_entity->instanceTransform = o->matrices[i];
      o->animated_entity->DrawSceneShadow(&context, uint32_t(o->instance_ids[i]));
    }
  }
  map.EndRender();
  if (blend) glEnable(GL_BLEND);
}

// Blends the ground over the frame with the camera's own view and projection, while the light's
// combined matrix goes in separately for the lookup in the depth map.
void ShadowGroundPass(gx_render_handle_t* handle) {
  if (!handle->shadows_enabled || !EnsureShadowResources(handle)) return;
  gx_shadow_ground_t& ground = *handle->shadow_ground;
  CShader* program = handle->shader_manager->shadowGroundShader;
  MeshBuffer* mesh = ground.mesh.get();
  if (program == nullptr || mesh == nullptr) return;
  // Uploads the mesh again if either buffer is no longer valid, and gives up on the pass if that
  // fails.
  if ((!mesh->vertex_buffer.IsValidBuffer() || !mesh->index_buffer->IsValidBuffer()) &&
      !mesh->UploadBuffers(GL_STATIC_DRAW)) {
    return;
  }
  const RenderContext context = ShadowContext(handle);
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  // The translucent ground must not write depth, or it would hide things drawn later behind it.
  // The previous mask is restored at the end.
  glDepthMask(GL_FALSE);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  program->Use();
  program->SetUniformMatrix4fv("model", 1, false, Mat4::Identity().m, -1);
  program->SetUniformMatrix4fv("view", 1, false, context.view.m, -1);
  program->SetUniformMatrix4fv("projection", 1, false, context.projection.m, -1);
  program->SetUniform1f("UpOffset", -1, ground.up_offset);
  program->SetUniformMatrix4fv("matlightMVP", 1, false, context.light_view_projection.m, -1);
  // A location of -1 means the program has no such sampler, and the bind is then skipped.
  if (context.shadow_map != nullptr && program->shadowmapTex != -1) {
    context.shadow_map->Bind(GL_TEXTURE0);
    glUniform1i(program->shadowmapTex, 0);
  }
  program->SetUniform1f("shadowIntensity", -1, ground.intensity);
  glEnable(GL_BLEND);
  // Ordinary alpha blending: a source alpha of 0.3 keeps 70 percent of the colour already in the
  // frame.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  mesh->Draw();
  program->Unuse();
  if (!blend) glDisable(GL_BLEND);
  glDepthMask(depth_mask);
}

}  // namespace de3rido

void gx_set_shadow_state(gx_render_handle_t* handle, int enabled, int required) {
  if (handle == nullptr) return;
  handle->shadows_enabled = enabled != 0;
  // The scene is asked only during this call, so an object that becomes visible later counts only
  // after the state is set again.
  handle->shadows_required = required != 0 || SceneAsksForShadows(handle);
  // Prepares the resources early when both flags hold. The result can be ignored because the
  // passes call the same function and stop if it fails.
  if (handle->shadows_enabled && handle->shadows_required) de3rido::EnsureShadowResources(handle);
}

// Stored in the handle for a ground that is yet to be made, and copied into the ground if it
// exists, since the pass reads the ground's own value.
void gx_set_shadow_intensity(gx_render_handle_t* handle, float intensity) {
  if (handle == nullptr) return;
  handle->shadow_intensity = intensity;
  if (handle->shadow_ground) handle->shadow_ground->intensity = intensity;
}
