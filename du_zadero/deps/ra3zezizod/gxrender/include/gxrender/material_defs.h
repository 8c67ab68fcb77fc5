// Material definition records a scene document gives a mesh renderer, one
// per sub-mesh, and the scene object. Plain data: the scene reader fills
// them, the uniform groups and program builders read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gxrender/meta_scene.h"

namespace gxrender {

class CTexture;
class CCubeTexture;
class CShaderProgram;

struct StandardMaterialDef {
  std::string shader_id;
  std::string name;
  std::string shader_name;
  uint8_t fallback_allowed = 1;
  int32_t render_mode = 0;  // 1 cutout, 2 transparent, 3 fade
  uint8_t skinned = 0;
  uint8_t double_face = 0;
  uint8_t two_sided = 0;
  CShaderProgram* program = nullptr;
  CShaderProgram* unskinned_program = nullptr;
  CTexture* map = nullptr;
  int32_t map_unit = 0;
  CTexture* alpha_map = nullptr;
  int32_t alpha_map_unit = 1;
  CTexture* specular_map = nullptr;
  int32_t specular_map_unit = 2;
  uint8_t is_env_map = 0;
  int32_t env_reflection_mode = 0;
  int32_t env_blend_mode = 0;
  CCubeTexture* env_map = nullptr;
  int32_t env_map_unit = 3;
  float refraction_ratio = 0.98f;
  CTexture* light_map = nullptr;
  CTexture* ao_map = nullptr;
  float ao_map_intensity = 1.0f;
  uint8_t vertex_colors = 0;
  CTexture* displacement_map = nullptr;
  int32_t displacement_map_unit = 4;
  float displacement_scale = 1.0f;
  float displacement_bias = 0.0f;
  CTexture* roughness_map = nullptr;
  int32_t roughness_map_unit = 5;
  float roughness = 1.0f;
  CTexture* metalness_map = nullptr;
  int32_t metalness_map_unit = 6;
  float metalness = 0.0f;
  float smoothness = 0.5f;
  float clear_coat = 0.0f;
  float clear_coat_roughness = 0.0f;
  CTexture* normal_map = nullptr;
  int32_t normal_map_unit = 7;
  float normal_scale[2] = {1.0f, 1.0f};
  CTexture* emissive_map = nullptr;
  int32_t emissive_map_unit = 8;
  float emissive[4] = {0, 0, 0, 1};  // a negative fourth component turns emission off
  float diffuse[3] = {1, 1, 1};
  float opacity = 1.0f;
  float specular[3] = {0.066f, 0.066f, 0.066f};
  float ambient_light_color[3] = {0, 0, 0};
  float uv_scroll_speed[2] = {0, 0};
  float uv_transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column-major
  float fog_density = 0.0f;
  float fog_near = 0.0f;
  float fog_far = 0.0f;
  float fog_color[4] = {0, 0, 0, 0};
  uint8_t alpha_test = 0;
  float alpha_test_ref = 0.5f;
  CTexture* scrolling_mask = nullptr;
  int32_t scrolling_mask_unit = 9;
  double scrolling_mask_speed[2] = {0, 0};
  float scrolling_color[3] = {0, 0, 0};
  uint8_t receive_shadow = 0;
  std::vector<float> skinning;  // four floats per uploaded vec4
  // The record's own textures lie below this unit; the light map takes it and
  // the context's textures (shadow map, segment mask) the next one.
  int32_t texture_unit_count = 10;
  float sh[7][4] = {};  // SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC
  float shadow_distance = 0.0f;
  float light_shadow_data[4] = {1, 0, 0, 0};  // first: shadow strength
  CCubeTexture* emission_cube = nullptr;
  int32_t emission_cube_unit = 3;
  float emission_cube_factor[4] = {1, 1, 1, 1};
};

struct ToonMaterialDef {
  std::string shader_name;
  uint8_t fallback_allowed = 1;
  int32_t render_mode = 0;  // 1 cutout, otherwise opaque
  uint8_t skinned = 0;
  CShaderProgram* program = nullptr;
  CShaderProgram* unskinned_program = nullptr;
  CShaderProgram* outline_program = nullptr;
  uint8_t pass_index = 0;
  CTexture* main_texture = nullptr;
  int32_t main_texture_unit = 0;
  float color[4] = {1, 1, 1, 1};
  float cutoff = 0.5f;
  float receive_shadow = 1.0f;
  CTexture* receive_shadow_texture = nullptr;
  int32_t receive_shadow_texture_unit = 1;
  float light_color_attenuation = 0.0f;
  float shading_grade_rate = 1.0f;
  CTexture* shading_grade_texture = nullptr;
  int32_t shading_grade_texture_unit = 2;
  float shade_shift = 0.0f;
  float shade_toony = 0.9f;
  float shade_color[4] = {0.97f, 0.81f, 0.86f, 1.0f};
  // Shade colour relative to the base colour, used when a colour is set on
  // the base alone.
  float shade_factor[4] = {1, 1, 1, 1};
  CTexture* shade_texture = nullptr;
  int32_t shade_texture_unit = 3;
  CTexture* normal_map = nullptr;
  int32_t normal_map_unit = 4;
  float normal_scale[2] = {1.0f, 1.0f};
  CTexture* emission_map = nullptr;
  int32_t emission_map_unit = 5;
  int32_t texture_unit_count = 6;
  std::vector<float> skinning;
  int32_t outline_width_mode = 0;  // 0 none, 1 world, 2 screen, 3/4 with vertex colour
  int32_t outline_color_mode = 0;  // 0 mixed, 1 fixed
  float outline_color[3] = {0, 0, 0};
  float outline_width = 0.0f;
  float outline_use_soft_normal = 0.0f;
  float outline_scaled_max_distance = 1.0f;
  float outline_lighting_mix = 1.0f;
  float view_space_bias[3] = {0, 0, 0};
};

}  // namespace gxrender
