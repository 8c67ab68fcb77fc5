// One frame: the update step and the passes that draw background,
// occluders, scenes and render objects into the off-screen target and copy
// the result into the caller's texture.
#include <cstdio>

#include "de3rido/de3rido.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/camera_animator.h"
#include "gxrender/engine_common.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/meta_scene.h"
#include "gxrender/render_target.h"
#include "gxrender/report.h"
#include "gxrender/shader_program.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

uint64_t InstanceKey(uint32_t instance) { return uint64_t(instance) << 32; }

// Width x height RGBA rows, bottom row first, from the target's colour
// texture: a multisampled target can only be read once it is resolved. A
// pixel-pack buffer the caller left bound is set aside for the copy.
void ReadResolved(GLuint texture, uint32_t width, uint32_t height, uint8_t* out) {
  GLint pack_buffer = 0, framebuffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, out);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
  glDeleteFramebuffers(1, &fbo);
}

void ReadBound(uint32_t width, uint32_t height, uint8_t* out) {
  GLint pack_buffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, out);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
}

// Scenes, then every visible instance of every object, to time t.
void UpdateScenesAndObjects(gx_render_handle_t* handle, float t) {
  for (MetaScene* scene : handle->scenes) {
    if (scene->active) scene->Update(Mat4::Identity(), handle->up_axis, handle->frame_number, t);
  }
  for (gx_render_object_t* o : handle->render_objects) {
    for (int i = 0; i < kGxInstanceSlots; ++i) {
      if (!o->visible[i]) continue;
      const uint32_t id = uint32_t(o->instance_ids[i]);
      if (o->animated && o->animated_entity) {
        o->animated_entity->set_model_matrix(o->matrices[i]);
        o->animated_entity->AdvanceInstanceClock(InstanceKey(id), handle->frame_number, t);
        o->animated_entity->UpdateInstance(InstanceKey(id), handle->frame_number, t);
      }
      if (o->game_object) {
        if (o->metascene && handle->particle_scenes) {
          o->metascene->UpdateParticleSockets(o->matrices[i], id, handle->frame_number, t);
        }
        o->game_object->Update(o->matrices[i], handle->up_axis, id, handle->frame_number, t);
      }
    }
    if (o->game_object) o->game_object->SimulateParticles(Mat4::Identity(), t);
  }
}

void DrawInstances(gx_render_handle_t* handle, gx_render_object_t* o, CMeshEntity* entity,
                   const RenderContext& context, int pass, float time) {
  if (o->draw_callback) o->draw_callback(handle, o, 2, time);
  for (int i = 0; i < kGxInstanceSlots; ++i) {
    if (!o->visible[i]) continue;
    entity->set_model_matrix(o->matrices[i]);
    // A skinned entity walks its scene from its instance transform, not from
    // the model matrix: both carry the slot's placement.
    if (entity == o->animated_entity.get()) o->animated_entity->instanceTransform = o->matrices[i];
    entity->DrawPass(&context, pass, o->instance_ids[i]);
  }
  if (o->draw_callback) o->draw_callback(handle, o, 4, time);
}

// Steps after the background: scenes and objects in both passes, with the
// hooks of the shadow and debug layers between them.
void DrawContent(gx_render_handle_t* handle, void* record, float time) {
  de3rido::ScenesPass(handle, 0);
  de3rido::ObjectsPass(handle, 0, record, time);
  glDisable(GL_BLEND);
  CheckGLError("gx_render_objects_to_texture - 2.1");
  de3rido::DebugBoundsPass(handle);
  de3rido::ShadowGroundPass(handle);
  de3rido::ScenesPass(handle, 1);
  de3rido::ObjectsPass(handle, 1, record, time);
}

// Models that finished loading, the scene bounds and the shadow passes, then
// the off-screen target bound with the frame's clear values, depth and
// culling state. Returns the caller's depth write mask.
GLboolean StartFrame(gx_render_handle_t* handle) {
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  de3rido::FinishLoadedObjects(handle);
  de3rido::ComputeSceneBounds(handle);
  de3rido::ShadowFitAndDepthPass(handle);
  handle->offscreen->Begin();
  glClearColor(0, 0, 0, 1);
  glClearDepthf(1.0f);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (handle->cull_back_faces) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
  return depth_mask;
}

// After the content: resolve, copy through the flip target, leave GL clean.
void FinishFrame(gx_render_handle_t* handle, int flip, GLboolean depth_mask) {
  handle->offscreen->End();
  CheckGLError("gx_render_objects_to_texture - 2.2");
  if (handle->flip) {
    handle->flip->Begin();
    de3rido::BackgroundPass(handle, handle->offscreen->GetTextureId(), 0, flip);
    handle->flip->End();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDepthMask(depth_mask);
  CheckGLError("gx_render_objects_to_texture - 3");
}

// Read-back (bottom row first, after the resolve when multisampled), then
// the copy into the destination.
void EndFrame(gx_render_handle_t* handle, uint32_t width, uint32_t height, int flip, GLboolean depth_mask,
              uint8_t* read_back) {
  const bool resolve_first = handle->offscreen->multisampled();
  if (read_back != nullptr && !resolve_first) ReadBound(width, height, read_back);
  FinishFrame(handle, flip, depth_mask);
  if (read_back != nullptr && resolve_first) ReadResolved(handle->offscreen->GetTextureId(), width, height, read_back);
}

}  // namespace

namespace de3rido {

void ScenesPass(gx_render_handle_t* handle, int pass) {
  if (handle->scenes.empty()) return;
  const RenderContext context = BuildRenderContext(handle, 1, true, nullptr);
  for (MetaScene* scene : handle->scenes) scene->Draw(&context, Mat4::Identity(), pass);
}

void ObjectsPass(gx_render_handle_t* handle, int pass, void* record, float time) {
  for (gx_render_object_t* o : handle->render_objects) {
    const RenderContext context = BuildRenderContext(handle, o->projection, o->lighting != 0, record);
    // Once per frame (the opaque pass) while the cameras differ.
    if (pass == 0 && uint32_t(o->projection) != handle->projection_selection) {
      GX3D_REPORT("==== de3rido info ==== handle use %d projection, while render object #%s is: %d",
                  int(handle->projection_selection), o->name.c_str(), o->projection);
    }
    if (o->animated && o->animated_entity) {
      DrawInstances(handle, o, o->animated_entity.get(), context, pass, time);
    } else if (o->mesh_entity && o->game_object == nullptr) {
      DrawInstances(handle, o, o->mesh_entity.get(), context, pass, time);
    } else if (o->game_object) {
      if (o->draw_callback) o->draw_callback(handle, o, 2, time);
      for (int i = 0; i < kGxInstanceSlots; ++i) {
        if (!o->visible[i]) continue;
        const uint32_t id = uint32_t(o->instance_ids[i]);
        if (o->metascene && handle->particle_scenes) {
          o->metascene->UpdateParticleSockets(o->matrices[i], id, handle->frame_number, time);
        }
        o->game_object->Draw(&context, o->matrices[i], pass, id);
      }
      if (o->draw_callback) o->draw_callback(handle, o, 4, time);
    }
  }
}

}  // namespace de3rido

int gx_update_render_objects(gx_render_handle_t* handle) {
  if (handle == nullptr) return -2;
  const float t = handle->Now();
  for (gx_render_object_t* o : handle->render_objects) {
    if (o->animated_entity) o->animated_entity->SetDynamicBoneWorldMatrix(o->matrices[0], 0);
    if (o->game_object) o->game_object->UpdateDynamicBoneWorldMatrix(o->matrices[0], 0);
  }
  UpdateScenesAndObjects(handle, t);
  for (auto& animator : handle->camera_animators) {
    if (animator && animator->Update(t) == 2) animator.reset();
  }
  return 0;
}

int gx_render_objects_to_texture(gx_render_handle_t* handle, uint32_t source, uint32_t width, uint32_t height,
                                 int rotation, int flip, int front_facing, int clear_depth, uint32_t mask,
                                 uint32_t destination, uint8_t* read_back, void* record) {
  if (handle == nullptr) return -2;
  if (!glIsTexture(destination)) {
    GX3D_REPORT("==== de3rido error ==== the destination texture handle is not valid.\n");
    return -4;
  }
  CheckGLError("gx_render_objects_to_texture - 1");
  if (de3rido::EnsureRenderTargets(handle, width, height, destination) < 0) return -4;
  CheckGLError("gx_render_objects_to_texture - 1.1");
  const GLboolean depth_mask = StartFrame(handle);
  // The background covers every pixel, so colour is never cleared.
  if (clear_depth) glClear(GL_DEPTH_BUFFER_BIT);
  CheckGLError("gx_render_objects_to_texture - 1.2");
  de3rido::BackgroundPass(handle, source, rotation, flip);
  if (handle->background_mask_pass) de3rido::SkyBoxPass(handle, mask, front_facing);
  de3rido::OccluderPasses(handle);
  de3rido::DebugRendererPass(handle);
  const float t = handle->Now();
  CheckGLError("gx_render_objects_to_texture - 2");
  DrawContent(handle, record, t);
  EndFrame(handle, width, height, flip, depth_mask, read_back);
  return 0;
}

int gx_render_objects_to_texture_nv21(gx_render_handle_t* handle, uint32_t luma, uint32_t chroma, uint32_t width,
                                      uint32_t height, int rotation, int flip, uint32_t destination,
                                      uint8_t* read_back) {
  if (handle == nullptr) return -2;
  if (!glIsTexture(luma) || !glIsTexture(chroma)) {
    std::printf("[Fail] the source texture handle is not valid.\n");
    return -4;
  }
  if (!glIsTexture(destination)) {
    std::printf("[Fail] the destination texture handle is not valid.\n");
    return -4;
  }
  if (de3rido::EnsureRenderTargets(handle, width, height, destination) < 0) return -4;
  const GLboolean depth_mask = StartFrame(handle);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  de3rido::VideoBackgroundPass(handle, luma, chroma, rotation, flip);
  de3rido::OccluderPasses(handle);
  de3rido::DebugRendererPass(handle);
  // The update steps of the scenes and objects, on the wall clock.
  const float t = static_cast<float>(gx3d_now_seconds());
  UpdateScenesAndObjects(handle, t);
  de3rido::ScenesPass(handle, 0);
  de3rido::ObjectsPass(handle, 0, nullptr, t);
  de3rido::SkyBoxPass(handle, 0, 0);
  glDisable(GL_BLEND);
  de3rido::DebugBoundsPass(handle);
  de3rido::ShadowGroundPass(handle);
  de3rido::ScenesPass(handle, 1);
  de3rido::ObjectsPass(handle, 1, nullptr, t);
  EndFrame(handle, width, height, flip, depth_mask, read_back);
  return 0;
}
