#include "gxrender/shader.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gl/gl_shader_program.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/texture.h"

namespace gxrender {

const CShader::AttributeBinding CShader::kAttributeLocations[9] = {
    {"position", 0}, {"color", 1},   {"normal", 2},    {"texCoord0", 3}, {"tangent", 5},
    {"bones", 6},    {"weights", 7}, {"bitangent", 8}, {"texCoord1", 9},
};

CShader::CShader() { program_ = glCreateProgram(); }

CShader::CShader(const std::string& vertex, const std::string& fragment) : CShader() {
  CompileAndLink(vertex.c_str(), fragment.c_str());
}

CShader::~CShader() {
  if (vertex_shader_ != 0 && glIsShader(vertex_shader_)) glDeleteShader(vertex_shader_);
  if (fragment_shader_ != 0 && glIsShader(fragment_shader_)) glDeleteShader(fragment_shader_);
  if (program_ != 0 && glIsProgram(program_)) dovoradad::DeleteProgramAndUnbind(program_);
  program_ = 0;
}

bool CShader::CompileShader(GLenum type, const char* text, GLuint* shader) {
  if (!text || !*text) return false;
  *shader = glCreateShader(type);
  glShaderSource(*shader, 1, &text, nullptr);
  glCompileShader(*shader);
  GLint ok = 0;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
  if (ok != 0) return true;
  GX3D_REPORT("==== de3rido error ==== CShader: [ERROR] failed to compile shader. %d", static_cast<int>(type));
  GLint length = 0;
  glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(*shader, length, nullptr, log.data());
    GX3D_REPORT("==== de3rido error ==== CShader: [INFO] shader compile log: %s", log.data());
  }
  glDeleteShader(*shader);
  // GL hands deleted names out again: a kept name could delete another
  // object later.
  *shader = 0;
  return false;
}

bool CShader::Link() {
  if (program_ == 0) return false;
  glLinkProgram(program_);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok == 1) return true;
  GLint length = 0;
  glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program_, length, nullptr, log.data());
    GX3D_REPORT("==== de3rido error ==== CShader: [INFO] link output:\n%s", log.data());
  }
  return false;
}

bool CShader::CompileAndLink(const char* vertex, const char* fragment) {
  if (program_ == 0) program_ = glCreateProgram();
  if (!CompileShader(GL_VERTEX_SHADER, vertex, &vertex_shader_)) return false;
  if (!CompileShader(GL_FRAGMENT_SHADER, fragment, &fragment_shader_)) return false;
  glAttachShader(program_, vertex_shader_);
  glAttachShader(program_, fragment_shader_);
  if (!Link()) {
    for (GLuint* shader : {&vertex_shader_, &fragment_shader_}) {
      if (*shader != 0) glDeleteShader(*shader);
      *shader = 0;
    }
    return false;
  }
  std::map<std::string, GLuint> bindings;
  for (const AttributeBinding& b : kAttributeLocations) bindings[b.name] = b.location;
  GLint count = 0;
  glGetProgramiv(program_, GL_ACTIVE_ATTRIBUTES, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[128] = {0};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(program_, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    auto it = bindings.find(name);
    if (it != bindings.end()) glBindAttribLocation(program_, it->second, name);
  }
  GLint max_units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &max_units);
  if (mixTextureUnit > max_units - 2) mixTextureUnit = max_units - 2;
  if (reflectMaskUnit >= max_units) reflectMaskUnit = max_units - 1;
  // The second link applies the attribute bindings; a link may move uniform
  // locations, so they are read from the program as finally linked.
  const bool linked = Link();
  CacheUniformLocations();
  return linked;
}

void CShader::CacheUniformLocations() {
  struct Row {
    GLint* field;
    const char* name;
  };
  const Row uniforms[] = {
      {&matProj, "matProj"}, {&matView, "matView"}, {&matModel, "matModel"}, {&matViewModel, "matViewModel"},
      {&matNormal, "matNormal"}, {&matProjViewModel, "matProjViewModel"}, {&matlightMVP, "matlightMVP"},
      {&matUpAxis, "matUpAxis"}, {&matInvView, "matInvView"}, {&shadowIntensity, "shadowIntensity"},
      {&shadowmapTex, "shadowmapTex"}, {&texture0, "texture0"}, {&scaleUV, "scaleUV"},
      {&textureCubeMap, "textureCubeMap"}, {&reflectFactor, "reflectFactor"}, {&textureBump, "textureBump"},
      {&textureSpecular, "textureSpecular"}, {&textureDetail, "textureDetail"},
      {&textureEmissive, "textureEmissive"}, {&textureLightmap, "textureLightmap"},
      {&textureOpacity, "textureOpacity"}, {&textureReflection, "textureReflection"},
      {&useDetailTexture, "useDetailTexture"}, {&detailFactor, "detailFactor"}, {&matShininess, "matShininess"},
      {&matOpacity, "matOpacity"}, {&matColorSpecular, "matColorSpecular"}, {&matColorDiffuse, "matColorDiffuse"},
      {&matColorAmbient, "matColorAmbient"}, {&matColorEmissive, "matColorEmissive"}, {&tintColor, "tintColor"},
      {&fColor, "fColor"}, {&fStartEnd, "fStartEnd"}, {&lightColorAmbient, "lightColorAmbient"},
      {&lightColorDiffuse, "lightColorDiffuse"}, {&lightColorSpecular, "lightColorSpecular"},
      {&lightPosition, "lightPosition"}, {&lightAttenuation, "lightAttenuation"}, {&Time, "Time"},
      {&cameraPosition, "cameraPosition"}, {&scroll, "scroll"}, {&uvScale, "uvScale"}, {&uvOffset, "uvOffset"},
      {&mixAlpha, "mixAlpha"}, {&mixTexture, "mixTexture"}, {&texRotate, "texRotate"},
      {&reflectMask, "reflectMask"}, {&usereflectMask, "usereflectMask"},
  };
  for (const Row& row : uniforms) *row.field = glGetUniformLocation(program_, row.name);
  alphaTestRef = static_cast<float>(glGetUniformLocation(program_, "alphaTestRef"));
  const Row attributes[] = {{&positionAttribute, "position"}, {&normalAttribute, "normal"},
                            {&texCoord0Attribute, "texCoord0"}, {&colorAttribute, "color"},
                            {&tangentAttribute, "tangent"}};
  for (const Row& row : attributes) *row.field = glGetAttribLocation(program_, row.name);
  texCoord1Attribute = 9;
  envirColor = glGetUniformLocation(program_, "envirColor");
  camPosWorld = glGetUniformLocation(program_, "camPosWorld");
  camPosModel = glGetUniformLocation(program_, "camPosModel");
  char name[32];
  for (int i = 0; i < 4; ++i) {
    LightLocations& light = lightLocations[i];
    std::snprintf(name, sizeof name, "light%dPosModel", i);
    light.position = glGetUniformLocation(program_, name);
    std::snprintf(name, sizeof name, "light%dColorDiffuse", i);
    light.diffuse = glGetUniformLocation(program_, name);
    std::snprintf(name, sizeof name, "light%dColorSpecular", i);
    light.specular = glGetUniformLocation(program_, name);
  }
}

bool CShader::Validate() {
  glValidateProgram(program_);
  GLint length = 0;
  glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program_, length, nullptr, log.data());
  }
  GLint status = 0;
  glGetProgramiv(program_, GL_VALIDATE_STATUS, &status);
  return status != 0;
}

void CShader::Use() {
  if (program_ != 0) glUseProgram(program_);
}

void CShader::Unuse() { glUseProgram(0); }

GLint CShader::GetUniformLocation(const char* name) const { return glGetUniformLocation(program_, name); }

namespace {
// The hint when given, else the looked-up location.
GLint Resolve(const CShader& shader, const char* name, GLint hint) {
  return hint != -1 ? hint : shader.GetUniformLocation(name);
}
}  // namespace

bool CShader::SetUniform1f(const char* name, GLint hint, float value) {
  return SetUniform1f(Resolve(*this, name, hint), value);
}
bool CShader::SetUniform1f(GLint location, float value) {
  if (location == -1) return false;
  glUniform1f(location, value);
  return true;
}
bool CShader::SetUniform1i(const char* name, int value, GLint hint) {
  const GLint location = Resolve(*this, name, hint);
  if (location == -1) return false;
  glUniform1i(location, value);
  return true;
}
bool CShader::SetUniform2fv(const char* name, int count, const float* data, GLint hint) {
  return SetUniform2fv(Resolve(*this, name, hint), count, data);
}
bool CShader::SetUniform2fv(GLint location, int count, const float* data) {
  if (location == -1) return false;
  glUniform2fv(location, count, data);
  return true;
}
bool CShader::SetUniform3fv(const char* name, int count, const float* data, GLint hint) {
  const GLint location = Resolve(*this, name, hint);
  if (location == -1) return false;
  glUniform3fv(location, count, data);
  return true;
}
bool CShader::SetUniform4fv(const char* name, int count, const float* data, GLint hint) {
  return SetUniform4fv(Resolve(*this, name, hint), count, data);
}
bool CShader::SetUniform4fv(GLint location, int count, const float* data) {
  if (location == -1) return false;
  glUniform4fv(location, count, data);
  return true;
}
bool CShader::SetUniformMatrix3fv(const char* name, int count, bool transpose, const float* data, GLint hint) {
  const GLint location = Resolve(*this, name, hint);
  if (location == -1) return false;
  glUniformMatrix3fv(location, count, transpose ? GL_TRUE : GL_FALSE, data);
  return true;
}
bool CShader::SetUniformMatrix4fv(const char* name, int count, bool transpose, const float* data, GLint hint) {
  const GLint location = Resolve(*this, name, hint);
  if (location == -1) return false;
  glUniformMatrix4fv(location, count, transpose ? GL_TRUE : GL_FALSE, data);
  return true;
}

namespace {
// The upper-left 3x3 of m times v; the translation is not applied.
void RotateOnly(const Mat4& m, const float v[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m(r, 0) * v[0] + m(r, 1) * v[1] + m(r, 2) * v[2];
}
}  // namespace

bool CShader::BindLights(const Mat4& inverse_model, const LightRecord* lights, int count,
                         const float* environment_color) {
  if (count < 4 || !lights) {
    GX3D_REPORT("==== de3rido error ==== only %d light passed into CShader::BindLights, 3 is expected.",
                lights ? count : 0);
    return false;
  }
  if (count > 4) {
    GX3D_REPORT("==== de3rido error ==== legacy material input light number exceeds expected (3): %d", count);
  }
  if (envirColor != -1 && environment_color) glUniform4fv(envirColor, 1, environment_color);
  for (int i = 0; i < 4; ++i) {
    const LightLocations& light = lightLocations[i];
    if (light.position != -1) {
      float position[3];
      RotateOnly(inverse_model, lights[i].position, position);
      glUniform3fv(light.position, 1, position);
    }
    if (light.diffuse == -1 && light.specular == -1) continue;
    float color[4];
    for (int k = 0; k < 4; ++k) color[k] = lights[i].diffuse[k] * lights[i].intensity;
    if (light.diffuse != -1) glUniform4fv(light.diffuse, 1, color);
    if (light.specular != -1) glUniform4fv(light.specular, 1, color);
  }
  return true;
}

void CShader::ApplyLegacyMaterial(const LegacyMaterial* material, const RenderContext& context, const Mat4& model,
                                  bool upload_transforms, bool white_default_diffuse) {
  if (!material) return;
  if (program_ != 0) glUseProgram(program_);
  const Mat4 inverse_model = Mat4::Inverse(model);
  if (upload_transforms) {
    if (matProjViewModel != -1) {
      const Mat4 pvm = Mat4::Multiply(Mat4::Multiply(context.projection, context.view), model);
      glUniformMatrix4fv(matProjViewModel, 1, GL_FALSE, pvm.m);
    }
    if (matModel != -1) glUniformMatrix4fv(matModel, 1, GL_FALSE, model.m);
    if (matInvView != -1) glUniformMatrix4fv(matInvView, 1, GL_FALSE, Mat4::Inverse(context.view).m);
    if (matNormal != -1) {
      const float* m = inverse_model.m;
      const float normal[9] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]};
      glUniformMatrix3fv(matNormal, 1, GL_FALSE, normal);
    }
    if (matUpAxis != -1) {
      static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      static const float kUpAxis[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
      glUniformMatrix3fv(matUpAxis, 1, GL_FALSE, context.up_axis_flag ? kUpAxis : kIdentity);
    }
    if (camPosWorld != -1) glUniform3fv(camPosWorld, 1, context.camera_position);
    if (camPosModel != -1) {
      float camera[3];
      RotateOnly(inverse_model, context.camera_position, camera);
      glUniform3fv(camPosModel, 1, camera);
    }
  }
  // A context without a light table has no lights to bind.
  if ((context.lighting || material->useLegacyLights) && context.lights) {
    BindLights(inverse_model, context.lights, 4, context.environment_color);
  }
  const std::pair<GLint, const float*> colours[] = {{matColorAmbient, material->ambient},
                                                    {matColorDiffuse, material->diffuse},
                                                    {matColorSpecular, material->specular},
                                                    {matColorEmissive, material->emissive}};
  for (const auto& c : colours) {
    if (c.first != -1) glUniform4fv(c.first, 1, c.second);
  }
  const std::pair<GLint, float> scalars[] = {{matShininess, material->shininess},
                                             {matOpacity, material->opacity},
                                             {reflectFactor, material->reflectivity},
                                             {static_cast<GLint>(alphaTestRef), material->alphaTestRef},
                                             {scaleUV, material->uvScale},
                                             {Time, context.time_seconds}};
  for (const auto& s : scalars) {
    if (s.first != -1) glUniform1f(s.first, s.second);
  }
  const std::pair<GLint, const float*> pairs[] = {{scroll, material->uvScroll},
                                                  {uvScale, material->diffuseTilingOffset},
                                                  {uvOffset, material->diffuseTilingOffset + 2}};
  for (const auto& p : pairs) {
    if (p.first != -1) glUniform2fv(p.first, 1, p.second);
  }

  CCacheResourceManager* cache = context.resource_cache;
  CTexture* black = cache ? cache->GetBlackColorTexture() : nullptr;
  CTexture* normal = cache ? cache->GetDefaultNormalTexture() : nullptr;
  CTexture* diffuse_default = cache ? (white_default_diffuse ? cache->GetWhiteColorTexture() : black) : nullptr;
  struct Sampler {
    GLint location;
    const CTexture* texture;
    const CTexture* fallback;
    int unit;
  };
  const Sampler samplers[] = {{texture0, material->diffuseTexture, diffuse_default, 0},
                              {textureBump, material->normalTexture, normal, 1},
                              {textureSpecular, material->specularTexture, black, 2},
                              {textureReflection, material->reflectionTexture, black, 3},
                              {textureEmissive, material->emissiveTexture, black, 4}};
  for (const Sampler& s : samplers) {
    if (s.location == -1) continue;
    const CTexture* texture = s.texture ? s.texture : s.fallback;
    if (!texture) {
      GX3D_REPORT("==== de3rido error ==== internal error: null texture");
      continue;
    }
    texture->Bind(GL_TEXTURE0 + static_cast<GLenum>(s.unit));
    glUniform1i(s.location, s.unit);
  }
  if (textureCubeMap != -1) {
    const CCubeTexture* cube = context.environment_cube ? context.environment_cube
                                                        : (cache ? cache->GetBlackCubeTexture() : nullptr);
    if (cube) {
      cube->Bind(GL_TEXTURE0 + 5);
      glUniform1i(textureCubeMap, 5);
    }
  }
  if (material->transparent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  glEnable(GL_DEPTH_TEST);
  if (material->twoSided != 0) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
}

}  // namespace gxrender
