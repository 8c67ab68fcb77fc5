// Materials and their passes. A material owns an ordered list of passes; a
// pass is one program draw of a mesh: its uniform values as a named property
// list, the programs built for it, its GL state policy and the description
// (shader names, define prefixes, program key, uniform groups) the program
// builder compiles. Nothing here throws or locks; GL thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

#include "gl/gl_headers.h"
#include "gxrender/math.h"
#include "gxrender/pass_parameters.h"

namespace gxrender {

class CCacheResourceManager;
class CShaderProgram;
class MeshBuffer;
class MetaScene;
class RenderContext;

// One named uniform value. The bytes hold the value in native layout; the
// kind tells what they are (a texture slot and a vec4 are both 16 bytes).
struct PassProperty {
  enum class Kind : uint8_t { kNone, kInt, kFloat, kVec2, kVec3, kVec4, kMat3, kMat4, kTexture, kCubeTexture };
  struct TextureSlot {
    const void* texture;  // CTexture or CCubeTexture by kind; owned by the resource cache
    int32_t unit;
  };

  std::string name;
  std::vector<uint8_t> bytes;
  Kind kind = Kind::kNone;
};

class BasePass : public PassParameterSource {
 public:
  BasePass() = default;
  BasePass(const BasePass&) = delete;
  BasePass& operator=(const BasePass&) = delete;
  ~BasePass() override;

  // Inserts the pass's uniform groups, their locations found in `program`.
  void BuildUniformGroups(UniformGroupMap& groups, GLuint program) override = 0;
  // Saves cull, blend (all four factors), depth and clear-depth state, then
  // switches the depth test off when m_disableDepthTest, else on.
  virtual void ApplyRenderState(const RenderContext& context);
  // Puts the saved state back; the colour mask ends all true.
  virtual void RestoreRenderState(const RenderContext& context);
  // Computed at the first request and kept.
  virtual std::string GetVertexPrefix() { return std::string(); }
  virtual std::string GetFragmentPrefix() { return std::string(); }
  virtual std::string GetProgramKey() { return std::string(); }
  virtual std::string GetVertexShaderName() const = 0;
  virtual std::string GetFragmentShaderName() const = 0;
  // True: sources come from the shader-chunk library, else the built-in store.
  virtual bool UsesShaderChunks() const { return false; }
  // True: the builder appends the light-count defines to the fragment prefix.
  virtual bool NeedsLightDefines() const { return false; }
  virtual std::unique_ptr<BasePass> Clone() const = 0;
  // Shares the programs and takes the unit count, key table, properties and
  // enabled flag; shader names, caches, saved state and subclass settings
  // stay the target's own.
  virtual void CopyTo(BasePass* target) const;

  // ---- property store: setters take document keys, getters property names ----
  PassProperty* FindProperty(const std::string& name);
  const PassProperty* FindProperty(const std::string& name) const;
  PassProperty* FindOrAddProperty(const std::string& name);
  bool HasProperty(const std::string& name) const { return FindProperty(name) != nullptr; }

  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetVec2(const std::string& key, const float value[2]);
  void SetVec3(const std::string& key, const float value[3]);
  void SetVec4(const std::string& key, const float value[4]);
  void SetMat3(const std::string& key, const float value[9]);
  void SetMat4(const std::string& key, const Mat4& value);
  // A texture record keeps its unit; anything else takes the next unit.
  void SetTexture(const std::string& key, CTexture* texture);
  // Always takes the next unit.
  void AddTexture(const std::string& key, CTexture* texture);
  void AddTexture(const std::string& key, CCubeTexture* texture);

  // True when a record of that name exists; the output is written only when
  // the record holds that kind of value.
  bool GetInt(const std::string& name, int* out) const override;
  bool GetFloat(const std::string& name, float* out) const override;
  bool GetVec2(const std::string& name, float out[2]) const override;
  bool GetVec3(const std::string& name, float out[3]) const override;
  bool GetVec4(const std::string& name, float out[4]) const override;
  bool GetMat3(const std::string& name, float out[9]) const override;
  bool GetMat4(const std::string& name, float out[16]) const;
  // True only for a texture record of that kind with a texture.
  bool GetTexture(const std::string& name, CTexture** texture, int* unit) const override;
  bool GetCubeTexture(const std::string& name, CCubeTexture** texture, int* unit) const override;
  // A 2D or cube texture is stored under the name.
  bool HasTexture(const std::string& name) const;
  int GetTextureUnitCount() const override { return static_cast<int>(m_textureUnitCount); }

  float m_doubleFace = 0.0f;
  std::map<std::string, std::string> m_keyMap;
  std::vector<PassProperty> m_properties;
  std::shared_ptr<CShaderProgram> m_program;
  std::shared_ptr<CShaderProgram> m_plainProgram;
  std::string m_shaderName;
  std::string m_shaderId;
  bool m_enabled = true;
  uint32_t m_textureUnitCount = 0;
  std::string m_vertexPrefixCache;
  std::string m_fragmentPrefixCache;
  std::string m_programKeyCache;
  bool m_disableDepthTest = false;

 protected:
  struct SavedState {
    bool cull = false, blend = false, depthTest = false;
    GLboolean depthMask = GL_TRUE;
    GLint cullMode = GL_BACK;
    GLint blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLint depthFunc = GL_LESS;
    GLfloat clearDepth = 1.0f;
  };
  SavedState m_saved;

 private:
  void SetBytes(const std::string& key, PassProperty::Kind kind, const void* value, size_t size, bool report);
  void PutTexture(const std::string& key, PassProperty::Kind kind, const void* texture, bool keepUnit);
  template <typename T>
  bool Get(const std::string& name, PassProperty::Kind kind, T* out, size_t count) const;
};

class BaseMaterial {
 public:
  BaseMaterial() = default;
  BaseMaterial(const BaseMaterial&) = delete;
  BaseMaterial& operator=(const BaseMaterial&) = delete;
  virtual ~BaseMaterial();

  virtual std::unique_ptr<BaseMaterial> Clone() const = 0;
  // Base: false without passes; reads "isTransparent" and fills every pass's
  // prefix caches. `reportText` is the scene reader's and is not read.
  virtual bool LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                        const std::string& reportText, const picojson::object& object);
  virtual void GetTextures(std::map<std::string, CTexture*>& out) = 0;
  virtual void SetTexture(const std::string& key, CTexture* texture) = 0;
  virtual void SetColor(float r, float g, float b, float a) = 0;
  // Read by the legacy mesh entities.
  virtual float GetAlphaTestRef() const { return 0.5f; }
  virtual float GetUVScale() const { return 1.0f; }
  virtual CTexture* GetMainTexture() const { return nullptr; }
  virtual bool IsToonMaterial() const { return false; }
  // Name, skinned flag and clones of the passes; transparency is not copied.
  virtual void CopyTo(BaseMaterial* target) const;

  // Every enabled pass has a program.
  bool IsReady() const;
  // One draw per enabled pass; with GPU skinning off a pass's plain program
  // is preferred.
  void Render(MeshBuffer& mesh, const RenderContext& context, const Mat4& model, const std::vector<float>& skinning);
  void RenderStatic(MeshBuffer& mesh, const RenderContext& context, const Mat4& model);

  std::string m_name;
  bool m_skinned = false;
  std::vector<std::unique_ptr<BasePass>> m_passes;
  bool m_transparent = false;

 private:
  void DrawPass(BasePass& pass, CShaderProgram& program, MeshBuffer& mesh, const RenderContext& context,
                const Mat4& model, const std::vector<float>& skinning);
};

}  // namespace gxrender
