// The legacy GLSL program wrapper: one program from two texts, fixed
// attribute locations, cached locations of the legacy uniform names, generic
// setters and the set-up of one legacy material draw. GL thread only.
#pragma once

#include <string>

#include "gl/gl_headers.h"
#include "gxrender/math.h"

namespace gxrender {

class RenderContext;
struct LegacyMaterial;
struct LightRecord;

class CShader {
 public:
  struct AttributeBinding {
    const char* name;
    GLuint location;
  };
  static const AttributeBinding kAttributeLocations[9];

  // Creates the GL program at once; nothing is compiled.
  CShader();
  // Also builds from the two texts; a failed build leaves a usable object.
  CShader(const std::string& vertex, const std::string& fragment);
  CShader(const CShader&) = delete;
  CShader& operator=(const CShader&) = delete;
  ~CShader();

  bool CompileAndLink(const char* vertex, const char* fragment);
  bool Validate();
  void Use();
  void Unuse();
  GLint GetUniformLocation(const char* name) const;

  bool SetUniform1f(const char* name, GLint hint, float value);
  bool SetUniform1f(GLint location, float value);
  bool SetUniform1i(const char* name, int value, GLint hint);
  bool SetUniform2fv(const char* name, int count, const float* data, GLint hint);
  bool SetUniform2fv(GLint location, int count, const float* data);
  bool SetUniform3fv(const char* name, int count, const float* data, GLint hint);
  bool SetUniform4fv(const char* name, int count, const float* data, GLint hint);
  bool SetUniform4fv(GLint location, int count, const float* data);
  bool SetUniformMatrix3fv(const char* name, int count, bool transpose, const float* data, GLint hint);
  bool SetUniformMatrix4fv(const char* name, int count, bool transpose, const float* data, GLint hint);

  // Uploads four lights (light0..light3) in model space and the environment
  // colour; false (nothing uploaded) with fewer than four records or none.
  bool BindLights(const Mat4& inverse_model, const LightRecord* lights, int count, const float* environment_color);
  // Transforms, lights, colours, scalars, textures (with the cache's
  // fall-backs), blend, depth and cull state of one legacy draw. A null
  // material does nothing; a context without a light table skips the lights.
  void ApplyLegacyMaterial(const LegacyMaterial* material, const RenderContext& context, const Mat4& model,
                           bool upload_transforms, bool white_default_diffuse);

  GLuint program() const { return program_; }
  GLuint vertex_shader() const { return vertex_shader_; }
  GLuint fragment_shader() const { return fragment_shader_; }

  // Cached locations (-1 absent), by legacy uniform name.
  GLint matProj = -1, matView = -1, matModel = -1, matViewModel = -1, matNormal = -1, matProjViewModel = -1,
        matlightMVP = -1, matUpAxis = -1, matInvView = -1, shadowIntensity = -1, shadowmapTex = -1, texture0 = -1;
  float alphaTestRef = -1.0f;  // the location, held as a float
  GLint scaleUV = -1, textureCubeMap = -1, reflectFactor = -1, textureBump = -1, textureSpecular = -1,
        textureDetail = -1, textureEmissive = -1, textureLightmap = -1, textureOpacity = -1, textureReflection = -1,
        useDetailTexture = -1, detailFactor = -1;
  GLint positionAttribute = -1, normalAttribute = -1, texCoord0Attribute = -1, colorAttribute = -1,
        tangentAttribute = -1;
  GLint matShininess = -1, matOpacity = -1, matColorSpecular = -1, matColorDiffuse = -1, matColorAmbient = -1,
        matColorEmissive = -1, tintColor = -1, fColor = -1, fStartEnd = -1, lightColorAmbient = -1,
        lightColorDiffuse = -1, lightColorSpecular = -1, lightPosition = -1, lightAttenuation = -1, Time = -1,
        cameraPosition = -1, scroll = -1, uvScale = -1, uvOffset = -1, mixAlpha = -1, mixTexture = -1;
  int mixTextureUnit = 10;
  GLint texCoord1Attribute = -1;
  GLint texRotate = -1, reflectMask = -1, usereflectMask = -1;
  int reflectMaskUnit = 11;
  // The light and camera uniforms the legacy draw sets on every draw, so
  // that no draw builds or looks up their names.
  struct LightLocations {
    GLint position = -1, diffuse = -1, specular = -1;  // lightN PosModel, ColorDiffuse, ColorSpecular
  };
  LightLocations lightLocations[4];
  GLint envirColor = -1, camPosWorld = -1, camPosModel = -1;

 private:
  bool CompileShader(GLenum type, const char* text, GLuint* shader);
  bool Link();
  void CacheUniformLocations();

  GLuint program_ = 0;
  GLuint vertex_shader_ = 0;
  GLuint fragment_shader_ = 0;
};

}  // namespace gxrender
