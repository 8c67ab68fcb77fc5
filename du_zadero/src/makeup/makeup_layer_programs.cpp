// The makeup renderer's per-layer programs, one per (tag, blend mode), and
// the uniforms every layer draw sets by tag.
#include <string>

#include "gl/blend_mode.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "resources/builtin_resource_store.h"

namespace dovoradad {

GXGLShaderProgram& FaceMorphRenderer::getLayerProgram(int tag, int blendMode) {
  const std::pair<int, int> key{tag, blendMode};
  auto it = layerPrograms.find(key);
  if (it != layerPrograms.end()) return *it->second;
  auto program = std::make_shared<GXGLShaderProgram>();
  buildLayerProgram(tag, blendMode, *program);
  // Kept even when the build failed: using it reports the missing program.
  return *layerPrograms.emplace(key, std::move(program)).first->second;
}

void FaceMorphRenderer::buildLayerProgram(int tag, int blendMode, GXGLShaderProgram& program) {
  const std::string vertex = GetBuiltinScriptString(LayerVertexTextName(tag));
  const std::string fragment = BlendModeShaderDefine(static_cast<GXBlendMode>(blendMode)) +
                               GetBuiltinScriptString(LayerFragmentTextName(tag));
  program.create(vertex, fragment);
}

void FaceMorphRenderer::setLayerUniforms(GXGLShaderProgram& program, int tag, GLuint texture,
                                         MakeupModule& layer, float ratio) {
  const float value = LayerProgramStrength(tag, layer.getStrength(), ratio);
  switch (tag) {
    case MAKEUP_TAG_NOSE:
      program.setTexture("uNose", texture, 1);
      program.setUniform1f("uMixFactor", value);
      return;
    case MAKEUP_TAG_LIP:
      program.setTexture("uLips", texture, 1);
      program.setUniform1f("uMixFactor", value);
      return;
    case MAKEUP_TAG_LIPSTICK:
      program.setTexture("uMaskTex", texture, 1);
      program.setUniform1f("uBlendFactor", value);
      return;
    default:
      // A foundation draws its canvas with the general program like any
      // placed layer; the eyeball layer binds its own texture.
      if (tag < MAKEUP_TAG_NONE ||
          (tag >= MAKEUP_TAG_EYEBALL_BEAUTY && tag != MAKEUP_TAG_FOUNDATION))
        return;
      program.setTexture("uMakeupTex", texture, 1);
      program.setUniform1f("uStrength", value);
  }
}

}  // namespace dovoradad
