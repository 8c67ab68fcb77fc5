/*
 * Draws the outline decoration of the figure in one of four ways, picked by the module's mode.
 * render checks its inputs, works out the turn and placement matrices, prepares what the mode
 * needs and passes on to a drawing method. Strips and flow alternate between two frame-sized
 * targets and end with a composite into the output; the ribbon is blended over a copy of the
 * input; the plain edge first makes a band mask at twice the frame size. The mask texture must be
 * set before render, though the ribbon's outline is traced from the mask image in the detection.
 */
#include "mask_effects/background_edge_renderer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "gl/gl_quad.h"
#include "gl/mask_placement.h"
#include "mask_effects/background_edge_module.h"
#include "mask_effects/background_edge_ribbon.h"
#include "resources/builtin_resource_store.h"
#include "utils/gx_exception.h"
#include "mask_effects/rgba_target.h"
#include "utils/log.h"
#include "utils/segment_mask.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Corners in strip order: top left, bottom left, top right, bottom right. kEdgeCoords matches it
// entry by entry as (x + 1) / 2, so the two must change together.
const float kEdgeQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
const float kEdgeCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};

// Texture coordinates and their turn about the centre by the segment
// rotation.
const char kEdgeRotatedVertex[] =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "uniform mat3 uSegRot;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vRotCoord;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vTexCoord = aTexCoord;\n"
    "  vRotCoord = (uSegRot * vec3(aTexCoord, 1.0)).xy;\n"
    "}\n";

// The figure mask is read through its placement (vRotCoord): outside the
// box of a mask of part of the frame there is no figure.
const char kEdgeThresholdFragment[] =
    "precision highp float;\n"
    "#include <placedMask>\n"
    "varying vec2 vRotCoord;\n"
    "uniform sampler2D uMaskTex;\n"
    "void main() {\n"
    "  float m = placedMask(uMaskTex, vRotCoord);\n"
    "  if (m >= 0.2) m = 1.0;\n"
    "  if (m > 0.01 && m < 0.2) m = 5.0 * m;\n"
    "  gl_FragColor = vec4(m, m, m, 1.0);\n"
    "}\n";

// The 3 x 3 neighbourhood at +-offset.
const char kEdgeErosionVertex[] =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "uniform vec2 offset;\n"
    "varying vec2 vCentre;\n"
    "varying vec4 vN0;\n"
    "varying vec4 vN1;\n"
    "varying vec4 vN2;\n"
    "varying vec4 vN3;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vCentre = aTexCoord;\n"
    "  vN0 = vec4(aTexCoord + vec2(-offset.x, -offset.y), aTexCoord + vec2(0.0, -offset.y));\n"
    "  vN1 = vec4(aTexCoord + vec2(offset.x, -offset.y), aTexCoord + vec2(-offset.x, 0.0));\n"
    "  vN2 = vec4(aTexCoord + vec2(offset.x, 0.0), aTexCoord + vec2(-offset.x, offset.y));\n"
    "  vN3 = vec4(aTexCoord + vec2(0.0, offset.y), aTexCoord + vec2(offset.x, offset.y));\n"
    "}\n";

// The smallest of nine samples wins, so a point stays in the figure only if its eight neighbours
// at the offset are in it too. One 0 among eight samples of 1 gives 0, which moves the outline
// inwards by about one offset.
const char kEdgeErosionFragment[] =
    "precision highp float;\n"
    "uniform sampler2D uMaskTex;\n"
    "varying vec2 vCentre;\n"
    "varying vec4 vN0;\n"
    "varying vec4 vN1;\n"
    "varying vec4 vN2;\n"
    "varying vec4 vN3;\n"
    "void main() {\n"
    "  float m = texture2D(uMaskTex, vCentre).r;\n"
    "  m = min(m, texture2D(uMaskTex, vN0.xy).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN0.zw).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN1.xy).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN1.zw).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN2.xy).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN2.zw).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN3.xy).r);\n"
    "  m = min(m, texture2D(uMaskTex, vN3.zw).r);\n"
    "  gl_FragColor = vec4(m, m, m, 1.0);\n"
    "}\n";

const char kEdgeStripFragment[] =
    "precision highp float;\n"
    "varying vec2 vTexCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform sampler2D uMaskTex;\n"
    "uniform vec3 uColor;\n"
    "void main() {\n"
    "  vec4 src = texture2D(uSrcTex, vTexCoord);\n"
    "  float mk = texture2D(uMaskTex, vTexCoord).r;\n"
    "  gl_FragColor = vec4(mix(src.rgb, uColor, 1.0 - mk), src.a);\n"
    "}\n";

// uDilateTex receives the deepest erosion. The band is 0 - 0 outside the figure and 1 - 1 deep
// inside, so the source shows in both places; between the two outlines it is 1 - 0 and the stripes
// show. Stripes and masks are made upright, hence the turned coordinate for them and the straight
// one for the source.
const char kEdgeStripCompositeFragment[] =
    "precision highp float;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vRotCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform sampler2D uStripeTex;\n"
    "uniform sampler2D uMaskTex;\n"
    "uniform sampler2D uDilateTex;\n"
    "void main() {\n"
    "  vec4 src = texture2D(uSrcTex, vTexCoord);\n"
    "  vec3 stripe = texture2D(uStripeTex, vRotCoord).rgb;\n"
    "  float band = texture2D(uMaskTex, vRotCoord).r - texture2D(uDilateTex, vRotCoord).r;\n"
    "  gl_FragColor = vec4(mix(stripe, src.rgb, 1.0 - band), src.a);\n"
    "}\n";

// Scaling the corners but not the texture coordinates enlarges the picture about the frame centre.
// At a scale of 1.06 the corners land outside the clip range and the rim is cut off.
const char kEdgeFlowVertex[] =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "uniform vec2 uScale;\n"
    "uniform mat3 uSegRot;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vRotCoord;\n"
    "void main() {\n"
    "  gl_Position = vec4(aPosition.xy * uScale, 0.0, 1.0);\n"
    "  vTexCoord = aTexCoord;\n"
    "  vRotCoord = (uSegRot * vec3(aTexCoord, 1.0)).xy;\n"
    "}\n";

const char kEdgeFlowFragment[] =
    "precision highp float;\n"
    "#include <placedMask>\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vRotCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform sampler2D uMaskTex;\n"
    "uniform vec3 uColor;\n"
    "void main() {\n"
    "  vec4 src = texture2D(uSrcTex, vTexCoord);\n"
    "  float mk = placedMask(uMaskTex, vRotCoord);\n"
    "  gl_FragColor = vec4(mix(src.rgb, uColor, 1.0 - mk), src.a);\n"
    "}\n";

// The stripe picture is read with the straight coordinate, unlike in the colour strip composite,
// because the flow passes already drew it in the output's orientation.
const char kEdgeFlowCompositeFragment[] =
    "precision highp float;\n"
    "#include <placedMask>\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vRotCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform sampler2D uStripeTex;\n"
    "uniform sampler2D uMaskTex;\n"
    "void main() {\n"
    "  vec4 src = texture2D(uSrcTex, vTexCoord);\n"
    "  vec3 stripe = texture2D(uStripeTex, vTexCoord).rgb;\n"
    "  float mk = placedMask(uMaskTex, vRotCoord);\n"
    "  gl_FragColor = vec4(mix(stripe, src.rgb, 1.0 - mk), src.a);\n"
    "}\n";

// The ribbon: positions turned by the segment rotation (row vector on the
// left), the material image along it.
const char kEdgeMaterialVertex[] =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aMaterialTexCoord;\n"
    "uniform mat3 uSegRot;\n"
    "varying vec2 vTexCoord;\n"
    "void main() {\n"
    "  gl_Position = vec4((aPosition.xyz * uSegRot).xy, 0.0, 1.0);\n"
    "  vTexCoord = aMaterialTexCoord;\n"
    "}\n";

const char kEdgeMaterialFragment[] =
    "precision highp float;\n"
    "varying vec2 vTexCoord;\n"
    "uniform sampler2D uMaterialTex;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(uMaterialTex, vTexCoord);\n"
    "}\n";

// count must match the units the caller used, from 0 up. Going downwards leaves unit 0 active at
// the end.
void UnbindEdgeUnits(int count) {
  for (int i = count - 1; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

}  // namespace

GXBackgroundEdgeRenderInstance::GXBackgroundEdgeRenderInstance(
    GXBackgroundEdgeRenderer* renderer, GXInsideBackgroundEdgeModule* module)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXBackgroundEdgeRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_->render(static_cast<GXInsideBackgroundEdgeModule*>(module_), context);
}

GXBackgroundEdgeRenderer::GXBackgroundEdgeRenderer() { caches_.max_load_factor(1.0f); }

// Gives null for a module of another type, which is what lets the instance's render use a
// static_cast. The instance keeps a pointer to this renderer, so the renderer must outlive it.
GXRenderInstance* GXBackgroundEdgeRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* edge = dynamic_cast<GXInsideBackgroundEdgeModule*>(module);
  return edge ? new GXBackgroundEdgeRenderInstance(this, edge) : nullptr;
}

void GXBackgroundEdgeRenderer::setMasks(const GXFrameMasks& masks) {
  figure_ = masks.get(kMaskFigure);
}

void GXBackgroundEdgeRenderer::setMaskTexture(GLuint id, int width, int height) {
  // No scale: PlaceMaskMatrix refuses the placement and the mask covers the
  // whole frame.
  figure_ = GXMaskTexture{id, width, height, 0.0f, 0.0f, 0.0f, 0.0f, 0};
}

// A program already held is kept and the sources passed in are ignored. A failed build leaves the
// pointer empty, so the next frame tries again.
bool GXBackgroundEdgeRenderer::buildProgram(std::unique_ptr<GXGLShaderProgram>& program,
                                            const char* vertex, const char* fragment) {
  if (program) return true;
  auto made = std::make_unique<GXGLShaderProgram>();
  if (!made->create(vertex, fragment)) return false;
  program = std::move(made);
  return true;
}

// The caller must have made the program current and set its uniforms and textures. Buffer 0 is
// bound because the vertex data are plain arrays: with a buffer bound, GL would take their
// addresses as offsets into it.
void GXBackgroundEdgeRenderer::drawFullScreen(GXGLShaderProgram& program, GLuint target,
                                              int width, int height) {
  framebuffer_.bindTexture(target, width, height);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.setVertexAttribute("aPosition", 2, kEdgeQuad);
  program.setVertexAttribute("aTexCoord", 2, kEdgeCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program.disableVertexAttributes();
  framebuffer_.unbind(-1);
}

void GXBackgroundEdgeRenderer::copyInput(const GXFrameRenderParams& params) {
  GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  copier_.copy(params.inputTexture, params.width, params.height, params.outputTexture);
}

// Returns 0 when the frame was drawn or had nothing to decorate, and -4 on failure. The figure is
// tested before the mask texture, so a missing texture is an error only on frames that have a
// figure.
int GXBackgroundEdgeRenderer::render(GXInsideBackgroundEdgeModule* module,
                                     const GXFrameRenderParams& params) {
  const du_zadero_human_action_t* detection = params.detection;
  if (!module) return -4;
  // A frame without a figure has no edge to draw, but its output must still
  // be this frame: the target holds whatever an earlier frame left in it.
  if (!detection || !detection->p_segments || !detection->p_segments->p_figure) {
    copyInput(params);
    return 0;
  }
  if (figure_.id == 0) {
    DZ_LOGE("background texture in GXBackgroundEdgeRenderer is invalid.");
    return -4;
  }
  const int w = params.width, h = params.height;
  const int r = params.rotate;
  QuarterTurnMatrix(r, segRot_);
  // The figure mask may cover only part of the frame: the passes that read
  // it go through its placement, upright (the colour strip's threshold and
  // the plain edge's band, which are made upright) or from the turned frame
  // (the colour flow).
  const int quarter = ((r % 4) + 4) % 4;
  // Both matrices are filled before PlaceMaskMatrix works on them in place: when it refuses a
  // placement, the plain turn stored here remains and the mask is read over the whole frame.
  QuarterTurnMatrix(0, placeUpright_);
  std::copy(segRot_, segRot_ + 9, placeTurned_);
  PlaceMaskMatrix(quarter, w, h, figure_.offsetX, figure_.offsetY, figure_.scaleX,
                  figure_.scaleY, figure_.width, figure_.height, placeUpright_);
  PlaceMaskMatrix(quarter, w, h, figure_.offsetX, figure_.offsetY, figure_.scaleX,
                  figure_.scaleY, figure_.width, figure_.height, placeTurned_);
  colors_ = module->colors();

  const int mode = module->mode();
  // Targets and programs are prepared for the chosen mode alone, and && stops at the first
  // failure. The plain edge is absent because drawPlainEdge builds its own. Sticker mode may
  // assign ready outright, as no earlier test ran for it.
  bool ready = true;
  if (mode == GXInsideBackgroundEdgeModule::kColorStrip ||
      mode == GXInsideBackgroundEdgeModule::kColorFlow)
    ready = EnsureRgbaTarget(pingPong_[0], w, h) && EnsureRgbaTarget(pingPong_[1], w, h);
  if (mode == GXInsideBackgroundEdgeModule::kColorStrip)
    ready = ready && buildProgram(stripProgram_, PassThroughVertexShader, kEdgeStripFragment) &&
            buildProgram(stripCompositeProgram_, kEdgeRotatedVertex, kEdgeStripCompositeFragment) &&
            buildProgram(thresholdProgram_, kEdgeRotatedVertex, kEdgeThresholdFragment) &&
            buildProgram(erosionProgram_, kEdgeErosionVertex, kEdgeErosionFragment);
  if (mode == GXInsideBackgroundEdgeModule::kColorFlow)
    ready = ready && buildProgram(flowProgram_, kEdgeFlowVertex, kEdgeFlowFragment) &&
            buildProgram(flowCompositeProgram_, kEdgeRotatedVertex, kEdgeFlowCompositeFragment);
  if (mode == GXInsideBackgroundEdgeModule::kStickerFlow)
    ready = buildProgram(materialProgram_, kEdgeMaterialVertex, kEdgeMaterialFragment);
  if (!ready) return -4;

  switch (mode) {
    case GXInsideBackgroundEdgeModule::kColorStrip: {
      stripCount_ = std::min<int32_t>(static_cast<int32_t>(colors_.size()), kMaxStrips);
      // Without a colour there is no band to draw.
      if (stripCount_ < 1) {
        copyInput(params);
        return 0;
      }
      buildErosions(w, h, stripCount_, module->width());
      drawColorStrips(params, stripCount_);
      return 0;
    }
    case GXInsideBackgroundEdgeModule::kColorFlow:
      // A negative count becomes 0 and one above the limit is cut. The colour test is needed too,
      // since drawColorFlow falls back to colour 0 and an empty list has none.
      stripCount_ = std::min(std::max(module->stripNumber(), 0), kMaxStrips);
      if (stripCount_ < 1 || colors_.empty()) {
        copyInput(params);
        return 0;
      }
      drawColorFlow(module, params, stripCount_);
      return 0;
    case GXInsideBackgroundEdgeModule::kStickerFlow:
      // The ribbon is blended over the picture, so the input goes in first; an early return from
      // drawStickerFlow then leaves the undecorated frame in the output.
      copyInput(params);
      return drawStickerFlow(module, params);
    case GXInsideBackgroundEdgeModule::kPlainEdge:
      return drawPlainEdge(module, params);
    default:
      return 0;
  }
}

// Makes the masks for drawColorStrips: a thresholded upright copy of the figure, then a chain in
// which each erosion shrinks the one before, so erosions_[k] lies about k + 1 strip widths inside
// the outline. Both programs must already be built.
void GXBackgroundEdgeRenderer::buildErosions(int width, int height, int strips, int stripWidth) {
  if (!EnsureRgbaTarget(threshold_, width, height)) return;
  thresholdProgram_->use();
  thresholdProgram_->setTexture("uMaskTex", figure_.id, 0);
  thresholdProgram_->setUniformMatrix3fv("uSegRot", placeUpright_);
  drawFullScreen(*thresholdProgram_, threshold_.m_textureId, width, height);
  // Both offsets over the frame width, as the packages were made for.
  const float offset = static_cast<float>(stripWidth) / static_cast<float>(width);
  for (int k = 0; k < strips; ++k) {
    if (!EnsureRgbaTarget(erosions_[k], width, height)) return;
    erosionProgram_->use();
    erosionProgram_->setTexture(
        "uMaskTex", k == 0 ? threshold_.m_textureId : erosions_[k - 1].m_textureId, 0);
    // A strip width of 10 in a frame of 1000 x 500 gives 0.01, which is 10 pixels across but 5
    // down.
    erosionProgram_->setUniform2f("offset", offset, offset);
    drawFullScreen(*erosionProgram_, erosions_[k].m_textureId, width, height);
  }
  UnbindEdgeUnits(1);
}

// Paints from the innermost strip outwards. Each pass colours everything outside its erosion, over
// the earlier passes, so a colour survives in the ring between its erosion and the next one out.
// With three strips, a point inside erosions_[0] but outside erosions_[1] gets colour 2, then
// colour 1, and the last pass keeps it; colour 0 ends up outermost.
void GXBackgroundEdgeRenderer::drawColorStrips(const GXFrameRenderParams& params, int strips) {
  const int w = params.width, h = params.height;
  int j = 0;
  for (int i = strips; i >= 1; --i) {
    stripProgram_->use();
    stripProgram_->setTexture(
        "uSrcTex", i == strips ? params.inputTexture : pingPong_[1 - j].m_textureId, 0);
    stripProgram_->setTexture("uMaskTex", erosions_[i - 1].m_textureId, 1);
    stripProgram_->setUniform3fv("uColor", colors_[static_cast<size_t>(i - 1)].data(), 1);
    drawFullScreen(*stripProgram_, pingPong_[j].m_textureId, w, h);
    // The targets swap roles so that no pass reads the texture it draws into. Three strips write
    // to 0, 1, 0 and leave j at 1, which is why the last result is found at 1 - j.
    j = 1 - j;
  }
  const GLuint stripes = pingPong_[1 - j].m_textureId;
  stripCompositeProgram_->use();
  stripCompositeProgram_->setTexture("uSrcTex", params.inputTexture, 0);
  stripCompositeProgram_->setTexture("uStripeTex", stripes, 1);
  stripCompositeProgram_->setTexture("uMaskTex", threshold_.m_textureId, 2);
  stripCompositeProgram_->setTexture("uDilateTex", erosions_[strips - 1].m_textureId, 3);
  stripCompositeProgram_->setUniformMatrix3fv("uSegRot", segRot_);
  drawFullScreen(*stripCompositeProgram_, params.outputTexture, w, h);
  UnbindEdgeUnits(4);
}

void GXBackgroundEdgeRenderer::drawColorFlow(GXInsideBackgroundEdgeModule* module,
                                             const GXFrameRenderParams& params, int strips) {
  const int w = params.width, h = params.height;
  const float ratio = module->widthRatio();
  // The enlargement grows with the ratio and stops at 1.2: 0.3 gives 1.06, 1.0 and above give 1.2,
  // and a negative ratio gives none.
  const float s = ratio < 0.0f ? 1.0f : 1.0f + std::min(ratio / 5.0f, 0.2f);
  const int colorCount = static_cast<int>(colors_.size());
  int i = 0;
  for (int j = 0; j < strips; ++j) {
    flowProgram_->use();
    flowProgram_->setUniform2f("uScale", s, s);
    flowProgram_->setUniformMatrix3fv("uSegRot", placeTurned_);
    flowProgram_->setTexture("uSrcTex", j == 0 ? params.inputTexture : pingPong_[1 - i].m_textureId,
                             0);
    flowProgram_->setTexture("uMaskTex", figure_.id, 1);
    int32_t k = stripIndices_[static_cast<size_t>(j)];
    // Strip j moves to its next colour on the call where the counter stands at 10 + 5 * j. With
    // three strips that is at 10, 15 and 20, so the change runs from strip to strip five calls
    // apart.
    if (flowCounter_ == 10 + 5 * j) stripIndices_[static_cast<size_t>(j)] = ++k;
    // Past the last colour the index wraps to 0, in the stored copy too. This also catches an
    // index left by a module with a longer colour list, as the indices belong to the renderer.
    if (k >= colorCount || k < 0) k = stripIndices_[static_cast<size_t>(j)] = 0;
    flowProgram_->setUniform3fv("uColor", colors_[static_cast<size_t>(k)].data(), 1);
    drawFullScreen(*flowProgram_, pingPong_[i].m_textureId, w, h);
    i = 1 - i;
  }
  // Counts calls from 0 to 5 * strips + 5, the value at which the last strip changes, then starts
  // over: three strips make a cycle of 21 calls.
  flowCounter_ = flowCounter_ < 5 * strips + 5 ? flowCounter_ + 1 : 0;
  flowCompositeProgram_->use();
  flowCompositeProgram_->setTexture("uSrcTex", params.inputTexture, 0);
  flowCompositeProgram_->setTexture("uStripeTex", pingPong_[1 - i].m_textureId, 1);
  flowCompositeProgram_->setTexture("uMaskTex", figure_.id, 2);
  flowCompositeProgram_->setUniformMatrix3fv("uSegRot", placeTurned_);
  drawFullScreen(*flowCompositeProgram_, params.outputTexture, w, h);
  UnbindEdgeUnits(3);
}

// Traces the mask image into a triangle strip, uploads it and draws it with the current image of
// the sequence. A mask without an outline is no error and returns 0.
int GXBackgroundEdgeRenderer::drawStickerFlow(GXInsideBackgroundEdgeModule* module,
                                              const GXFrameRenderParams& params) {
  const du_zadero_human_action_t* detection = params.detection;
  const gx_segment_entry_t* figure =
      detection && detection->p_segments ? detection->p_segments->p_figure : nullptr;
  // An image without pixels or size cannot give an outline.
  std::vector<uint8_t> converted;
  GreyMaskView mask;
  if (!GreyMaskOf(figure ? figure->p_segment : nullptr, converted, &mask)) {
    DZ_LOGE("background edge no segment data.");
    return -4;
  }
  // The image may cover only part of the frame: its outline is placed in
  // the upright frame, which the drawing then turns. One with a turn of its
  // own (in the frame as handed in) is traced stood upright, as the hub
  // keeps it, so its outline, its box and the turn are those of the same
  // mask given upright.
  const int own = figure->rotate >= 1 && figure->rotate <= 3 ? figure->rotate : 0;
  std::vector<uint8_t> stood;
  const GreyMaskView upright = UprightGreyMask(own, mask, stood);
  MaskPlacement placed;
  placed.offsetX = figure->offset.x, placed.offsetY = figure->offset.y;
  placed.scaleX = figure->scale.x, placed.scaleY = figure->scale.y;
  placed.width = mask.width, placed.height = mask.height;
  const int r = ((params.rotate % 4) + 4) % 4;
  // Until this call the placement describes the mask as handed in, so it has to be reworked to fit
  // the upright image that is traced.
  if (own != 0) UprightMaskPlacement(own, r, params.width, params.height, &placed);
  RibbonPlacement placement;
  placement.offsetX = placed.offsetX, placement.offsetY = placed.offsetY;
  placement.scaleX = placed.scaleX, placement.scaleY = placed.scaleY;
  // An odd number of quarter turns swaps the sides: a 720 x 1280 output has an upright frame of
  // 1280 x 720. Testing against 0 also covers -1, whose remainder is -1.
  const bool turned = params.rotate % 2 != 0;
  placement.frameWidth = turned ? params.height : params.width;
  placement.frameHeight = turned ? params.width : params.height;
  const EdgeRibbon ribbon =
      BuildPlacedEdgeRibbon(upright.data, upright.width, upright.height, upright.stride,
                            module->width(), module->direction() == "cw", placement);
  ribbonVertices_ = ribbon.positions.size() / 2;
  if (ribbon.positions.empty()) return 0;
  // One byte count serves both uploads, so the ribbon must carry as many coordinate floats as
  // position floats.
  const int64_t bytes = static_cast<int64_t>(ribbon.positions.size() * sizeof(float));
  if (positions_.getId() == 0) {
    positions_.create(GL_ARRAY_BUFFER, bytes, ribbon.positions.data(), GL_DYNAMIC_DRAW);
    coords_.create(GL_ARRAY_BUFFER, bytes, ribbon.coords.data(), GL_DYNAMIC_DRAW);
  } else {
    positions_.update(bytes, ribbon.positions.data());
    coords_.update(bytes, ribbon.coords.data());
  }
  // The 64-bit result has room for a full texture id beside the negative error code. Both 0,
  // meaning no image was ready, and the error code end the draw with -4.
  const int64_t texture = getEdgeTexture(module, static_cast<uint32_t>(params.frameIndex));
  if (texture < 1) return -4;

  GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kEnable);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  framebuffer_.bindTexture(params.outputTexture, params.width, params.height);
  materialProgram_->use();
  // A null pointer means offset 0 in the buffer bound at that moment, so each buffer is bound just
  // before its attribute. The attribute remembers its buffer, which lets the binding be cleared
  // before the draw.
  positions_.bind();
  materialProgram_->setVertexAttribute("aPosition", 2, 0, nullptr);
  coords_.bind();
  materialProgram_->setVertexAttribute("aMaterialTexCoord", 2, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  materialProgram_->setTexture("uMaterialTex", static_cast<GLuint>(texture), 0);
  // The ribbon lies in the upright frame: the frame's rotation turns it.
  float ribbonTurn[9];
  QuarterTurnMatrix(r, ribbonTurn);
  materialProgram_->setUniformMatrix3fv("uSegRot", ribbonTurn);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(ribbonVertices_));
  materialProgram_->disableVertexAttributes();
  UnbindEdgeUnits(1);
  framebuffer_.unbind(-1);
  return 0;
}

// Finds the texture for the state's current frame, uploading the image when the cache has none,
// then tries to step the animation. Returns the texture id, 0 when there is no image to show, or
// -4 after an exception, such as the one getSharedState throws.
int64_t GXBackgroundEdgeRenderer::getEdgeTexture(GXInsideBackgroundEdgeModule* module,
                                                 uint32_t stamp) {
  try {
    std::unique_ptr<GXTextureCacheArray>& cache = caches_[module->getModuleId()];
    if (!cache) {
      cache = std::make_unique<GXTextureCacheArray>(module->frameCount(), GL_LINEAR, nullptr);
      cache->setValidCount(1);
    }
    GXModuleInstanceState& state = module->getSharedState();
    const int index = state.getFrameIndex();
    GLuint texture = cache->getTexture(stamp, index).m_textureId;
    if (texture == 0) {
      GXImagePtr image;
      if (module->requestImage(static_cast<int32_t>(stamp), index, image) && image)
        texture = cache->prepareTexture(stamp, index, *image, 0, 0, 0, 0, false).m_textureId;
      module->releaseImage(index);
      // Leaving here skips the advance, so the same frame is tried again on the next call.
      if (texture == 0) return 0;
    }
    // The state advances only once the next image is ready; until then the current one is shown
    // again instead of a gap. The texture returned is still that of the index read above.
    if (module->preloadImage(static_cast<int32_t>(stamp), state.getNextFrameIndex()))
      state.advanceFrame();
    return texture;
  } catch (const GXException& e) {
    DZ_LOGE("GXException: %s, while: %s", e.what(), "getEdgeTexture");
  } catch (const std::exception& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), "getEdgeTexture");
  } catch (...) {
    DZ_LOGE("unknown exception while: %s", "getEdgeTexture");
  }
  return -4;
}

// Works in two passes: the first draws the edge band into edgeMask_, the second combines it with
// the input in the output. The shaders come from the built-in store, and an empty text counts as a
// failed build.
int GXBackgroundEdgeRenderer::drawPlainEdge(GXInsideBackgroundEdgeModule* module,
                                            const GXFrameRenderParams& params) {
  const int w = params.width, h = params.height;
  if (!plainProgram_) {
    const std::string vertex = GetBuiltinScriptString("bgEdgeV");
    const std::string fragment = GetBuiltinScriptString("bgEdgeF");
    auto program = std::make_unique<GXGLShaderProgram>();
    if (vertex.empty() || fragment.empty() || !program->create(vertex, fragment)) {
      DZ_LOGE("create background edge shader program failed.");
      return -4;
    }
    plainProgram_ = std::move(program);
  }
  if (!edgeMaskProgram_) {
    const std::string fragment = GetBuiltinScriptString("bgEdgeMask");
    auto program = std::make_unique<GXGLShaderProgram>();
    if (fragment.empty() || !program->create(PassThroughVertexShader, fragment)) {
      DZ_LOGE("create background edge shader program failed.");
      return -4;
    }
    edgeMaskProgram_ = std::move(program);
  }
  // The edge band at twice the frame size.
  if (EnsureRgbaTarget(edgeMask_, 2 * w, 2 * h)) {
    // The band pass draws at twice the frame size, so the viewport is read before it and put back
    // after; otherwise the second pass could inherit the wrong one.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    edgeFramebuffer_.bindTexture(edgeMask_.m_textureId, 2 * w, 2 * h);
    edgeMaskProgram_->use();
    edgeMaskProgram_->setTexture("bgMask", figure_.id, 0);
    edgeMaskProgram_->setUniformMatrix3fv("uMaskPlace", placeUpright_);
    // One pixel of the frame, not of the doubled target: at a width of 720 this is 1/720, while
    // the final pass steps by 1/1440, one pixel of the band texture.
    edgeMaskProgram_->setUniform2f("pixelSize", 1.0f / w, 1.0f / h);
    edgeMaskProgram_->setUniform1f("halfErodeSize", static_cast<float>(module->width()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    edgeMaskProgram_->setVertexAttribute("aPosition", 2, kEdgeQuad);
    edgeMaskProgram_->setVertexAttribute("aTexCoord", 2, kEdgeCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    edgeMaskProgram_->disableVertexAttributes();
    UnbindEdgeUnits(1);
    edgeFramebuffer_.unbind(-1);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }

  GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kEnable);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  framebuffer_.bindTexture(params.outputTexture, w, h);
  plainProgram_->use();
  // Sine and cosine of r quarter turns: r = 1 gives (1, 0). The index below must lie within 0 to
  // 3, and since C++ keeps the sign of a remainder, 4 is added: a rotate of -1 becomes 3.
  static const float kRotVal[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  const int r = ((params.rotate % 4) + 4) % 4;
  plainProgram_->setUniform2f("rotVal", kRotVal[r][0], kRotVal[r][1]);
  // Counts the units in use: without a band texture the input takes unit 0 instead of 1, and
  // UnbindEdgeUnits clears exactly those that were set.
  int unit = 0;
  if (edgeMask_.m_textureId == 0)
    DZ_LOGE("mOutEdgeTex is invalid");
  else
    plainProgram_->setTexture("edgeMaskTex", edgeMask_.m_textureId, unit++);
  plainProgram_->setTexture("inTex", params.inputTexture, unit++);
  plainProgram_->setUniform4fv("edgeColor", module->edgeColor(), 1);
  plainProgram_->setUniform2f("pixelSize", 1.0f / (2 * w), 1.0f / (2 * h));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  plainProgram_->setVertexAttribute("aPosition", 2, kEdgeQuad);
  plainProgram_->setVertexAttribute("aTexCoord", 2, kEdgeCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  plainProgram_->disableVertexAttributes();
  UnbindEdgeUnits(unit);
  framebuffer_.unbind(-1);
  return 0;
}

// The arguments are not used: programs are built by the first render that needs them.
std::unique_ptr<GXKindRenderer> MakeBackgroundEdgeRenderer(const GXRenderKindArgs&) {
  return std::make_unique<GXBackgroundEdgeRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
