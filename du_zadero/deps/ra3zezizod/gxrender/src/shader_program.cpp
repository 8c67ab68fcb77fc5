/*
 * Compiles and links one GL program, resolves its vertex attributes and feeds its uniforms through
 * a set of named groups. Create has to come first, then one of the Add methods, because each group
 * looks up its uniform locations in the linked program as it is added. The Update methods then
 * walk the groups and hand each one the frame, model and material data. Release deletes the
 * program and drops the groups, so both have to be set up again after it.
 */
#include "gxrender/shader_program.h"

#include "gl/gl_shader_program.h"
#include "gxrender/material_defs.h"
#include "gxrender/report.h"
#include "gxrender/shader_uniforms.h"

namespace gxrender {

// Fixed numbers let vertex data be laid out the same way for each program. Location 4 is left
// unassigned.
const CShaderProgram::AttributeBinding CShaderProgram::kAttributeLocations[8] = {
    {"position", 0}, {"color", 1},      {"normal", 2},      {"uv", 3},
    {"tangent", 5},  {"skinIndex", 6}, {"skinWeight", 7}, {"bitangent", 8},
};

// glGetError returns one recorded error and clears it, so a true result also means that nothing
// was pending.
bool CheckGLError(const char* label) {
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  GX3D_REPORT("==== de3rido error ==== %s - GL error code %d", label, static_cast<int>(error));
  return false;
}

namespace {
// Logs are cut at 1023 characters, since GL keeps the last byte of the buffer for the terminator;
// length does not count it.
std::string InfoLog(GLuint object, bool program) {
  char log[1024] = {0};
  GLsizei length = 0;
  if (program) {
    glGetProgramInfoLog(object, sizeof log, &length, log);
  } else {
    glGetShaderInfoLog(object, sizeof log, &length, log);
  }
  return std::string(log, static_cast<size_t>(length > 0 ? length : 0));
}

// Returns 0 on failure with the shader object already deleted, so the caller has nothing to clean
// up for this stage.
GLuint CompileStage(GLenum type, const std::string& text, const char* failure) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  if (!CShaderProgram::CheckCompileStatus(shader)) {
    GX3D_REPORT("%s", failure);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}
}  // namespace

CShaderProgram::CShaderProgram() {
  attributes_.max_load_factor(1.0f);
  groups_.max_load_factor(1.0f);
}

// Needs the GL context to be current if a program is still held.
CShaderProgram::~CShaderProgram() { Release(); }

bool CShaderProgram::CheckCompileStatus(GLuint shader) {
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  GX3D_REPORT("==== de3rido error ==== Shader Compile error: %s\n", InfoLog(shader, false).c_str());
  return false;
}

bool CShaderProgram::CheckLinkStatus(GLuint program) {
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  GX3D_REPORT("==== de3rido error ==== Program Link error: %s\n", InfoLog(program, true).c_str());
  return false;
}

// Must run between attaching and linking, as bindings take effect only at the next link. Names
// that the shader does not use are ignored by GL.
void CShaderProgram::BindAttributeLocations(GLuint program) {
  for (const AttributeBinding& b : kAttributeLocations) glBindAttribLocation(program, b.location, b.name);
}

// On success the two shader objects stay attached and are not deleted here; DeleteGLProgram finds
// them through the program. Any failure returns 0.
GLuint CShaderProgram::CompileAndLink(const std::string& vertex, const std::string& fragment) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, "==== de3rido error ==== compile vertex shader failed.");
  if (vs == 0) return 0;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, "==== de3rido error ==== compile fragment shader failed.");
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  BindAttributeLocations(program);
  glLinkProgram(program);
  if (!CheckLinkStatus(program)) {
    // A failed build keeps nothing: callers retry per draw.
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return 0;
  }
  return program;
}

// program_ ends up 0 in either case, so an id that GL does not recognise is reported once and then
// forgotten.
void CShaderProgram::DeleteGLProgram() {
  if (glIsProgram(program_)) {
    GLuint shaders[4] = {0, 0, 0, 0};
    GLint count = 0;
    glGetProgramiv(program_, GL_ATTACHED_SHADERS, &count);
    if (count > 4) {
      GX3D_REPORT("==== de3rido error ==== shader program: %d querie shader count error: %d",
                  static_cast<int>(program_), count);
    }
    GLsizei got = 0;
    // The array size caps the fetch at four, so a larger count is reported above but does not
    // overrun the array.
    glGetAttachedShaders(program_, 4, &got, shaders);
    // A shader deleted while attached is only marked; GL frees it when the program goes.
    for (GLsizei i = 0; i < got; ++i) glDeleteShader(shaders[i]);
    dovoradad::DeleteProgramAndUnbind(program_);
  } else {
    GX3D_REPORT("==== de3rido error ==== shader with id: %d is not a valid program", static_cast<int>(program_));
  }
  program_ = 0;
}

// The old program is released before the new one is compiled, so after a failed build the object
// holds no program and no groups.
bool CShaderProgram::Create(const std::string& vertex, const std::string& fragment) {
  if (program_ != 0) Release();
  program_ = CompileAndLink(vertex, fragment);
  return program_ != 0;
}

void CShaderProgram::Release() {
  if (program_ != 0) DeleteGLProgram();
  groups_.clear();
}

// With no program it returns false and leaves the program current in GL as it was.
bool CShaderProgram::Use() {
  if (program_ == 0) return false;
  glUseProgram(program_);
  return true;
}

void CShaderProgram::Unuse() { glUseProgram(0); }

GLint CShaderProgram::GetAttributeLocation(const std::string& name) {
  auto it = attributes_.find(name);
  if (it != attributes_.end()) return it->second;
  GLint location = glGetAttribLocation(program_, name.c_str());
  // A missing attribute is not stored, so it is asked for again on each call.
  if (location < 0) return -1;
  attributes_.emplace(name, location);
  return location;
}

bool CShaderProgram::SetVertexAttribute(const std::string& name, GLint components, const void* pointer) {
  GLint location = GetAttributeLocation(name);
  if (location == -1) return false;
  // Stride 0 means tightly packed floats: with three components each vertex starts 12 bytes after
  // the last. With a buffer bound, pointer is an offset into it.
  glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, 0, pointer);
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  return true;
}

void CShaderProgram::DisableVertexAttributes() {
  for (const auto& entry : attributes_) glDisableVertexAttribArray(static_cast<GLuint>(entry.second));
}

// Takes ownership of group. If the name is already present, emplace keeps the old group and the
// new one is destroyed.
void CShaderProgram::AddGroup(const char* name, UniformBase* group) {
  std::unique_ptr<UniformBase> owned(group);
  owned->FindUniformLocations(program_);
  groups_.emplace(name, std::move(owned));
}

// Groups under an if follow the selection; the others are added for every standard program.
void CShaderProgram::AddStandardGroups(const StandardGroupSelection& s, int directional_lights, int point_lights) {
  AddGroup("App", new UniformApp());
  AddGroup("Common", new UniformCommon());
  AddGroup("Lights", new UniformLights(directional_lights, point_lights));
  // Occluded models read the segment mask behind the head.
  AddGroup("Occu", new UniformOccu());
  AddGroup("LightMap", new UniformLightMap());
  if (s.specularMap) AddGroup("SpecularMap", new UniformSpecularMap());
  if (s.envMap) AddGroup("EnvMap", new UniformEnvMap());
  AddGroup("AOMap", new UniformAOMap());
  if (s.displacementMap) AddGroup("DisplacementMap", new UniformDisplacementMap());
  AddGroup("RoughnessMap", new UniformRoughnessMap());
  AddGroup("MetalnessMap", new UniformMetalnessMap());
  AddGroup("Smoothness", new UniformSmoothness());
  if (s.normalMap) AddGroup("NormalMap", new UniformNormalMap());
  if (s.emissiveMap) AddGroup("EmissiveMap", new UniformEmissiveMap());
  if (s.skinning) AddGroup("Skinning", new UniformSkinning());
  if (s.useFog) AddGroup("Fog", new UniformFog());
  if (s._ScrollingEffectMask) AddGroup("ScrollingMask", new UniformScrollingMask());
  if (s.shadowMapEnabled) AddGroup("Shadow", new UniformToonShadow());
}

void CShaderProgram::AddToonGroups(const ToonMaterialDef& def, int /*directional_lights*/, int point_lights) {
  AddGroup("App", new UniformApp());
  if (def.normal_map) AddGroup("NormalMap", new UniformNormalMap());
  if (def.emission_map) AddGroup("EmissiveMap", new UniformEmissiveMap());
  // Toon programs light with exactly one directional light.
  AddGroup("Lights", new UniformLights(1, point_lights));
  AddGroup("ToonFlatColor", new UniformToonFlatColor());
  AddGroup("ToonOutline", new UniformToonOutline());
  AddGroup("Skinning", new UniformSkinning());
  AddGroup("Shadow", new UniformToonShadow());
}

// The pass receives the group map itself and adds its own groups beside the lights.
void CShaderProgram::AddPassGroups(PassParameterSource& pass, int directional_lights, int point_lights) {
  AddGroup("Lights", new UniformLights(directional_lights, point_lights));
  pass.BuildUniformGroups(groups_, program_);
}

// Calls update once for each group. The order is that of the container and not of the Add calls,
// so no group may depend on another having run first.
template <typename Update>
void CShaderProgram::WalkGroups(const char* before_label, Update update) {
  for (auto& entry : groups_) {
    // Reports and clears an older error, so that a failure after the update can be put down to
    // this group and its type name.
    CheckGLError(before_label);
    update(*entry.second);
    if (!CheckGLError("after update uniforms")) {
      GX3D_REPORT("==== de3rido error ==== current uniform instance type: %s", entry.second->GetTypeName());
    }
  }
}

// Each group receives all three calls whatever its type, with the shared context and model data
// before the pass data.
void CShaderProgram::UpdatePassProgramUniforms(const PassParameterSource* pass, const RenderContext* context,
                                               const Mat4& model, const std::vector<float>& skinning) {
  const GLuint p = program_;
  WalkGroups("before udpate uniforms", [&](UniformBase& g) {
    g.UpdateContextUniforms(context, p);
    g.UpdateUniforms(context, model, p);
    g.UpdatePassUniforms(pass, context, skinning, p);
  });
}

// Same walk for standard materials: the material values come after the shared ones, and those that
// need both context and material come last.
void CShaderProgram::UpdateStandardUniforms(const StandardMaterialDef* def, const RenderContext* context,
                                            const Mat4& model) {
  const GLuint p = program_;
  WalkGroups("before udpate uniforms", [&](UniformBase& g) {
    g.UpdateContextUniforms(context, p);
    g.UpdateUniforms(context, model, p);
    g.UpdateStandardMaterialUniforms(def, p);
    g.UpdateStandardContextUniforms(context, def, p);
  });
}

void CShaderProgram::UpdateUniforms(const ToonMaterialDef* def, const RenderContext* context, const Mat4& model) {
  const GLuint p = program_;
  WalkGroups("befor update material3 uniforms", [&](UniformBase& g) {
    g.UpdateContextUniforms(context, p);
    g.UpdateUniforms(context, model, p);
    g.UpdateToonMaterialUniforms(def, p);
    g.UpdateToonContextUniforms(context, def, p);
  });
}

}  // namespace gxrender
