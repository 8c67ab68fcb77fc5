// The records behind the engine interface: the render handle, which owns
// everything the engine draws with, and the render object with its ten
// instance slots. Internal to the library (the effect engine's 3D modules
// are the only callers); every operation runs on the caller's GL thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "de3rido/face3d_bridge.h"
#include "gxrender/math.h"
#include "gxrender/render_context.h"

namespace gxrender {
class CAnimatedMeshEntity;
class CCacheResourceManager;
class CCameraEntity;
class CCubeTexture;
class CGLExtensionManager;
class CMeshEntity;
class COffscreenRenderTarget;
class CShader;
class CShaderMgr;
class CSkyBoxEntity;
class CTexture;
class CameraAnimator;
class DebugRender;
class DynamicBoneColliderManager;
class GameObject;
class MeshBuffer;
class MetaScene;
class ShadowMap;
struct MeshGroup;
}  // namespace gxrender

struct gx_render_handle_t;
struct FacePinchSupport;
struct gx_render_object_t;

// stage 2 before an object's instances are drawn, 4 after.
using gx_draw_callback_t = void (*)(gx_render_handle_t* handle, gx_render_object_t* object, int stage, float time);
using gx_log_callback_t = void (*)(const char* text);
using gx_clock_callback_t = float (*)();
using gx_camera_animation_callback_t = void (*)(uint64_t user_data, uint64_t user_value);

constexpr int kGxInstanceSlots = 10;
// Addresses every slot in the operations that accept it.
constexpr int kGxAllSlots = 10;

struct gx_render_object_t {
  std::string name;
  gxrender::CShader* occluder_shader = nullptr;  // the handle's face program; occluders only
  std::unique_ptr<gxrender::CMeshEntity> mesh_entity;
  uint8_t animated = 0;
  std::unique_ptr<gxrender::CAnimatedMeshEntity> animated_entity;
  gxrender::GameObject* game_object = nullptr;  // borrowed, or the owned clone below
  gxrender::MetaScene* metascene = nullptr;     // borrowed
  // A cloned node belongs to no scene tree's owner list: the object frees it.
  std::unique_ptr<gxrender::GameObject> owned_clone;
  // The clone's own picture: one texture per clone, not a cache entry
  // shared under an empty name.
  std::unique_ptr<gxrender::CTexture> owned_texture;
  uint8_t face3d_avatar = 0;
  int32_t user_int = 0;
  float user_float = 0.0f;
  int32_t instance_ids[kGxInstanceSlots] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  gxrender::Mat4 matrices[kGxInstanceSlots];
  uint8_t visible[kGxInstanceSlots] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::set<int> instances{0};
  uint8_t lighting = 0;
  std::string occluder_node_name;
  int32_t projection = 1;
  gxrender::BoundingBox bounds = ZeroBox();
  gx_draw_callback_t draw_callback = nullptr;
  // A model still loading on the loader threads gets its programs and
  // bounds on the GL thread once it is ready (the frame checks).
  bool finish_when_ready = false;

  gx_render_object_t();
  ~gx_render_object_t();
  static gxrender::BoundingBox ZeroBox() {
    gxrender::BoundingBox box;
    box.min = box.max = gxrender::Vec3(0, 0, 0);
    return box;
  }
};

// The planar shadow's ground (drawn by the shadow passes).
struct gx_shadow_ground_t {
  float intensity = 0.8f;
  float up_offset = 0.0f;
  std::unique_ptr<gxrender::MeshBuffer> mesh;
  gx_shadow_ground_t();
  ~gx_shadow_ground_t();
};

struct gx_render_handle_t {
  gx_render_handle_t();
  ~gx_render_handle_t();
  gx_render_handle_t(const gx_render_handle_t&) = delete;
  gx_render_handle_t& operator=(const gx_render_handle_t&) = delete;

  // ---- switches from the creation flag word ----
  bool cull_back_faces = false;     // bit 2
  bool engine_lighting = false;     // bit 3
  bool visible_occluders = false;   // bit 4
  bool multisample = false;         // bit 5
  bool debug_bounds = false;        // bit 6
  bool up_axis = false;             // bit 7

  std::vector<gx_render_object_t*> occluders;  // owned, insertion order
  int32_t debug_render_mode = 0;
  std::unique_ptr<gxrender::CSkyBoxEntity> sky_box;
  gxrender::CCubeTexture* sky_cube = nullptr;  // the resource cache's
  bool background_mask_pass = false;

  std::unique_ptr<gxrender::COffscreenRenderTarget> offscreen;
  std::unique_ptr<gxrender::COffscreenRenderTarget> flip;
  uint32_t flip_texture = 0;  // the destination the flip target wraps
  std::unique_ptr<gxrender::MeshGroup> background_quad;
  std::unique_ptr<gxrender::CShader> background_program, video_program, face_program, sky_box_program;
  std::unique_ptr<gxrender::CShaderMgr> shader_manager;

  bool shadows_enabled = false;
  bool shadows_required = false;
  float shadow_intensity = 0.2f;
  std::unique_ptr<gxrender::ShadowMap> shadow_map;
  std::unique_ptr<gx_shadow_ground_t> shadow_ground;

  float environment_color[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  gxrender::LightRecord lights[gxrender::kLightTableSize];
  int32_t directional_light_count = 0;
  int32_t point_light_count = 0;

  uint32_t projection_selection = 1;  // 0 orthographic, 1 perspective
  std::unique_ptr<gxrender::CCameraEntity> cameras[2];
  std::unique_ptr<gxrender::CameraAnimator> camera_animators[2];
  gxrender::Quat saved_rotation;
  gxrender::Mat4 saved_projection;
  gxrender::Vec3 saved_position;

  gxrender::BoundingBox scene_bounds = gx_render_object_t::ZeroBox();
  std::unique_ptr<gx_render_object_t> debug_box;

  std::vector<gxrender::MetaScene*> scenes;          // owned, sorted by render order
  std::vector<gx_render_object_t*> render_objects;   // owned, sorted by scene render order
  std::unique_ptr<gxrender::DebugRender> debug_renderer;
  bool debug_rendering = false;
  gx_clock_callback_t clock = nullptr;
  int32_t frame_number = 0;
  bool particle_scenes = false;

  std::shared_ptr<gxrender::CGLExtensionManager> extensions;
  std::shared_ptr<gxrender::CCacheResourceManager> cache;
  std::shared_ptr<Face3DBridge> face3d;
  std::shared_ptr<gxrender::DynamicBoneColliderManager> colliders;

  std::map<int32_t, std::vector<int32_t>> face_mesh_vertex_lists;
  std::map<int32_t, int32_t> face_mesh_points;
  // Face-pinch supports made from this handle (not owned): their material
  // manipulators are released before a scene they point into is destroyed.
  std::vector<FacePinchSupport*> pinch_supports;
  int32_t texture_rotation = 0;
  uint8_t alpha_to_coverage = 1;

  // Seconds from the clock callback, else the wall clock.
  float Now() const;
};
