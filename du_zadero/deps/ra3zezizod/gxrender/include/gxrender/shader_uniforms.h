// Uniform groups of the generated material programs. Each group owns the
// uniforms of one shader feature: it finds their locations once after the
// program is linked and uploads context, material-definition or pass values
// on every draw. Texture units 0..7 may be used; higher ones are reported
// and left unbound. GL thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/math.h"

namespace gxrender {

class RenderContext;
class PassParameterSource;
struct StandardMaterialDef;
struct ToonMaterialDef;

constexpr unsigned MAX_TEXTURE_UNITS = 8;

class UniformLocationCache {
 public:
  UniformLocationCache() { map_.max_load_factor(1.0f); }
  const GLint* Find(const std::string& name) const {
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
  }
  // Keeps an existing entry.
  void Store(const std::string& name, GLint location) { map_.emplace(name, location); }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<std::string, GLint> map_;
};

// From the cache, else from GL; only found locations (>= 0) are stored.
GLint GetCachedUniformLocation(GLuint program, const std::string& name, UniformLocationCache& cache);
void BindUniformTexture2D(GLint location, GLuint texture, unsigned unit);
void BindUniformTextureCube(GLint location, GLuint texture, unsigned unit);
void UnbindTexture2D(unsigned unit);
void UnbindTextureCube(unsigned unit);

// The prefetch list of a group by its class name; empty for groups without
// one.
const std::vector<const char*>& UniformPrefetchList(const char* group);

class UniformBase {
 public:
  virtual ~UniformBase() = default;
  virtual const char* GetTypeName() const = 0;
  virtual void FindUniformLocations(GLuint program) = 0;
  virtual void UpdateStandardMaterialUniforms(const StandardMaterialDef*, GLuint) {}
  virtual void UpdateToonMaterialUniforms(const ToonMaterialDef*, GLuint) {}
  virtual void UpdateContextUniforms(const RenderContext*, GLuint) {}
  virtual void UpdateUniforms(const RenderContext*, const Mat4&, GLuint) {}
  virtual void UpdateStandardContextUniforms(const RenderContext*, const StandardMaterialDef*, GLuint) {}
  virtual void UpdateToonContextUniforms(const RenderContext*, const ToonMaterialDef*, GLuint) {}
  virtual void UpdatePassUniforms(const PassParameterSource*, const RenderContext*, std::vector<float>, GLuint) {}
};

// Shared by the groups with one location cache: the prefetch and the typed
// uploads that skip absent uniforms.
class UniformCacheGroup : public UniformBase {
 public:
  void FindUniformLocations(GLuint program) override;
  const UniformLocationCache& cache() const { return cache_; }

 protected:
  GLint Loc(GLuint program, const char* name) { return GetCachedUniformLocation(program, name, cache_); }
  void SetInt(GLuint p, const char* name, int v);
  void SetFloat(GLuint p, const char* name, float v);
  void SetVec2(GLuint p, const char* name, const float* v);
  void SetVec3(GLuint p, const char* name, const float* v);
  void SetVec4(GLuint p, const char* name, const float* v);
  void SetMat3(GLuint p, const char* name, const float* v);
  void SetMat4(GLuint p, const char* name, const Mat4& m);
  void SetTexture(GLuint p, const char* name, GLuint texture, int unit);
  void SetCube(GLuint p, const char* name, GLuint texture, int unit);
  // Pass parameters of the uniform's own name; absent ones set nothing.
  void PassFloat(const PassParameterSource& pass, GLuint p, const char* name);
  void PassVec2(const PassParameterSource& pass, GLuint p, const char* name);
  void PassVec3(const PassParameterSource& pass, GLuint p, const char* name);  // a vec4 gives its xyz
  void PassVec4(const PassParameterSource& pass, GLuint p, const char* name);
  void PassTexture(const PassParameterSource& pass, GLuint p, const char* name);
  void PassCube(const PassParameterSource& pass, GLuint p, const char* name);
  void CameraUniforms(const RenderContext& context, GLuint p);
  void SkinningUniform(const std::vector<float>& floats, GLuint p);

  UniformLocationCache cache_;
};

#define GX_UNIFORM_GROUP_NAME(Class) \
  const char* GetTypeName() const override { return #Class; }

class UniformBasicCommon : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformBasicCommon)
  void UpdateUniforms(const RenderContext* context, const Mat4& model, GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformBasicLight : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformBasicLight)
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformBasicBump : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformBasicBump)
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformOccu : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformOccu)
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
  // Standard programs: the mask takes the unit after the material's own.
  void UpdateStandardContextUniforms(const RenderContext* context, const StandardMaterialDef* def,
                                     GLuint program) override;

 private:
  void Upload(const RenderContext* context, int mask_unit, GLuint program);
};

// The light map and the indirect specular colour of the standard programs.
// The light map takes the unit between the definition's own units and the
// context textures (count + 1). Without a bound light map the intensity is 0,
// so the sampler never adds another texture's colour; the indirect specular
// colour is black, as no scene value exists for it.
class UniformLightMap : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformLightMap)
  void UpdateStandardContextUniforms(const RenderContext* context, const StandardMaterialDef* def,
                                     GLuint program) override;
};

class UniformApp : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformApp)
  void UpdateUniforms(const RenderContext* context, const Mat4& model, GLuint program) override;
};

class UniformLights : public UniformBase {
 public:
  UniformLights(int directional_slots, int point_slots)
      : directional_slots_(directional_slots), point_slots_(point_slots) {}
  GX_UNIFORM_GROUP_NAME(UniformLights)
  void FindUniformLocations(GLuint program) override;
  void UpdateContextUniforms(const RenderContext* context, GLuint program) override;
  int directional_slots() const { return directional_slots_; }
  int point_slots() const { return point_slots_; }

 private:
  std::vector<UniformLocationCache> directional_;
  std::vector<UniformLocationCache> point_;
  int directional_slots_;
  int point_slots_;
};

class UniformCommon : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformCommon)
  void UpdateStandardContextUniforms(const RenderContext* context, const StandardMaterialDef* def,
                                     GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformSkinning : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformSkinning)
  void UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint program) override;
  void UpdateToonMaterialUniforms(const ToonMaterialDef* def, GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

// The groups whose standard operation reads only the definition and whose
// pass operation reads the same names from pass parameters.
#define GX_STD_PASS_GROUP(Class)                                                                           \
  class Class : public UniformCacheGroup {                                                                 \
   public:                                                                                                 \
    GX_UNIFORM_GROUP_NAME(Class)                                                                           \
    void UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint program) override;          \
    void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context,                 \
                            std::vector<float> skinning, GLuint program) override;                         \
  };
GX_STD_PASS_GROUP(UniformSpecularMap)
GX_STD_PASS_GROUP(UniformAOMap)
GX_STD_PASS_GROUP(UniformDisplacementMap)
GX_STD_PASS_GROUP(UniformRoughnessMap)
GX_STD_PASS_GROUP(UniformMetalnessMap)
GX_STD_PASS_GROUP(UniformNormalMap)
GX_STD_PASS_GROUP(UniformEmissiveMap)
GX_STD_PASS_GROUP(UniformEmissiveCubMap)
GX_STD_PASS_GROUP(UniformClearCoat)
GX_STD_PASS_GROUP(UniformFog)
#undef GX_STD_PASS_GROUP

class UniformSmoothness : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformSmoothness)
  // Reports a missing "smoothness".
  void FindUniformLocations(GLuint program) override;
  void UpdateStandardMaterialUniforms(const StandardMaterialDef* def, GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformEnvMap : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformEnvMap)
  void UpdateStandardContextUniforms(const RenderContext* context, const StandardMaterialDef* def,
                                     GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformScrollingMask : public UniformBase {
 public:
  GX_UNIFORM_GROUP_NAME(UniformScrollingMask)
  void FindUniformLocations(GLuint program) override;
  void UpdateStandardContextUniforms(const RenderContext* context, const StandardMaterialDef* def,
                                     GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;

 private:
  GLint color_location_ = -1;
  GLint mask_location_ = -1;
  GLint uv_offset_location_ = -1;
};

class UniformToonFlatColor : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformToonFlatColor)
  void UpdateToonContextUniforms(const RenderContext* context, const ToonMaterialDef* def, GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformToonOutline : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformToonOutline)
  void UpdateUniforms(const RenderContext* context, const Mat4& model, GLuint program) override;
  void UpdateToonContextUniforms(const RenderContext* context, const ToonMaterialDef* def, GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

class UniformToonShadow : public UniformCacheGroup {
 public:
  GX_UNIFORM_GROUP_NAME(UniformToonShadow)
  void UpdateStandardContextUniforms(const RenderContext* context, const StandardMaterialDef* def,
                                     GLuint program) override;
  void UpdateToonContextUniforms(const RenderContext* context, const ToonMaterialDef* def, GLuint program) override;
  void UpdatePassUniforms(const PassParameterSource* pass, const RenderContext* context, std::vector<float> skinning,
                          GLuint program) override;
};

#undef GX_UNIFORM_GROUP_NAME

// Scroll of a column-major UV transform by speed (sx, sy) at time t:
// m6 + sx*t, m7 - sy*t.
void ScrollUVTransform(float m[9], const float speed[2], float time);
// (F * 0.26666f) * D + P per component, w = 1.
void ShadowFadeCenter(const float camera[3], const float front[3], float distance, float out[4]);

}  // namespace gxrender
