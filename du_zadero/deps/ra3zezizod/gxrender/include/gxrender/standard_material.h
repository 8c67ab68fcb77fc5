// The standard material and its single pass: albedo, metalness and
// smoothness, normal map, emission with a cube emission map, received
// shadows, a scrolling-effect mask, and the scene's spherical-harmonics
// ambient light and environment map.
#pragma once

#include "gxrender/base_material.h"

namespace gxrender {

class CStandardMaterialPass : public BasePass {
 public:
  CStandardMaterialPass();

  void BuildUniformGroups(UniformGroupMap& groups, GLuint program) override;
  // Cull by double face (0 none, 1 front, else back), then blend, depth
  // writes and depth function by render mode; mode 0 leaves them alone.
  void ApplyRenderState(const RenderContext& context) override;
  std::string GetVertexPrefix() override;
  std::string GetFragmentPrefix() override;
  std::string GetProgramKey() override;
  std::string GetVertexShaderName() const override { return "glim_standard_glsl_vert"; }
  std::string GetFragmentShaderName() const override { return "glim_standard_glsl_frag"; }
  bool UsesShaderChunks() const override { return true; }
  std::unique_ptr<BasePass> Clone() const override;

  int m_renderMode = 0;  // 0 opaque, 1 cutout, 2 transparent, 3 fade
  float m_alphaTestRef = 0.0f;
};

class CStandardMaterial : public BaseMaterial {
 public:
  std::unique_ptr<BaseMaterial> Clone() const override;
  // Builds the one pass from the document and the scene's environment
  // (skipped without a scene); transparency comes from "rendermode" alone.
  bool LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                const std::string& reportText, const picojson::object& object) override;
  void GetTextures(std::map<std::string, CTexture*>& out) override;
  void SetTexture(const std::string& key, CTexture* texture) override;
  void SetColor(float r, float g, float b, float a) override;
  CTexture* GetMainTexture() const override;
};

}  // namespace gxrender
