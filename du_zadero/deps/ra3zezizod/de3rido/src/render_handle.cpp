// The render handle: defaults, the flag word, options, callbacks and the
// order in which it is torn down.
#include <cstdio>

#include "FacePinchSupport/face_pinch_support.h"
#include "de3rido/de3rido.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_animator.h"
#include "gxrender/camera_entity.h"
#include "gxrender/debug_render.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/engine_common.h"
#include "gxrender/game_object.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/meta_scene.h"
#include "gxrender/render_target.h"
#include "gxrender/report.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shadow_map.h"
#include "gxrender/sky_box_entity.h"
#include "gxrender/texture.h"
#include "Face3DSupport/face3d_support.h"
#include "handle_internal.h"

using namespace gxrender;

gx_render_object_t::gx_render_object_t() = default;
gx_render_object_t::~gx_render_object_t() {
  // The destructor body runs before the members are destroyed, so the clone leaves its parent
  // while it still exists.
  if (owned_clone) owned_clone->DetachFromParent();
}
gx_shadow_ground_t::gx_shadow_ground_t() = default;
gx_shadow_ground_t::~gx_shadow_ground_t() = default;

// Light 0 gets a position and colours, so there is a usable light before any scene is loaded; for
// the others only the intensity is set here. The diffuse loop stops before alpha, which becomes 1,
// while the specular loop covers all four values.
gx_render_handle_t::gx_render_handle_t() {
  for (LightRecord& light : lights) light.intensity = 1.0f;
  lights[0].position[2] = 100.0f;
  for (int k = 0; k < 3; ++k) lights[0].diffuse[k] = 0.8f;
  lights[0].diffuse[3] = 1.0f;
  for (float& s : lights[0].specular) s = 0.5f;
}
gx_render_handle_t::~gx_render_handle_t() = default;

// The choice is made on each call, so clearing the callback brings the built-in clock back at
// once.
float gx_render_handle_t::Now() const { return clock ? clock() : static_cast<float>(gx3d_now_seconds()); }

namespace {

constexpr char kVersion[] = "ra3zezizod project, Commit ID: 0vu4vu1, Build Time: 2022-07-22T19:43:43";
constexpr float kCreationWidth = 640.0f;
constexpr float kCreationHeight = 480.0f;

}  // namespace

// The caller owns the result and gives it back through gx_destroy_render_handle.
gx_render_handle_t* gx_create_render_handle(uint32_t flags) {
  auto* handle = new gx_render_handle_t();
  handle->shader_manager.reset(new CShaderMgr());
  handle->extensions = std::make_shared<CGLExtensionManager>();
  handle->extensions->Probe();
  // The cache receives a bare pointer to the extension manager, which therefore has to outlive it.
  // Teardown drops the cache before the handle's remaining members.
  handle->cache = std::make_shared<CCacheResourceManager>(handle->extensions.get());
  handle->colliders = std::make_shared<DynamicBoneColliderManager>();
  handle->face3d = std::make_shared<CFace3DSupport>();
  handle->debug_renderer.reset(new DebugRender());

  // Bits 2 to 7 each become one setting, and other bits are ignored. For example 0x24 is binary
  // 100100: bit 2 turns on cull_back_faces and bit 5 multisample.
  handle->cull_back_faces = (flags >> 2) & 1u;
  handle->engine_lighting = (flags >> 3) & 1u;
  handle->visible_occluders = (flags >> 4) & 1u;
  handle->multisample = (flags >> 5) & 1u;
  handle->debug_bounds = (flags >> 6) & 1u;
  handle->up_axis = (flags >> 7) & 1u;

  // The aspect is taken from the sizes as unsigned integers.
  const float aspect = float(uint32_t(kCreationWidth)) / float(uint32_t(kCreationHeight));
  const Vec3 eye(0, 1, 8), target(0, 1, -1), up(0, 1, 0);
  // Both cameras look from (0, 1, 8) along negative z. Slot 0 gets an explicit box, about -1.333
  // to 1.333 across and -1 to 1 in height; slot 1 is the perspective one.
  handle->cameras[0].reset(new CCameraEntity(eye, target, up, -aspect, aspect, -1.0f, 1.0f, 0.1f, 100.0f));
  handle->cameras[1].reset(new CCameraEntity(eye, target, up, 40.0f, 0.1f, 100.0f, aspect));
  CCameraEntity& perspective = *handle->cameras[1];
  // The returned matrix is not used; the call can matter only through its effect on the camera, so
  // it stays ahead of the reads below.
  perspective.GetViewMatrix();
  handle->saved_rotation = perspective.GetRotation();
  handle->saved_projection = perspective.projection();
  handle->saved_position = perspective.GetPosition();
  return handle;
}

// The order matters: render objects, scenes and occluders are released while the cache and face3d
// still exist. The resets spell the order out; left to the delete, members would go in reverse
// order of declaration.
void gx_destroy_render_handle(gx_render_handle_t* handle) {
  if (handle == nullptr) return;
  handle->cameras[0].reset();
  handle->cameras[1].reset();
  std::vector<gx_render_object_t*> objects;
  // Swapping empties the handle's list first, so DestroyScene finds no render objects left to
  // release a second time. Objects that belong to a scene get false as the last argument, just as
  // they do in DestroyScene.
  objects.swap(handle->render_objects);
  for (gx_render_object_t* object : objects) de3rido::ReleaseRenderObject(handle, object, object->metascene == nullptr);
  // Loads still queued would keep the scenes from ever reporting ready:
  // stop the loader threads, then every scene can be destroyed at once.
  handle->cache->Stop();
  // A copy is needed because DestroyScene erases from handle->scenes.
  std::vector<MetaScene*> scenes(handle->scenes);
  for (MetaScene* scene : scenes) de3rido::DestroyScene(handle, scene, false);
  handle->face_program.reset();
  std::vector<gx_render_object_t*> occluders;
  occluders.swap(handle->occluders);
  for (gx_render_object_t* object : occluders) de3rido::ReleaseRenderObject(handle, object, true);
  handle->face3d.reset();
  // The supports are not freed here. They only lose their pointer to the handle, which is about to
  // be deleted.
  for (FacePinchSupport* support : handle->pinch_supports) support->handle = nullptr;
  handle->offscreen.reset();
  handle->flip.reset();
  handle->background_quad.reset();
  handle->sky_box.reset();
  handle->debug_box.reset();
  handle->background_program.reset();
  handle->video_program.reset();
  handle->sky_box_program.reset();
  handle->shadow_map.reset();
  handle->shadow_ground.reset();
  handle->shader_manager.reset();
  handle->debug_renderer->Release();
  handle->camera_animators[0].reset();
  handle->camera_animators[1].reset();
  // Dropped late because releasing objects and scenes above works with the cache.
  handle->cache.reset();
  delete handle;
}

const char* gx_get_engine_version() { return kVersion; }

void gx_set_log_callback(gx_log_callback_t callback) { gx3d_set_log_callback(callback); }

// Returns the callback that was set before, so a caller can put it back later. Passing null
// returns to the built-in clock.
gx_clock_callback_t gx_set_clock_callback(gx_render_handle_t* handle, gx_clock_callback_t callback) {
  if (handle == nullptr) return nullptr;
  gx_clock_callback_t previous = handle->clock;
  handle->clock = callback;
  return previous;
}

// Takes effect through a function that is given no handle, so the switch is not tied to one.
int gx_set_animation_import_switch(void*, uint8_t value) {
  SetRootPositionOnly(value != 0);
  return 0;
}

int gx_set_render_option(gx_render_handle_t* handle, int option, int value) {
  if (handle == nullptr) return 0;
  if (option != 0) {
    GX3D_REPORT("==== de3rido error ==== unsupported option: %d", option);
    return -4;
  }
  // Only the low byte is kept: 257 is stored as 1 and 256 as 0.
  handle->alpha_to_coverage = static_cast<uint8_t>(value & 0xff);
  return 0;
}

void gx_set_async_loading(gx_render_handle_t* handle, uint8_t on) {
  if (handle == nullptr) {
    GX3D_REPORT("==== de3rido error ==== Null render handle");
    return;
  }
  handle->cache->async_loading = on != 0;
}

int gx_set_model_postprocess_preset(gx_render_handle_t* handle, int preset) {
  if (handle == nullptr) return -2;
  // Any preset other than 1 or 2 stores 0 and so clears an earlier choice.
  uint32_t flags = 0;
  if (preset == 1) flags = 0x29b9209u;
  if (preset == 2) flags = 0x8a0269u;
  handle->cache->import_flags_override = flags;
  return 0;
}

int gx_set_render_capability(gx_render_handle_t* handle, int mask) {
  if (handle == nullptr) return -2;
  handle->cache->render_capability_mask = mask;
  return 0;
}

// A null pointer means "next frame". The addition is done unsigned because signed overflow is
// undefined: 2147483647 wraps to -2147483648. A given 64-bit number keeps its low 32 bits, so
// 4294967301 becomes 5.
int gx_set_frame_number(gx_render_handle_t* handle, const int64_t* frame) {
  if (handle == nullptr) return -2;
  if (frame != nullptr) {
    handle->frame_number = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*frame)));
  } else {
    handle->frame_number = static_cast<int32_t>(static_cast<uint32_t>(handle->frame_number) + 1u);
  }
  return 0;
}

int gx_check_render_handle(gx_render_handle_t* handle) { return handle ? 0 : -1; }

// Changes nothing; it only reports and returns 0, so existing callers carry on.
int gx_remove_face3d_support(gx_render_handle_t*) {
  GX3D_REPORT("==== de3rido error ==== gx_remove_face3d_support is deprecated.");
  return 0;
}

int gx_set_render_size(gx_render_handle_t* handle, uint32_t width, uint32_t height) {
  if (handle == nullptr) return 0;
  // Here 1 is the good answer, and every other result becomes 0. The variant with a texture works
  // the other way round: 0 for any result that is not negative, -4 otherwise.
  return de3rido::EnsureRenderTargets(handle, width, height, 0) == 1 ? 1 : 0;
}

int gx_set_render_size_with_texture(gx_render_handle_t* handle, uint32_t width, uint32_t height, uint32_t texture) {
  if (handle == nullptr) return -2;
  return de3rido::EnsureRenderTargets(handle, width, height, texture) < 0 ? -4 : 0;
}
