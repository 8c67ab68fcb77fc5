// One linked material program with the uniform groups that feed it.
// Attributes are bound to fixed locations before every link. GL thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/math.h"
#include "gxrender/pass_parameters.h"

namespace gxrender {

class RenderContext;
struct StandardMaterialDef;
struct ToonMaterialDef;

// Reports "<label> - GL error code <n>" and answers false when GL has an
// error pending.
bool CheckGLError(const char* label);

// The program-generation features that decide the standard group list.
struct StandardGroupSelection {
  bool specularMap = false;
  bool envMap = false;
  bool displacementMap = false;
  bool normalMap = false;
  bool emissiveMap = false;
  bool skinning = false;
  bool useFog = false;
  bool _ScrollingEffectMask = false;
  bool shadowMapEnabled = false;
};

class CShaderProgram {
 public:
  struct AttributeBinding {
    const char* name;
    GLuint location;
  };
  static const AttributeBinding kAttributeLocations[8];

  CShaderProgram();
  CShaderProgram(const CShaderProgram&) = delete;
  CShaderProgram& operator=(const CShaderProgram&) = delete;
  ~CShaderProgram();

  // Releases a live program first. False (and no GL object left) when a
  // stage does not compile or the program does not link.
  bool Create(const std::string& vertex, const std::string& fragment);
  void Release();
  bool Use();
  void Unuse();
  GLint GetAttributeLocation(const std::string& name);
  bool SetVertexAttribute(const std::string& name, GLint components, const void* pointer);
  void DisableVertexAttributes();

  void AddStandardGroups(const StandardGroupSelection& selection, int directional_lights, int point_lights);
  void AddToonGroups(const ToonMaterialDef& def, int directional_lights, int point_lights);
  void AddPassGroups(PassParameterSource& pass, int directional_lights, int point_lights);

  void UpdatePassProgramUniforms(const PassParameterSource* pass, const RenderContext* context, const Mat4& model,
                                 const std::vector<float>& skinning);
  void UpdateStandardUniforms(const StandardMaterialDef* def, const RenderContext* context, const Mat4& model);
  void UpdateUniforms(const ToonMaterialDef* def, const RenderContext* context, const Mat4& model);

  static bool CheckCompileStatus(GLuint shader);
  static bool CheckLinkStatus(GLuint program);
  static void BindAttributeLocations(GLuint program);

  GLuint program() const { return program_; }
  const UniformGroupMap& groups() const { return groups_; }

 private:
  static GLuint CompileAndLink(const std::string& vertex, const std::string& fragment);
  void DeleteGLProgram();
  void AddGroup(const char* name, UniformBase* group);
  template <typename Update>
  void WalkGroups(const char* before_label, Update update);

  GLuint program_ = 0;
  std::unordered_map<std::string, GLint> attributes_;
  UniformGroupMap groups_;
};

}  // namespace gxrender
