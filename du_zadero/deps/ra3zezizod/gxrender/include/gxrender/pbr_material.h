// The basic PBR material and its single pass: document keys become uniform
// names of the physically based shader-chunk programs, whose defines,
// program key and uniform groups follow from the properties present.
#pragma once

#include "gxrender/base_material.h"

namespace gxrender {

class BasicPBRPass : public BasePass {
 public:
  BasicPBRPass();

  void BuildUniformGroups(UniformGroupMap& groups, GLuint program) override;
  // Cull by double face, then blend and depth writes by render mode.
  void ApplyRenderState(const RenderContext& context) override;
  std::string GetVertexPrefix() override;
  std::string GetFragmentPrefix() override;
  std::string GetProgramKey() override;
  std::string GetVertexShaderName() const override { return "glim_standard_cutout_vert"; }
  std::string GetFragmentShaderName() const override;
  bool UsesShaderChunks() const override { return true; }
  bool NeedsLightDefines() const override { return true; }
  std::unique_ptr<BasePass> Clone() const override;

  int m_renderMode = 0;  // 0 cutout, 1 transparent, 2 fade
  float m_alphaTestRef = 0.0f;
  int m_envReflectionMode = 0;  // 1 reflection mapping
  int m_envBlendMode = 0;       // 0 none, 1 multiply, 2 mix, 3 add
};

class BasicPBRMaterial : public BaseMaterial {
 public:
  std::unique_ptr<BaseMaterial> Clone() const override;
  // Builds the one pass from the document; true.
  bool LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                const std::string& reportText, const picojson::object& object) override;
  void GetTextures(std::map<std::string, CTexture*>& out) override;
  // Only "mainTexture" (the albedo) can be set.
  void SetTexture(const std::string& key, CTexture* texture) override;
  void SetColor(float r, float g, float b, float a) override;
};

}  // namespace gxrender
