// The cel-shaded material: a flat-colour pass (base and shade colours,
// shading parameters, optional textures) and an outline pass (the mesh
// again with front faces culled). Programs come from the built-in toon texts.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "gxrender/base_material.h"

namespace gxrender {

class FlatColorPass : public BasePass {
 public:
  FlatColorPass();
  void BuildUniformGroups(UniformGroupMap& groups, GLuint program) override;
  void ApplyRenderState(const RenderContext& context) override;
  void RestoreRenderState(const RenderContext& context) override;
  std::string GetVertexPrefix() override;
  std::string GetFragmentPrefix() override;
  std::string GetVertexShaderName() const override { return "vs_ToonShader_FlatColor"; }
  std::string GetFragmentShaderName() const override { return "ps_ToonShader_FlatColor"; }
  std::unique_ptr<BasePass> Clone() const override;
  void CopyTo(BasePass* target) const override;

  float colorRatio[4] = {0, 0, 0, 0};
};

class OutlinePass : public BasePass {
 public:
  OutlinePass();
  void BuildUniformGroups(UniformGroupMap& groups, GLuint program) override;
  void ApplyRenderState(const RenderContext& context) override;
  // Width modes outside 1..4 disable the pass and give no prefix.
  std::string GetVertexPrefix() override;
  std::string GetFragmentPrefix() override;
  std::string GetVertexShaderName() const override { return "vs_ToonShader_Outline"; }
  std::string GetFragmentShaderName() const override { return "ps_ToonShader_Outline"; }
  std::unique_ptr<BasePass> Clone() const override;
  void CopyTo(BasePass* target) const override;

  int32_t outlineWidthMode = 2;  // 0 none, 1 world, 2 screen, 3/4 with vertex colour
};

class ToonMaterial : public BaseMaterial {
 public:
  std::unique_ptr<BaseMaterial> Clone() const override;
  // Missing or mistyped "shader" is appended to `errorText` (when given);
  // the load goes on and answers true.
  bool LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                const std::string& errorText, const picojson::object& object) override;
  bool LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                std::string* errorText, const picojson::object& object);
  void GetTextures(std::map<std::string, CTexture*>& out) override;
  void SetTexture(const std::string& key, CTexture* texture) override;
  // Colour (r, g, b, 1); the shade colour follows by the colour ratio. The
  // alpha argument is not used.
  void SetColor(float r, float g, float b, float a) override;
  // The base colour (alpha 1) with a shade colour of the caller's instead of
  // one derived from the loaded shade-to-base ratio.
  void SetColorAndShade(const float color[4], const float shade[4]);
  bool IsToonMaterial() const override { return true; }
  void CopyTo(BaseMaterial* target) const override;

  FlatColorPass* flat_pass() const;
  OutlinePass* outline_pass() const;
};

}  // namespace gxrender
