/*
 * Uploads a shader program's inputs to OpenGL: matrices, lights, material values, textures,
 * skinning and shadow data, split into groups by feature. A group looks up its uniform locations
 * for a program, then its update methods fill them from the render context, a standard or toon
 * material definition, or the named parameters of a pass. The Set helpers turn a name into a
 * location and skip names the program lacks, while the Pass helpers first read a parameter and
 * upload only what was really written. glUniform calls write to the current program, so the
 * program handed to an update must already be in use. Uniforms that an update skips keep the value
 * they last received.
 */
#include "gxrender/shader_uniforms.h"

#include <algorithm>
#include <cstring>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender/pass_parameters.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/shader_program.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {
// Paired with Mat4::Inverse below to build inverse transposes, the form that keeps normals
// perpendicular to a surface under non-uniform scale.
Mat4 Transpose(const Mat4& m) {
  Mat4 t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t(r, c) = m(c, r);
  }
  return t;
}

// Binds a texture to a unit and points the sampler at it. A negative location returns before any
// GL state changes, and a unit past the limit is reported and leaves both the binding and the
// sampler as they were. The chosen unit stays active afterwards.
void BindUnit(GLint location, GLenum target, GLuint texture, unsigned unit) {
  if (location < 0) return;
  if (unit >= MAX_TEXTURE_UNITS) {
    GX3D_REPORT("==== de3rido error ==== The number of texture units is %d, that exceeds the hardware level",
                static_cast<int>(unit));
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, texture);
  // A sampler uniform takes the plain unit index, not the GL_TEXTURE0 enum: unit 3 is activated as
  // GL_TEXTURE0 + 3 but stored in the sampler as 3.
  glUniform1i(location, static_cast<GLint>(unit));
}

// Clears only the binding for this target. A 2D texture and a cube map can sit on the same unit,
// so the other target needs its own call, and sampler uniforms still name the unit.
void UnbindUnit(GLenum target, unsigned unit) {
  if (unit >= MAX_TEXTURE_UNITS) {
    GX3D_REPORT("==== de3rido error ==== The number of texture units is %d, that exceeds the hardware level",
                static_cast<int>(unit));
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, 0);
}

// First unit index after the pass's own textures, or 0 without a pass.
int PassUnitBase(const PassParameterSource* pass) { return pass ? pass->GetTextureUnitCount() : 0; }

// A pass answers true for a parameter of another kind without writing it (a
// vec4 asked for as a vec3): only a value the getter wrote counts.
template <typename Get>
bool Written(float* out, int count, Get get) {
  // The marker is a quiet NaN with an unusual payload, so an ordinary value such as 0.0 still
  // counts as written. It has to be compared as bytes because a NaN never equals itself.
  constexpr uint32_t kUnset = 0x7FC0DEADu;
  for (int i = 0; i < count; ++i) std::memcpy(out + i, &kUnset, sizeof kUnset);
  // Only the first float is tested, which relies on a getter filling the whole value or none of
  // it. The getter runs before the comparison, and a false answer rejects the value whatever the
  // buffer holds.
  return get() && std::memcmp(out, &kUnset, sizeof kUnset) != 0;
}
}  // namespace

// Looks in the cache first and asks GL only on a miss. The cache is searched by name alone, while
// locations belong to one linked program, so a cache must not be shared between programs.
GLint GetCachedUniformLocation(GLuint program, const std::string& name, UniformLocationCache& cache) {
  if (const GLint* found = cache.Find(name)) return *found;
  GLint location = glGetUniformLocation(program, name.c_str());
  // A missing name is not remembered, so asking for it again costs another GL query. In return,
  // the cache holds only usable locations from here.
  if (location < 0) return -1;
  cache.Store(name, location);
  return location;
}

void BindUniformTexture2D(GLint location, GLuint texture, unsigned unit) {
  BindUnit(location, GL_TEXTURE_2D, texture, unit);
}
void BindUniformTextureCube(GLint location, GLuint texture, unsigned unit) {
  BindUnit(location, GL_TEXTURE_CUBE_MAP, texture, unit);
}
void UnbindTexture2D(unsigned unit) { UnbindUnit(GL_TEXTURE_2D, unit); }
void UnbindTextureCube(unsigned unit) { UnbindUnit(GL_TEXTURE_CUBE_MAP, unit); }

void ScrollUVTransform(float m[9], const float speed[2], float time) {
  m[6] = m[6] + speed[0] * time;
  m[7] = m[7] - speed[1] * time;
}

// Places the fade centre ahead of the camera, at a fixed fraction of the shadow distance along the
// front vector. With the camera at the origin, front (0, 0, -1) and distance 30, the result is
// about (0, 0, -8, 1). The front vector should have unit length, since its length scales the
// offset.
void ShadowFadeCenter(const float camera[3], const float front[3], float distance, float out[4]) {
  const float k = 0.26666f;
  for (int i = 0; i < 3; ++i) out[i] = (front[i] * k) * distance + camera[i];
  out[3] = 1.0f;
}

// ---- UniformCacheGroup ----

void UniformCacheGroup::FindUniformLocations(GLuint program) {
  for (const char* name : UniformPrefetchList(GetTypeName())) {
    GLint location = glGetUniformLocation(program, name);
    if (location >= 0) cache_.Store(name, location);
  }
}

// The program argument serves only to find the location; glUniform1i itself writes to the program
// in use. The other Set helpers follow the same pattern.
void UniformCacheGroup::SetInt(GLuint p, const char* name, int v) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniform1i(l, v);
}
void UniformCacheGroup::SetFloat(GLuint p, const char* name, float v) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniform1f(l, v);
}
void UniformCacheGroup::SetVec2(GLuint p, const char* name, const float* v) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniform2fv(l, 1, v);
}
void UniformCacheGroup::SetVec3(GLuint p, const char* name, const float* v) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniform3fv(l, 1, v);
}
void UniformCacheGroup::SetVec4(GLuint p, const char* name, const float* v) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniform4fv(l, 1, v);
}
// Takes nine floats in column-major order, since the transpose flag is GL_FALSE.
void UniformCacheGroup::SetMat3(GLuint p, const char* name, const float* v) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniformMatrix3fv(l, 1, GL_FALSE, v);
}
void UniformCacheGroup::SetMat4(GLuint p, const char* name, const Mat4& m) {
  GLint l = Loc(p, name);
  if (l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, m.m);
}
// A negative unit becomes a very large unsigned number in the cast, so the range check in BindUnit
// rejects it: -1 turns into 4294967295.
void UniformCacheGroup::SetTexture(GLuint p, const char* name, GLuint texture, int unit) {
  GLint l = Loc(p, name);
  if (l >= 0) BindUniformTexture2D(l, texture, static_cast<unsigned>(unit));
}
void UniformCacheGroup::SetCube(GLuint p, const char* name, GLuint texture, int unit) {
  GLint l = Loc(p, name);
  if (l >= 0) BindUniformTextureCube(l, texture, static_cast<unsigned>(unit));
}

void UniformCacheGroup::PassFloat(const PassParameterSource& pass, GLuint p, const char* name) {
  float v;
  if (Written(&v, 1, [&] { return pass.GetFloat(name, &v); })) SetFloat(p, name, v);
}
void UniformCacheGroup::PassVec2(const PassParameterSource& pass, GLuint p, const char* name) {
  float v[2];
  if (Written(v, 2, [&] { return pass.GetVec2(name, v); })) SetVec2(p, name, v);
}
// Accepts a parameter stored as either a vec3 or a vec4, and uploads only the first three
// components. The buffer has four floats because the second getter may fill them all, and the
// second Written call sets the marker again before that getter runs.
void UniformCacheGroup::PassVec3(const PassParameterSource& pass, GLuint p, const char* name) {
  float v[4];
  if (Written(v, 3, [&] { return pass.GetVec3(name, v); }) || Written(v, 4, [&] { return pass.GetVec4(name, v); })) {
    SetVec3(p, name, v);
  }
}
void UniformCacheGroup::PassVec4(const PassParameterSource& pass, GLuint p, const char* name) {
  float v[4];
  if (Written(v, 4, [&] { return pass.GetVec4(name, v); })) SetVec4(p, name, v);
}
// The pointer starts as null so that a getter which answers true without supplying a texture is
// treated the same as a missing parameter. The unit is the one the pass chose.
void UniformCacheGroup::PassTexture(const PassParameterSource& pass, GLuint p, const char* name) {
  CTexture* t = nullptr;
  int unit = 0;
  if (pass.GetTexture(name, &t, &unit) && t) SetTexture(p, name, t->id(), unit);
}
void UniformCacheGroup::PassCube(const PassParameterSource& pass, GLuint p, const char* name) {
  CCubeTexture* t = nullptr;
  int unit = 0;
  if (pass.GetCubeTexture(name, &t, &unit) && t) SetCube(p, name, t->id(), unit);
}

// The field of view is sent as stored, in degrees, so a shader that uses it in trigonometry has to
// convert it first.
void UniformCacheGroup::CameraUniforms(const RenderContext& c, GLuint p) {
  SetVec3(p, "cameraPos", c.camera_position);
  SetFloat(p, "cameraNear", c.near_plane);
  SetVec3(p, "cameraFront", c.camera_front);
  SetFloat(p, "cameraFOV", c.fov_degrees);
}

// Sends the bone data as an array of vec4, so the count is the number of floats divided by four:
// 48 floats become 12 vectors, and one to three left over at the end would be dropped. An empty
// vector gives a count of zero, and GL then writes nothing.
void UniformCacheGroup::SkinningUniform(const std::vector<float>& floats, GLuint p) {
  GLint l = Loc(p, "skinningMatrix");
  if (l >= 0) glUniform4fv(l, static_cast<GLsizei>(floats.size() / 4), floats.empty() ? nullptr : floats.data());
}

// ---- legacy groups ----

void UniformBasicCommon::UpdateUniforms(const RenderContext* c, const Mat4& model, GLuint p) {
  if (!c) return;
  // Multiplied as projection * (view * model) in effect, so a vertex goes from model to world to
  // view to clip space.
  SetMat4(p, "matProjViewModel", Mat4::Multiply(Mat4::Multiply(c->projection, c->view), model));
  SetMat4(p, "matModel", model);
  SetVec3(p, "camPosWorld", c->camera_position);
  SetMat3(p, "matUpAxis", c->up_axis.m);
  // The uploaded value is the transpose of the inverse view, so a shader reads it with rows and
  // columns swapped compared with the plain inverse.
  SetMat4(p, "matInvView", Transpose(Mat4::Inverse(c->view)));
}

// Uploads just the parameters the pass really holds. One that is absent is not reset to a default,
// so the program keeps what an earlier draw left there.
void UniformBasicCommon::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext*,
                                            std::vector<float>, GLuint p) {
  if (!pass) return;
  for (const char* name : {"texture0", "textureSpecular", "textureReflection", "textureEmissive"}) {
    PassTexture(*pass, p, name);
  }
  PassCube(*pass, p, "textureCubeMap");
  PassFloat(*pass, p, "reflectFactor");
  PassFloat(*pass, p, "matOpacity");
  for (const char* name : {"matColorAmbient", "matColorDiffuse", "matColorSpecular", "matColorEmissive"}) {
    PassVec4(*pass, p, name);
  }
  for (const char* name : {"matShininess", "alphaTestRef", "scaleUV"}) PassFloat(*pass, p, name);
}

// Lights come from the render context, not from the pass. The table must hold at least three
// entries whenever it is non-null, because the three slots are filled without looking at any light
// count. The environment colour is sent even when there is no light table.
void UniformBasicLight::UpdatePassUniforms(const PassParameterSource*, const RenderContext* c, std::vector<float>,
                                           GLuint p) {
  if (!c) return;
  static const char* const kPos[3] = {"light0PosModel", "light1PosModel", "light2PosModel"};
  static const char* const kDiffuse[3] = {"light0ColorDiffuse", "light1ColorDiffuse", "light2ColorDiffuse"};
  static const char* const kSpecular[3] = {"light0ColorSpecular", "light1ColorSpecular", "light2ColorSpecular"};
  if (c->lights) {
    for (int i = 0; i < 3; ++i) SetVec3(p, kPos[i], c->lights[i].position);
  }
  SetVec4(p, "envirColor", c->environment_color);
  if (c->lights) {
    for (int i = 0; i < 3; ++i) {
      SetVec4(p, kDiffuse[i], c->lights[i].diffuse);
      SetVec4(p, kSpecular[i], c->lights[i].specular);
    }
  }
}

void UniformBasicBump::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext*, std::vector<float>,
                                          GLuint p) {
  if (pass) PassTexture(*pass, p, "textureBump");
}

// The mask goes one past the unit at the pass's texture count: a pass with 5 textures puts it on
// unit 6, and with no pass it lands on unit 1.
void UniformOccu::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* c, std::vector<float>,
                                     GLuint p) {
  Upload(c, PassUnitBase(pass) + 1, p);
}

void UniformOccu::UpdateStandardContextUniforms(const RenderContext* c,
                                                const StandardMaterialDef* def, GLuint p) {
  if (def) Upload(c, def->texture_unit_count + 1, p);
}

// Shared by the pass and material routes, which differ only in how they choose the mask unit.
void UniformOccu::Upload(const RenderContext* c, int mask_unit, GLuint p) {
  if (!c) return;
  const OccluderRecord* o = c->occluder;
  if (!o) {
    // Without an occluder only the switch is cleared. The mask, sizes and position keep their old
    // values, so a shader must test useOccu before using them.
    SetInt(p, "useOccu", 0);
    return;
  }
  SetInt(p, "useOccu", 1);
  SetFloat(p, "imageWidth", static_cast<float>(o->image_width));
  SetFloat(p, "imageHeight", static_cast<float>(o->image_height));
  SetTexture(p, "segmentMask", o->segment_mask_texture, mask_unit);
  SetVec3(p, "occuPos", o->position);
}

// Binds the material's light map on the unit equal to its texture count, or a white texture when
// it has none, so that the sampler still has something valid to read. The intensity then tells the
// shader whether the map is real.
void UniformLightMap::UpdateStandardContextUniforms(const RenderContext* c,
                                                    const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  static const float kNoIndirectSpecular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  SetVec4(p, "unity_IndirectSpecColor", kNoIndirectSpecular);
  // Only programs made for a light map sample one.
  if (Loc(p, "lightMap") < 0) return;
  const int unit = def->texture_unit_count;
  CTexture* white = c && c->resource_cache ? c->resource_cache->GetWhiteColorTexture() : nullptr;
  const CTexture* map = def->light_map ? def->light_map : white;
  if (map) SetTexture(p, "lightMap", map->id(), unit);
  // Repeats the range check made in BindUnit, so the intensity is 1 only if the real map could be
  // bound. If the limit were 16 and the count 16, the bind would be refused and the intensity
  // would be 0.
  const bool bound = def->light_map && unit >= 0 && unit < static_cast<int>(MAX_TEXTURE_UNITS);
  SetFloat(p, "lightMapIntensity", bound ? 1.0f : 0.0f);
}

// ---- generated-program groups ----

void UniformApp::UpdateUniforms(const RenderContext* c, const Mat4& model, GLuint p) {
  if (!c) return;
  CheckGLError("UniformApp::UpdateUniforms - 1");
  // The result is dropped on purpose of the check that follows: a lookup error shows up at label
  // 2, apart from an upload error at label 3.
  Loc(p, "modelMatrix");
  CheckGLError("UniformApp::UpdateUniforms - 2");
  SetMat4(p, "modelMatrix", model);
  CheckGLError("UniformApp::UpdateUniforms - 3");
  // Inverse transpose of the model matrix, for turning normals into world space. A model stretched
  // by 2 along x scales the x part of a normal by 0.5, which keeps it at right angles to the
  // stretched surface.
  SetMat4(p, "worldNormalMatrix", Transpose(Mat4::Inverse(model)));
  CheckGLError("UniformApp::UpdateUniforms - 4");
  SetMat4(p, "viewMatrix", c->view);
  CheckGLError("UniformApp::UpdateUniforms - 5");
  SetMat4(p, "projectionMatrix", c->projection);
  CheckGLError("UniformApp::UpdateUniforms - 6");
  const Mat4 model_view = Mat4::Multiply(c->view, model);
  SetMat4(p, "modelViewMatrix", model_view);
  CheckGLError("UniformApp::UpdateUniforms - 7");
  const Mat4 inverse = Mat4::Inverse(model_view);
  float normal[9];
  for (int r = 0; r < 3; ++r) {
    // Writes the upper 3x3 of the inverse transpose directly in column-major order. For row 0,
    // column 1, normal[3] receives inverse(1, 0), which is the swapped element.
    for (int col = 0; col < 3; ++col) normal[3 * col + r] = inverse(col, r);
  }
  SetMat3(p, "normalMatrix", normal);
  CheckGLError("UniformApp::UpdateUniforms - 8");
  SetVec3(p, "cameraPosition", c->camera_position);
  CheckGLError("UniformApp::UpdateUniforms - 9");
}

// Builds one location cache per light slot and has to run before UpdateContextUniforms, which
// would otherwise find no slots to write to. Negative slot counts are clamped to zero, as
// converting them to size_t would ask for a huge vector.
void UniformLights::FindUniformLocations(GLuint program) {
  directional_.resize(static_cast<size_t>(std::max(directional_slots_, 0)));
  point_.resize(static_cast<size_t>(std::max(point_slots_, 0)));
  auto find = [program](UniformLocationCache& cache, const std::string& prefix,
                        std::initializer_list<const char*> members) {
    for (const char* member : members) {
      GLint location = glGetUniformLocation(program, (prefix + member).c_str());
      // Stored under the member name without its prefix, since the cache already belongs to one
      // slot: directionalLights[1].color is kept in directional_[1] as "color".
      if (location >= 0) cache.Store(member, location);
    }
  };
  for (size_t i = 0; i < directional_.size(); ++i) {
    find(directional_[i], "directionalLights[" + std::to_string(i) + "].", {"direction", "color", "intensity"});
  }
  for (size_t j = 0; j < point_.size(); ++j) {
    find(point_[j], "pointLights[" + std::to_string(j) + "].", {"position", "color", "intensity", "range"});
  }
}

// Walks the mixed light table and packs lights of type 1 into the directional slots and type 2
// into the point slots, in table order. With one directional and two point slots, entries of type
// 2, 1, 2 go to pointLights[0], directionalLights[0] and pointLights[1], provided the context's
// counts allow them.
void UniformLights::UpdateContextUniforms(const RenderContext* c, GLuint p) {
  if (!c || !c->lights) return;
  auto set3 = [p](UniformLocationCache& cache, const char* name, const float* v) {
    GLint l = GetCachedUniformLocation(p, name, cache);
    if (l >= 0) glUniform3fv(l, 1, v);
  };
  auto set1 = [p](UniformLocationCache& cache, const char* name, float v) {
    GLint l = GetCachedUniformLocation(p, name, cache);
    if (l >= 0) glUniform1f(l, v);
  };
  // Bounds the walk by both the table size and the total slots, so only the first n entries are
  // considered, whatever their type.
  const int n = std::min(directional_slots_ + point_slots_, kLightTableSize);
  int d = 0, q = 0;
  for (int i = 0; i < n; ++i) {
    const LightRecord& light = c->lights[i];
    // d and q count the lights already uploaded, so they serve as the next slot index and also
    // stop the upload at the counts given by the context.
    if (light.type == 1 && d < c->directional_light_count) {
      if (static_cast<size_t>(d) < directional_.size()) {
        set3(directional_[d], "direction", light.direction);
        set3(directional_[d], "color", light.diffuse);
        set1(directional_[d], "intensity", light.intensity);
        ++d;
      } else {
        GX3D_REPORT("==== de3rido error ==== direction light: %d out of range: %zu", d, directional_.size());
      }
    } else if (light.type == 2 && q < c->point_light_count) {
      if (static_cast<size_t>(q) < point_.size()) {
        set3(point_[q], "position", light.position);
        set3(point_[q], "color", light.diffuse);
        set1(point_[q], "intensity", light.intensity);
        set1(point_[q], "range", light.range);
        ++q;
      } else {
        GX3D_REPORT("==== de3rido error ==== point light: %d out of range: %zu", q, point_.size());
      }
    }
  }
}

void UniformCommon::UpdateStandardContextUniforms(const RenderContext* c, const StandardMaterialDef* def, GLuint p) {
  if (!c || !def) return;
  float uv[9];
  // Works on a copy because the scroll offset is computed from the total time; changing the
  // material's own matrix would pile the offset up from frame to frame.
  std::copy(def->uv_transform, def->uv_transform + 9, uv);
  ScrollUVTransform(uv, def->uv_scroll_speed, c->time_seconds);
  SetMat3(p, "uvTransform", uv);
  SetVec3(p, "diffuse", def->diffuse);
  SetVec3(p, "specular", def->specular);
  SetFloat(p, "opacity", def->opacity);
  CTexture* white = c->resource_cache ? c->resource_cache->GetWhiteColorTexture() : nullptr;
  // Without a cache there is no fallback: an absent map stays unbound.
  const CTexture* map = def->map ? def->map : white;
  if (map) SetTexture(p, "map", map->id(), def->map_unit);
  const CTexture* alpha = def->alpha_map ? def->alpha_map : white;
  if (alpha) SetTexture(p, "alphaMap", alpha->id(), def->alpha_map_unit);
  SetVec3(p, "ambientLightColor", def->ambient_light_color);
  SetVec3(p, "emissive", def->emissive);
  static const char* const kSH[7] = {"unity_SHAr", "unity_SHAg", "unity_SHAb", "unity_SHBr",
                                     "unity_SHBg", "unity_SHBb", "unity_SHC"};
  // The order of the names has to match def->sh, whose seven vectors are taken by index.
  for (int i = 0; i < 7; ++i) SetVec4(p, kSH[i], def->sh[i]);
}

void UniformCommon::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* c, std::vector<float>,
                                       GLuint p) {
  if (!pass) return;
  PassVec3(*pass, p, "diffuse");
  PassVec3(*pass, p, "specular");
  PassFloat(*pass, p, "opacity");
  PassTexture(*pass, p, "map");
  PassTexture(*pass, p, "alphaMap");
  PassVec3(*pass, p, "ambientLightColor");
  PassVec3(*pass, p, "emissive");
  for (const char* name :
       {"unity_SHAr", "unity_SHAg", "unity_SHAb", "unity_SHBr", "unity_SHBg", "unity_SHBb", "unity_SHC"}) {
    PassVec4(*pass, p, name);
  }
  // Scrolling is applied only on top of a uvTransform from the pass, so a scroll speed without
  // that matrix has no effect. With the matrix but no context or speed, the matrix is sent
  // unscrolled.
  float uv[9];
  if (Written(uv, 9, [&] { return pass->GetMat3("uvTransform", uv); })) {
    float speed[2];
    if (c && Written(speed, 2, [&] { return pass->GetVec2("uvScrollSpeed", speed); })) ScrollUVTransform(uv, speed, c->time_seconds);
    SetMat3(p, "uvTransform", uv);
  }
}

void UniformSkinning::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (def) SkinningUniform(def->skinning, p);
}
void UniformSkinning::UpdateToonMaterialUniforms(const ToonMaterialDef* def, GLuint p) {
  if (def) SkinningUniform(def->skinning, p);
}
// On this route the bone data comes through the vector argument rather than as a named pass
// parameter.
void UniformSkinning::UpdatePassUniforms(const PassParameterSource*, const RenderContext*,
                                         std::vector<float> skinning, GLuint p) {
  SkinningUniform(skinning, p);
}

// Shared signature for groups whose pass update needs nothing but the pass and the program. The
// context and skinning arguments have no names, so a body that needs them must write out the full
// signature, as UniformEnvMap does.
#define GX_PASS_UPDATE(Class)                                                                        \
  void Class::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext*, std::vector<float>, \
                                 GLuint p)

void UniformSpecularMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (def && def->specular_map) SetTexture(p, "specularMap", def->specular_map->id(), def->specular_map_unit);
}
GX_PASS_UPDATE(UniformSpecularMap) {
  if (pass) PassTexture(*pass, p, "specularMap");
}

void UniformAOMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (def) SetFloat(p, "aoMapIntensity", def->ao_map_intensity);
}
GX_PASS_UPDATE(UniformAOMap) {
  if (!pass) return;
  PassTexture(*pass, p, "aoMap");
  PassFloat(*pass, p, "aoMapIntensity");
}

// Scale and bias are sent even when there is no map, and in that case the sampler keeps its
// earlier unit.
void UniformDisplacementMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  if (def->displacement_map) {
    SetTexture(p, "displacementMap", def->displacement_map->id(), def->displacement_map_unit);
  }
  SetFloat(p, "displacementScale", def->displacement_scale);
  SetFloat(p, "displacementBias", def->displacement_bias);
}
GX_PASS_UPDATE(UniformDisplacementMap) {
  if (!pass) return;
  PassTexture(*pass, p, "displacementMap");
  PassFloat(*pass, p, "displacementScale");
  PassFloat(*pass, p, "displacementBias");
}

void UniformRoughnessMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  if (def->roughness_map) SetTexture(p, "roughnessMap", def->roughness_map->id(), def->roughness_map_unit);
  SetFloat(p, "roughness", def->roughness);
}
GX_PASS_UPDATE(UniformRoughnessMap) {
  if (!pass) return;
  PassTexture(*pass, p, "roughnessMap");
  PassFloat(*pass, p, "roughness");
}

void UniformMetalnessMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  if (def->metalness_map) SetTexture(p, "metalnessMap", def->metalness_map->id(), def->metalness_map_unit);
  SetFloat(p, "metalness", def->metalness);
}
GX_PASS_UPDATE(UniformMetalnessMap) {
  if (!pass) return;
  PassTexture(*pass, p, "metalnessMap");
  PassFloat(*pass, p, "metalness");
}

void UniformNormalMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  if (def->normal_map) SetTexture(p, "normalMap", def->normal_map->id(), def->normal_map_unit);
  SetVec2(p, "normalScale", def->normal_scale);
}
GX_PASS_UPDATE(UniformNormalMap) {
  if (!pass) return;
  PassTexture(*pass, p, "normalMap");
  PassVec2(*pass, p, "normalScale");
}

void UniformEmissiveMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (def && def->emissive_map) SetTexture(p, "emissiveMap", def->emissive_map->id(), def->emissive_map_unit);
}
GX_PASS_UPDATE(UniformEmissiveMap) {
  if (pass) PassTexture(*pass, p, "emissiveMap");
}

void UniformEmissiveCubMap::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  // Without a cube map the factor is skipped as well, so cube and factor change together on this
  // route.
  if (!def || !def->emission_cube) return;
  SetCube(p, "_EmissionMapCube", def->emission_cube->id(), def->emission_cube_unit);
  SetVec4(p, "_EmissionMapCubeFactor", def->emission_cube_factor);
}
GX_PASS_UPDATE(UniformEmissiveCubMap) {
  if (!pass) return;
  PassCube(*pass, p, "_EmissionMapCube");
  PassVec4(*pass, p, "_EmissionMapCubeFactor");
}

void UniformClearCoat::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  SetFloat(p, "clearCoat", def->clear_coat);
  SetFloat(p, "clearCoatRoughness", def->clear_coat_roughness);
}
GX_PASS_UPDATE(UniformClearCoat) {
  if (!pass) return;
  PassFloat(*pass, p, "clearCoat");
  PassFloat(*pass, p, "clearCoatRoughness");
}

void UniformFog::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (!def) return;
  SetFloat(p, "fogDensity", def->fog_density);
  SetFloat(p, "fogNear", def->fog_near);
  SetFloat(p, "fogFar", def->fog_far);
  SetVec4(p, "fogColor", def->fog_color);
}
GX_PASS_UPDATE(UniformFog) {
  if (!pass) return;
  for (const char* name : {"fogDensity", "fogNear", "fogFar"}) PassFloat(*pass, p, name);
  PassVec4(*pass, p, "fogColor");
}

// Looks up its one name directly and reports when it is absent, where the shared lookup would pass
// over it silently. GL also gives -1 for a uniform that is declared but does not affect the
// output.
void UniformSmoothness::FindUniformLocations(GLuint program) {
  GLint location = glGetUniformLocation(program, "smoothness");
  if (location < 0) {
    GX3D_REPORT("==== de3rido error ==== shader uniform location not found: %s", "smoothness");
    return;
  }
  cache_.Store("smoothness", location);
}
void UniformSmoothness::UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint p) {
  if (def) SetFloat(p, "smoothness", def->smoothness);
}
GX_PASS_UPDATE(UniformSmoothness) {
  if (pass) PassFloat(*pass, p, "smoothness");
}

void UniformEnvMap::UpdateStandardContextUniforms(const RenderContext* c, const StandardMaterialDef* def, GLuint p) {
  if (!c || !def) return;
  if (c->environment_cube) SetCube(p, "envMap", c->environment_cube->id(), def->env_map_unit);
  if (def->env_map) SetInt(p, "maxMipLevel", def->env_map->mip_level());
  SetMat3(p, "matUpAxis", c->up_axis.m);
  SetFloat(p, "refractionRatio", def->refraction_ratio);
  SetFloat(p, "flipEnvMap", 1.0f);
  SetFloat(p, "envMapIntensity", 1.0f);
}
// The sampler and the mip level are taken from the same cube, and both stay untouched if the pass
// has none. The context is needed only for the up axis, so the other values are still sent without
// it.
void UniformEnvMap::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* c, std::vector<float>,
                                       GLuint p) {
  if (!pass) return;
  CCubeTexture* cube = nullptr;
  int unit = 0;
  if (pass->GetCubeTexture("envMap", &cube, &unit) && cube) {
    SetCube(p, "envMap", cube->id(), unit);
    SetInt(p, "maxMipLevel", cube->mip_level());
  }
  if (c) SetMat3(p, "matUpAxis", c->up_axis.m);
  PassFloat(*pass, p, "refractionRatio");
  SetFloat(p, "flipEnvMap", 1.0f);
  SetFloat(p, "envMapIntensity", 1.0f);
}

#undef GX_PASS_UPDATE

// Keeps the locations in members instead of the name cache, so this has to run for the program
// before either update, and again if the program changes. The updates ignore their program
// argument for this reason.
void UniformScrollingMask::FindUniformLocations(GLuint program) {
  uv_offset_location_ = glGetUniformLocation(program, "scrolling_mask_uv_offset");
  color_location_ = glGetUniformLocation(program, "_ScrollingEffectColor");
  mask_location_ = glGetUniformLocation(program, "_ScrollingEffectMask");
}

void UniformScrollingMask::UpdateStandardContextUniforms(const RenderContext* c, const StandardMaterialDef* def,
                                                         GLuint) {
  // The mask sampler decides for the whole effect: without it in the program, or without a mask
  // texture, colour and offset are not sent either.
  if (!c || !def || !def->scrolling_mask || mask_location_ < 0) return;
  BindUniformTexture2D(mask_location_, def->scrolling_mask->id(), static_cast<unsigned>(def->scrolling_mask_unit));
  if (color_location_ >= 0) glUniform3fv(color_location_, 1, def->scrolling_color);
  if (uv_offset_location_ >= 0) {
    // Multiplying in double and narrowing at the end keeps more precision as the time grows. The
    // offset is not wrapped: speed 0.1 at 25 seconds gives about 2.5, so repeating the mask is
    // left to the texture wrap mode or the shader.
    const double t = c->time_seconds;
    glUniform2f(uv_offset_location_, static_cast<float>(def->scrolling_mask_speed[0] * t),
                static_cast<float>(def->scrolling_mask_speed[1] * t));
  }
}

void UniformScrollingMask::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* c,
                                              std::vector<float>, GLuint) {
  if (!pass || mask_location_ < 0) return;
  CTexture* mask = nullptr;
  int unit = 0;
  if (!pass->GetTexture("_ScrollingEffectMask", &mask, &unit) || !mask) return;
  BindUniformTexture2D(mask_location_, mask->id(), static_cast<unsigned>(unit));
  // Read as a vec4, yet only the first three components are uploaded, to match the vec3 uniform.
  float color[4];
  if (color_location_ >= 0 && Written(color, 4, [&] { return pass->GetVec4("_ScrollingEffectColor", color); })) {
    glUniform3fv(color_location_, 1, color);
  }
  float speed[2];
  if (c && uv_offset_location_ >= 0 &&
      Written(speed, 2, [&] { return pass->GetVec2("_ScrollingEffectSpeed", speed); })) {
    const float t = c->time_seconds;
    glUniform2f(uv_offset_location_, t * speed[0], t * speed[1]);
  }
}

// ---- toon groups ----

void UniformToonFlatColor::UpdateToonContextUniforms(const RenderContext*, const ToonMaterialDef* d, GLuint p) {
  if (!d) return;
  if (d->main_texture) SetTexture(p, "MainTex", d->main_texture->id(), d->main_texture_unit);
  SetVec4(p, "Color", d->color);
  SetFloat(p, "Cutoff", d->cutoff);
  SetFloat(p, "ReceiveShadow", d->receive_shadow);
  if (d->receive_shadow_texture) {
    SetTexture(p, "ReceiveShadowTex", d->receive_shadow_texture->id(), d->receive_shadow_texture_unit);
  }
  SetFloat(p, "LightColorAttenuation", d->light_color_attenuation);
  SetFloat(p, "ShadingGradeRate", d->shading_grade_rate);
  if (d->shading_grade_texture) {
    // Names are matched by their exact text and a mismatch is skipped without a report, so this
    // spelling must stay the same as in the shader and in the pass update below.
    SetTexture(p, "ShadingGraderateTex", d->shading_grade_texture->id(), d->shading_grade_texture_unit);
  }
  SetFloat(p, "ShadeShift", d->shade_shift);
  SetFloat(p, "ShadeToony", d->shade_toony);
  SetVec4(p, "ShadeColor", d->shade_color);
  if (d->shade_texture) SetTexture(p, "ShadeTex", d->shade_texture->id(), d->shade_texture_unit);
}

void UniformToonFlatColor::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext*,
                                              std::vector<float>, GLuint p) {
  if (!pass) return;
  PassTexture(*pass, p, "MainTex");
  PassVec4(*pass, p, "Color");
  PassFloat(*pass, p, "Cutoff");
  PassFloat(*pass, p, "ReceiveShadow");
  PassTexture(*pass, p, "ReceiveShadowTex");
  PassFloat(*pass, p, "LightColorAttenuation");
  PassFloat(*pass, p, "ShadingGradeRate");
  PassTexture(*pass, p, "ShadingGraderateTex");
  PassFloat(*pass, p, "ShadeShift");
  PassFloat(*pass, p, "ShadeToony");
  PassVec4(*pass, p, "ShadeColor");
  PassTexture(*pass, p, "ShadeTex");
}

void UniformToonOutline::UpdateUniforms(const RenderContext* c, const Mat4& model, GLuint p) {
  if (!c) return;
  SetMat4(p, "projectionInvMatrix", Mat4::Inverse(c->projection));
  // This is the inverse transpose of view * model, the matrix that takes normals to view space,
  // rather than the plain inverse.
  SetMat4(p, "mvInvMatrix", Transpose(Mat4::Inverse(Mat4::Multiply(c->view, model))));
}

void UniformToonOutline::UpdateToonContextUniforms(const RenderContext* c, const ToonMaterialDef* d, GLuint p) {
  if (!c || !d) return;
  SetFloat(p, "clipNear", c->near_plane);
  SetFloat(p, "OutlineWidth", d->outline_width);
  SetFloat(p, "OutlineScaledMaxDistance", d->outline_scaled_max_distance);
  SetFloat(p, "OutlineUseSoftNormal", d->outline_use_soft_normal);
  SetFloat(p, "OutlineLightingMix", d->outline_lighting_mix);
  SetVec3(p, "OutlineColor", d->outline_color);
  SetVec3(p, "viewSpaceBias", d->view_space_bias);
}

void UniformToonOutline::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* c,
                                            std::vector<float>, GLuint p) {
  // Needs the context as well as the pass, because the near plane is not a pass parameter here.
  if (!pass || !c) return;
  SetFloat(p, "clipNear", c->near_plane);
  PassTexture(*pass, p, "MainTex");
  PassVec4(*pass, p, "Color");
  for (const char* name : {"OutlineWidth", "OutlineScaledMaxDistance", "OutlineUseSoftNormal", "OutlineLightingMix"}) {
    PassFloat(*pass, p, name);
  }
  PassVec3(*pass, p, "OutlineColor");
  float bias[3];
  // Asks only for a vec3, unlike OutlineColor above, which also accepts a vec4. A bias stored as a
  // vec4 is therefore not uploaded.
  if (Written(bias, 3, [&] { return pass->GetVec3("viewSpaceBias", bias); })) SetVec3(p, "viewSpaceBias", bias);
}

// Takes shadow distance and strength from the material, whereas the toon and pass routes take them
// from the context. The first component of light_shadow_data is sent twice, alone as the strength
// and again within _LightShadowData.
void UniformToonShadow::UpdateStandardContextUniforms(const RenderContext* c, const StandardMaterialDef* d,
                                                      GLuint p) {
  if (!c || !d) return;
  CameraUniforms(*c, p);
  SetFloat(p, "shadowDist", d->shadow_distance);
  SetFloat(p, "shadowStrength", d->light_shadow_data[0]);
  float fade[4];
  ShadowFadeCenter(c->camera_position, c->camera_front, d->shadow_distance, fade);
  SetVec4(p, "unity_ShadowFadeCenterAndType", fade);
  SetVec4(p, "_LightShadowData", d->light_shadow_data);
  // The unit at the texture count itself is where UniformLightMap puts its map, so the shadow map
  // goes one further: with 4 textures, the light map is on unit 4 and the shadow map on 5.
  if (c->shadow_map) SetTexture(p, "shadowMap", c->shadow_map->id(), d->texture_unit_count + 1);
  SetMat4(p, "directionalShadowMatrix", c->light_view_projection);
}

void UniformToonShadow::UpdateToonContextUniforms(const RenderContext* c, const ToonMaterialDef* d, GLuint p) {
  if (!c || !d) return;
  CameraUniforms(*c, p);
  SetFloat(p, "shadowDist", c->shadow_distance);
  SetFloat(p, "shadowStrength", c->shadow_strength);
  if (c->shadow_map) SetTexture(p, "shadowMap", c->shadow_map->id(), d->texture_unit_count + 1);
  SetMat4(p, "matlightMVP", c->light_view_projection);
}

void UniformToonShadow::UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* c,
                                           std::vector<float>, GLuint p) {
  if (!pass || !c) return;
  CameraUniforms(*c, p);
  SetFloat(p, "shadowDist", c->shadow_distance);
  SetFloat(p, "shadowStrength", c->shadow_strength);
  if (c->shadow_map) SetTexture(p, "shadowMap", c->shadow_map->id(), pass->GetTextureUnitCount() + 1);
  SetMat4(p, "matlightMVP", c->light_view_projection);
  // The same light matrix goes out under both names used by the two material routes, so a pass can
  // drive either kind of shader; the name a program lacks is skipped.
  SetMat4(p, "directionalShadowMatrix", c->light_view_projection);
  float distance;
  // The fade centre depends on the pass's own shadowDistance, not on the context distance sent as
  // shadowDist. Without that parameter the centre is left as it was.
  if (Written(&distance, 1, [&] { return pass->GetFloat("shadowDistance", &distance); })) {
    float fade[4];
    ShadowFadeCenter(c->camera_position, c->camera_front, distance, fade);
    SetVec4(p, "unity_ShadowFadeCenterAndType", fade);
  }
  PassVec4(*pass, p, "_LightShadowData");
}

}  // namespace gxrender
