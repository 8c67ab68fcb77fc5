// The per-draw state every draw, pass, uniform group and shader receives.
// Copied by value; owns nothing it points to.
#pragma once

#include <cstdint>

#include "gxrender/math.h"

namespace gxrender {

// Bundles camera, light, shadow, environment and shader state as public fields. The classes
// declared here are held only by pointer, so their full definitions aren't needed. A copy
// duplicates matrices and scalars but shares lights, textures, shaders and managers with its
// source, so these must outlive both.
class CShader;
class CShaderMgr;
class CTexture;
class CCubeTexture;
class CCacheResourceManager;
class CGLExtensionManager;

struct LightRecord {
  int32_t type = 0;  // 0 none, 1 directional, 2 point
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float intensity = 0.0f;
  float range = 0.0f;
  float reserved[4] = {0, 0, 0, 0};
  float diffuse[4] = {0, 0, 0, 0};
  float specular[4] = {0, 0, 0, 0};
};

// The lights pointer carries no length, so a valid index runs from 0 to 3.
constexpr int kLightTableSize = 4;

struct OccluderRecord {
  int32_t image_width = 0;
  int32_t image_height = 0;
  float position[3] = {0, 0, 0};
  uint32_t segment_mask_texture = 0;
};

class RenderContext {
 public:
  RenderContext() = default;
  RenderContext(const RenderContext&) = default;
  RenderContext& operator=(const RenderContext&) = default;
  // Copying a derived context into a plain RenderContext keeps only the fields declared here.
  virtual ~RenderContext() = default;

  Mat4 view;
  Mat4 camera_world;
  Mat4 projection;
  Mat4 light_view;
  Mat4 light_projection;
  // Stored apart from its two factors, so a change to light_view or light_projection doesn't reach
  // it by itself.
  Mat4 light_view_projection;
  float camera_position[3] = {0, 0, 0};
  float camera_up[3] = {0, 0, 0};
  float camera_right[3] = {0, 0, 0};
  float camera_front[3] = {0, 0, 0};
  // Changing the planes or fov_degrees leaves projection as it was; the matrix must be set
  // separately.
  float near_plane = 0.1f;
  float far_plane = 10.0f;
  float fov_degrees = 60.0f;
  float shadow_distance = 0.0f;
  float shadow_strength = 1.0f;
  CShader* legacy_shader = nullptr;
  CTexture* shadow_map = nullptr;
  bool up_axis_flag = false;
  bool lighting = false;
  float environment_color[4] = {0, 0, 0, 0};
  // Null by default, so test it before indexing.
  LightRecord* lights = nullptr;  // kLightTableSize records when set
  CCubeTexture* environment_cube = nullptr;
  CShader* shadow_pass_shader = nullptr;
  CShaderMgr* shader_manager = nullptr;
  Mat3 up_axis;
  int32_t directional_light_count = 0;
  int32_t point_light_count = 0;
  CCubeTexture* standard_environment_map = nullptr;
  int32_t frame_index = 0;
  float time_seconds = 0.0f;
  bool gpu_skinning = true;
  OccluderRecord* occluder = nullptr;
  CCacheResourceManager* resource_cache = nullptr;
  CGLExtensionManager* extensions = nullptr;
  int32_t texture_rotation = 0;
  // The render handle's alpha-to-coverage option.
  bool alpha_to_coverage = false;
};

}  // namespace gxrender
