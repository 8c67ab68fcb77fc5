/*
 * Draws a filter module's colour style from the frame's input texture into its output texture in
 * one full pass. An instance only forwards render to the shared FilterRenderer, which creates what
 * it needs on first use: textures keyed by module id, programs keyed by colour space. Textures
 * stay until releaseRemoved names their module, while programs last as long as the renderer. The
 * drawing functions and the releases touch GL objects, so they need the GL context current.
 */
#include "effect_filter/filter_renderer.h"

#include "effect_filter/filter_module.h"
#include "resources/builtin_resource_store.h"
#include "tone_filter/tone_filter.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXFilterRenderInstance::GXFilterRenderInstance(GXInsideFilterModule* module,
                                               FilterRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

// Nothing is prepared ahead; textures and programs are made in render.
int GXFilterRenderInstance::update(const GXRenderFrameContext&) { return 0; }

int GXFilterRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_->render(this, context);
}

GXRenderInstance* FilterRenderer::createInstance(GXInsideBaseModule* module, int32_t targetId) {
  // Modules of another kind give null. This check is also what lets render use a plain static_cast
  // on the instance's module.
  auto* filter = dynamic_cast<GXInsideFilterModule*>(module);
  if (filter == nullptr) return nullptr;
  auto* instance = new GXFilterRenderInstance(filter, this);
  instance->setTargetId(targetId);
  return instance;
}

void FilterRenderer::releaseRemoved(const std::vector<int32_t>&,
                                    const std::vector<int32_t>& moduleIds) {
  // Package ids are ignored because the textures are keyed by module id alone.
  for (const int32_t id : moduleIds) releaseModule(id);
}

void FilterRenderer::releaseModule(int32_t moduleId) {
  // The wrappers delete their GL textures as they go.
  tables_.erase(moduleId);
  maskPos_.erase(moduleId);
  maskNeg_.erase(moduleId);
}

GXGLShaderProgram& FilterRenderer::programFor(int colourSpace) {
  auto& slot = programs_[colourSpace];
  // The slot is filled with a wrapper that has no program yet; ensureProgram creates the program
  // in it.
  if (!slot) slot = std::make_unique<GXGLShaderProgram>();
  return *slot;
}

GXGLTexture& FilterRenderer::textureFor(std::map<int32_t, std::unique_ptr<GXGLTexture>>& map,
                                        int32_t moduleId) {
  // A lookup also inserts: asking for the mask of a module without one leaves an empty wrapper,
  // which is why render tests m_textureId against 0.
  auto& slot = map[moduleId];
  if (!slot) slot = std::make_unique<GXGLTexture>();
  return *slot;
}

bool FilterRenderer::ensureTextures(GXInsideFilterModule* module) {
  const ToneImageView table = module->tableImage();
  // Returns before any map entry is made, so a module whose style loads later still gets its
  // textures then.
  if (table.pixels == nullptr) return false;
  const int32_t id = module->getModuleId();
  const auto made = tables_.find(id);
  // The table entry marks the whole module as done: neither table nor masks are uploaded again
  // until releaseModule, even if the style changes or the first creation failed.
  if (made != tables_.end()) return made->second && made->second->m_textureId != 0;
  GXGLTexture& texture = textureFor(tables_, id);
  // Linear filtering blends between neighbouring table colours; the masks below use nearest, so
  // their values are read unmixed.
  texture.createWithFilter(GL_RGB, GL_LINEAR, table.width, table.height, table.pixels);
  if (!module->style().isPngTable()) {
    const ToneImageView pos = module->maskPosImage();
    if (pos.pixels != nullptr)
      textureFor(maskPos_, id).createWithFilter(GL_RGB, GL_NEAREST, pos.width, pos.height,
                                                pos.pixels);
    const ToneImageView neg = module->maskNegImage();
    if (neg.pixels != nullptr)
      textureFor(maskNeg_, id).createWithFilter(GL_RGB, GL_NEAREST, neg.width, neg.height,
                                                neg.pixels);
  }
  return texture.m_textureId != 0;
}

bool FilterRenderer::ensureProgram(int colourSpace) {
  const auto found = programs_.find(colourSpace);
  // A slot whose creation failed has id 0 and does not count as found, so the next frame tries
  // again.
  if (found != programs_.end() && found->second && found->second->id() != 0) return true;
  const char* name = ToneProgramName(colourSpace);
  // A colour space without a program name leaves programs_ unchanged.
  if (name == nullptr) return false;
  const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
  const std::string fragment = GetBuiltinScriptString(name);
  GXGLShaderProgram& program = programFor(colourSpace);
  if (vertex.empty() || fragment.empty() || !program.create(vertex, fragment)) return false;
  LogGLError("create filter gl program");
  return program.id() != 0;
}

bool FilterRenderer::ensurePngProgram() {
  if (pngProgram_.id() != 0) return true;
  const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
  const std::string fragment = GetBuiltinScriptString("newFilter");
  return !vertex.empty() && !fragment.empty() && pngProgram_.create(vertex, fragment);
}

int FilterRenderer::render(GXFilterRenderInstance* instance, const GXRenderFrameContext& context) {
  auto* module = static_cast<GXInsideFilterModule*>(instance->getModule());
  // Textures come first: past this point tables_ has an entry for the module, which the lookups
  // below dereference.
  if (module == nullptr || !ensureTextures(module)) {
    DZ_LOGE("filter model is not Loaded moduleId: %d\n", instance->getModuleId());
    return -4;
  }
  const int32_t id = module->getModuleId();
  GXGLShaderProgram* program = nullptr;
  if (module->style().isPngTable()) {
    if (!ensurePngProgram()) return -4;
    program = &pngProgram_;
  } else {
    if (!ensureProgram(module->colourSpace())) return -4;
    program = &programFor(module->colourSpace());
  }
  // Bound only after style and program are ready, so the earlier failures leave the caller's
  // framebuffer as it was.
  if (!framebuffer_.bindTexture(context.outputTexture, context.width, context.height)) return -4;
  // The pass replaces every pixel: whatever blending the frame left on.
  glDisable(GL_BLEND);
  // Must precede the uniform calls, since GL sets uniforms on the program in use.
  program->use();
  program->setVertexAttribute("position", 2, kTonePositionsA);
  program->setVertexAttribute("inputTextureCoordinate", 2, kToneTexCoordsA);
  const float strength = module->getStrength();
  if (module->style().isPngTable()) {
    // The two kinds of program name their samplers differently and swap units: here the input is
    // on 0 and the table on 1, below the table is on 0 and the input on 1.
    program->setTexture("uSrcTex", context.inputTexture, 0);
    program->setTexture("uTableTex", tables_[id]->m_textureId, 1);
    program->setUniform1f("uStrength", strength);
  } else {
    program->setTexture("inputImageTexture", context.inputTexture, 1);
    program->setTexture("lookupTableTexture", tables_[id]->m_textureId, 0);
    // Both masks for every colour space; programs without them skip them.
    const GLuint pos = textureFor(maskPos_, id).m_textureId;
    const GLuint neg = textureFor(maskNeg_, id).m_textureId;
    if (pos != 0 && program->uniformLocation("maskPosTexture", false) >= 0)
      program->setTexture("maskPosTexture", pos, 3);
    if (neg != 0 && program->uniformLocation("maskNegTexture", false) >= 0)
      program->setTexture("maskNegTexture", neg, 4);
    // Follows the positive mask alone; a negative mask without it still gives 0.
    if (program->uniformLocation("has_mask", false) >= 0)
      program->setUniform1f("has_mask", pos != 0 ? 1.0f : 0.0f);
    program->setUniform1f("intensity", strength);
    program->setUniform1f("uTableSide", static_cast<float>(module->style().tableSize()));
    LogGLError("filter render");
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program->disableVertexAttributes();
  // Covers the highest unit used above, 4, and counts down so that unit 0 is the active one
  // afterwards.
  for (int unit = 4; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  framebuffer_.unbind(-1);
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeFilterRenderer(const GXRenderKindArgs&) {
  return std::make_unique<FilterRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
