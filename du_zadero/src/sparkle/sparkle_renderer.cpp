/*
 * Draws the sparkle sprites of one module onto a frame with OpenGL ES. The render instance is a
 * thin link: its render hands the frame's size and textures to the SparkleRenderer that created
 * it, which pulls fresh vertex lists from the module on each call. The shader program is built at
 * the first render and shared by the instances, while sheet textures are kept per module id until
 * releaseRemoved is told that the module is gone. Blending is off for the background pass, on for
 * the sprites and off again at the end, so the order of those steps matters.
 */
#include "sparkle/sparkle_renderer.h"

#include "sparkle/sparkle_module.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// There is no matrix here, so the module's positions must already be in clip space. Two floats are
// fed per vertex and GL fills in z = 0 and w = 1.
const char kSparkleVertex[] =
    "precision highp float;\n"
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "attribute vec3 aVertexColor;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec3 vColor;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vTexCoord = aTexCoord;\n"
    "  vColor = aVertexColor;\n"
    "}\n";

// Colour is multiplied by alpha here, which is why the blend source factor in render is GL_ONE. A
// texel of red 0.8 with alpha 0.5 and tint 1 adds 0.4 to half of the frame's red.
const char kSparkleFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D uSrcTex;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec3 vColor;\n"
    "void main() {\n"
    "  vec4 color = texture2D(uSrcTex, vTexCoord);\n"
    "  gl_FragColor = vec4(color.rgb * color.a * vColor, color.a);\n"
    "}\n";

}  // namespace

GXSparkleFilterRenderInstance::GXSparkleFilterRenderInstance(GXSparkleFilterModule* module,
                                                             SparkleRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXSparkleFilterRenderInstance::update(const GXRenderFrameContext&) { return 0; }

int GXSparkleFilterRenderInstance::render(GXRenderFrameContext& context) {
  if (renderer_ == nullptr) return -4;
  return renderer_->render(this, context.width, context.height, context.inputTexture,
                           context.outputTexture);
}

// Returns null for a module of another kind. The renderer keeps no pointer to the new instance, so
// its lifetime is up to the caller.
GXRenderInstance* SparkleRenderer::createInstance(GXInsideBaseModule* module, int32_t targetId) {
  auto* sparkle = dynamic_cast<GXSparkleFilterModule*>(module);
  if (sparkle == nullptr) return nullptr;
  auto* instance = new GXSparkleFilterRenderInstance(sparkle, this);
  instance->setTargetId(targetId);
  return instance;
}

void SparkleRenderer::releaseRemoved(const std::vector<int32_t>&,
                                     const std::vector<int32_t>& moduleIds) {
  for (const int32_t id : moduleIds) sheetTextures_.erase(id);
}

// Uses find rather than operator[], so that asking about a module never drawn does not add an
// entry.
size_t SparkleRenderer::sheetTextureCount(int32_t moduleId) const {
  const auto found = sheetTextures_.find(moduleId);
  return found == sheetTextures_.end() ? 0 : found->second.size();
}

int SparkleRenderer::render(GXSparkleFilterRenderInstance* instance, int width, int height,
                            GLuint source, GLuint destination) {
  auto* module = instance ? dynamic_cast<GXSparkleFilterModule*>(instance->getModule()) : nullptr;
  if (module == nullptr) {
    DZ_LOGE("no module for instance");
    return -4;
  }
  // The background pass has to replace what the destination holds, not mix with it.
  glDisable(GL_BLEND);
  if (module->drawDebug() < 1) {
    drawHelper_.copyTexture(source, width, height, destination);
  } else {
    drawHelper_.detectLightSpots(source, width, height, destination, module->coreRadius(),
                                 module->surroundRadius(), nullptr, 1.0f,
                                 module->getSheetThreshold(0));
  }
  // The program is built on the first call that has a current GL context. If this or the
  // framebuffer binding fails, the destination still holds the background drawn above, and the
  // call returns 0.
  if (program_.id() == 0 && !program_.create(kSparkleVertex, kSparkleFragment)) return 0;
  if (!framebuffer_.bindTexture(destination, width, height)) return 0;
  program_.use();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // With culling off, the winding of the sprite quads does not matter.
  glDisable(GL_CULL_FACE);
  const size_t n = static_cast<size_t>(module->sheetCount());
  // Keyed by module id, so instances of the same module share their textures. When the sheet count
  // changes, the whole list is dropped and each sheet is uploaded again.
  auto& textures = sheetTextures_[module->getModuleId()];
  if (textures.size() != n) {
    textures.clear();
    for (size_t i = 0; i < n; ++i) textures.push_back(std::make_unique<GXGLTexture>());
  }
  for (size_t i = 0; i < n; ++i) {
    SparkleDrawData data;
    if (module->getSheetDrawData(static_cast<int>(i), data) != 0) continue;
    GXGLTexture& texture = *textures[i];
    // A sheet is uploaded once, at the first draw that has its pixels, even if no sparkle is lit
    // yet. Later calls reuse the id.
    if (texture.m_textureId == 0 && data.image && data.image->data != nullptr)
      texture.createWithFilter(GL_RGBA, GL_LINEAR, data.image->width, data.image->height,
                               data.image->data);
    if (texture.m_textureId == 0 || data.indices.empty()) continue;
    program_.setVertexAttribute("aPosition", 2, data.positions.data());
    program_.setVertexAttribute("aTexCoord", 2, data.texCoords.data());
    program_.setVertexAttribute("aVertexColor", 3, data.colours.data());
    program_.setTexture("uSrcTex", texture.m_textureId, 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(data.indices.size()), GL_UNSIGNED_INT,
                   data.indices.data());
  }
  program_.disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(-1);
  // Later passes expect blending off, as every other pass leaves it.
  glDisable(GL_BLEND);
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeSparkleRenderer(const GXRenderKindArgs&) {
  return std::make_unique<SparkleRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
