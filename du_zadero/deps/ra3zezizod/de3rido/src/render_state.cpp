// The render state each draw receives, the render targets sized for the
// frame, and the bounds of everything visible.
#include <cstddef>

#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_entity.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_target.h"
#include "gxrender/report.h"
#include "gxrender/rotation.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shader_program.h"
#include "gxrender/shadow_map.h"
#include "handle_internal.h"
#include "resources/builtin_resource_store.h"

using namespace gxrender;

// The caller record handed to every object's render state is read as the
// occluder record: both must agree field for field.
static_assert(sizeof(BackgroundMaskRecord) == sizeof(OccluderRecord), "background-mask record size");
// The fields are compared by offset: x must fall on the first float of position and headDepth two
// floats further, 8 bytes on with 4-byte floats, which is its third float. Reordering either
// struct stops the build here instead of corrupting draws.
static_assert(offsetof(BackgroundMaskRecord, width) == offsetof(OccluderRecord, image_width) &&
                  offsetof(BackgroundMaskRecord, height) == offsetof(OccluderRecord, image_height) &&
                  offsetof(BackgroundMaskRecord, x) == offsetof(OccluderRecord, position) &&
                  offsetof(BackgroundMaskRecord, headDepth) == offsetof(OccluderRecord, position) + 2 * sizeof(float) &&
                  offsetof(BackgroundMaskRecord, maskTexture) == offsetof(OccluderRecord, segment_mask_texture),
              "background-mask record layout");

namespace {

void CopyVec3(float out[3], const Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

std::unique_ptr<CShader> NamedProgram(const char* vertex, const char* fragment) {
  return std::unique_ptr<CShader>(
      new CShader(dovoradad::GetBuiltinScriptString(vertex), dovoradad::GetBuiltinScriptString(fragment)));
}

// The full-screen quad: two triangles over -1..1 with texture coordinates
// 0..1.
std::unique_ptr<MeshGroup> MakeBackgroundQuad() {
  auto* mesh = new MeshBuffer(false);
  // Each row is x, y, u, v, with u = (x + 1) / 2 and v = (y + 1) / 2, so corner (-1, 1) maps to
  // (0, 1).
  const float corners[4][4] = {{1, 1, 1, 1}, {-1, -1, 0, 0}, {-1, 1, 0, 1}, {1, -1, 1, 0}};
  for (const auto& c : corners) {
    Vertex v = {};
    v.position[0] = c[0];
    v.position[1] = c[1];
    v.uv[0] = c[2];
    v.uv[1] = c[3];
    mesh->vertices.push_back(v);
    BoundingBox::Extend(mesh->bounds, Vec3(c[0], c[1], 0.0f));
  }
  // Both triangles run counter-clockwise, (1,1), (-1,1), (-1,-1) and (1,1), (-1,-1), (1,-1), so
  // they face front under the default GL winding.
  mesh->indices = {0, 2, 1, 0, 1, 3};
  mesh->material_index = 0;
  // The upload has to follow the filling of vertices and indices, because it sends what the
  // vectors hold at this point.
  mesh->UploadBuffers(GL_STATIC_DRAW);
  std::unique_ptr<MeshGroup> group(new MeshGroup());
  group->meshes.push_back(mesh);
  return group;
}

// The new target is built in a local and moved into the handle only on success, so a failed Create
// leaves the previous target in place.
bool MakeOffscreen(gx_render_handle_t* handle, uint32_t width, uint32_t height) {
  std::unique_ptr<COffscreenRenderTarget> target(new COffscreenRenderTarget(handle->extensions.get()));
  // Multisampling needs both the handle's setting and a GLES3 context; otherwise the target is
  // made without it.
  const bool multisample = handle->multisample && handle->extensions->IsGLES3();
  if (!target->Create(COffscreenRenderTarget::kColorTexture | COffscreenRenderTarget::kDepthBuffer, int(width),
                      int(height), multisample, 4)) {
    GX3D_REPORT("==== de3rido error ==== offscreenRT error");
    return false;
  }
  handle->offscreen = std::move(target);
  return true;
}

// Renders into the caller's texture instead of creating one. The id is remembered so that
// EnsureRenderTargets notices when the caller switches to another texture.
bool MakeFlip(gx_render_handle_t* handle, uint32_t width, uint32_t height, uint32_t texture) {
  std::unique_ptr<COffscreenRenderTarget> target(new COffscreenRenderTarget(handle->extensions.get()));
  if (!target->Create(texture, COffscreenRenderTarget::kColorTexture, int(width), int(height), false, 4)) {
    GX3D_REPORT("==== de3rido error ==== flipscreenRT error");
    return false;
  }
  handle->flip = std::move(target);
  handle->flip_texture = texture;
  return true;
}

}  // namespace

namespace de3rido {

// Gathers the state for one pass by value, but the shader manager, cache, extensions and occluder
// record are borrowed pointers. The context should therefore be used at once and not outlive the
// handle's resources.
RenderContext BuildRenderContext(gx_render_handle_t* handle, int camera, bool lighting, void* record) {
  RenderContext context;
  // An index outside the camera range falls back to camera 1, so index 7 is treated as 1 if it is
  // out of range.
  CCameraEntity& c = *handle->cameras[IsCameraIndex(camera) ? camera : 1];
  context.view = c.GetViewMatrix();
  context.camera_world = c.GetWorldMatrix();
  context.projection = c.projection();
  CopyVec3(context.camera_position, c.GetPosition());
  CopyVec3(context.camera_right, c.GetRight());
  CopyVec3(context.camera_up, c.GetUp());
  CopyVec3(context.camera_front, c.GetForward());
  context.near_plane = c.GetNear();
  context.far_plane = c.GetFar();
  // Camera 0 reports a field of view of 0 instead of its own value; the others pass theirs on in
  // degrees.
  context.fov_degrees = camera == 0 ? 0.0f : c.GetFov();
  context.shader_manager = handle->shader_manager.get();
  // Particles of a material without a known program draw with this one.
  if (context.shader_manager)
    context.legacy_shader = context.shader_manager->GetDefaultParticleShader();
  // Without a shadow map these fields keep their defaults. The matrices are copied now, so the
  // light must be placed before the context is built.
  if (handle->shadow_map) {
    context.shadow_map = handle->shadow_map->texture();
    context.light_view = handle->shadow_map->light_view();
    context.light_projection = handle->shadow_map->light_projection();
    context.light_view_projection = handle->shadow_map->light_view_projection();
  }
  context.up_axis_flag = handle->up_axis;
  // Set only when the flag is nonzero: a quarter turn about the x axis.
  if (handle->up_axis) context.up_axis = EulerDegreesToMat3(90.0f, 0.0f, 0.0f);
  context.lighting = lighting;
  for (int i = 0; i < 4; ++i) context.environment_color[i] = handle->environment_color[i];
  context.lights = handle->lights;
  context.directional_light_count = handle->directional_light_count;
  context.point_light_count = handle->point_light_count;
  context.environment_cube = handle->sky_cube;
  context.frame_index = handle->frame_number;
  context.time_seconds = handle->Now();
  // The cast relies on the layout asserts above. A null record stays null, which is what the
  // shadow passes hand in.
  context.occluder = static_cast<OccluderRecord*>(record);
  context.resource_cache = handle->cache.get();
  context.extensions = handle->extensions.get();
  context.texture_rotation = handle->texture_rotation;
  context.alpha_to_coverage = handle->alpha_to_coverage != 0;
  return context;
}

// Returns 1 when a target was made or replaced, 0 when the current ones still fit and -1 when a
// creation failed.
int EnsureRenderTargets(gx_render_handle_t* handle, uint32_t width, uint32_t height, uint32_t texture) {
  // A missing offscreen target marks the first use, when the quad and its two programs are made as
  // well. If that first creation fails, the next call goes through all of it again.
  const bool fresh = !handle->offscreen;
  if (fresh) {
    handle->background_quad = MakeBackgroundQuad();
    handle->background_program = NamedProgram("vs_background_shader", "ps_background_shader");
    handle->video_program = NamedProgram("vs_background_shader", "ps_shader_nv21yuv");
  } else if (!handle->offscreen->SizeChanged(int(width), int(height)) && handle->flip &&
             handle->flip_texture == texture) {
    return 0;
  }
  CheckGLError("_resize_offscreenRT");
  bool changed = false;
  if (fresh || handle->offscreen->SizeChanged(int(width), int(height))) {
    if (!MakeOffscreen(handle, width, height)) return -1;
    changed = true;
  }
  // glIsTexture is false for 0 and for an id that was generated but never bound. The flip target
  // then stays as it is, and this is not an error.
  if (texture != 0 && glIsTexture(texture) &&
      (!handle->flip || handle->flip->SizeChanged(int(width), int(height)) || handle->flip_texture != texture)) {
    if (!MakeFlip(handle, width, height, texture)) return -1;
    changed = true;
  }
  return changed ? 1 : 0;
}

// Built on first use and kept by the handle. Occluders store the returned pointer, so the program
// must outlive them.
CShader* FaceProgram(gx_render_handle_t* handle) {
  if (!handle->face_program) handle->face_program = NamedProgram("vs_face_shader", "ps_face_shader");
  return handle->face_program.get();
}

// Starts from an empty box on each call, so objects that were hidden or removed since the last one
// no longer count.
void ComputeSceneBounds(gx_render_handle_t* handle) {
  handle->scene_bounds.Reset();
  for (gx_render_object_t* o : handle->render_objects) {
    for (int i = 0; i < kGxInstanceSlots; ++i) {
      // An object adds one box for each visible slot, so two visible slots with different matrices
      // widen the scene twice. An invalid box is skipped because it holds no extent to transform.
      if (!o->visible[i] || !o->bounds.IsValid()) continue;
      // Worked on as a copy, since the object's own box must stay in model space for the next slot
      // and the next frame.
      BoundingBox box = o->bounds;
      BoundingBox::Transform(box, o->matrices[i]);
      BoundingBox::Merge(handle->scene_bounds, box);
    }
  }
}

}  // namespace de3rido

// Reports the extent along z of the box last stored by ComputeSceneBounds: z from -2 to 3 gives 5.
// It does not recompute the box, so the value is as old as that call.
int gx_get_scene_depth(gx_render_handle_t* handle, float* depth) {
  if (handle == nullptr || depth == nullptr) return -2;
  *depth = handle->scene_bounds.max.z - handle->scene_bounds.min.z;
  return 0;
}
