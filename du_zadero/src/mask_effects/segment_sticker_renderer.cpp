/*
 * Draws a sticker over the frame: render picks the sticker texture (a sequence image or a
 * one-texel colour), then the mask for the module's kind, and blends both with the input into the
 * output texture. Instances only forward to the shared renderer with their own module. setMasks
 * has to run before the draws of a frame, since render reads the mask table as it was last left.
 * Programs and textures are made at first use, so a GL context must be current there; module
 * textures stay until releaseRemoved names their id. Failures return -4 before the output is
 * cleared.
 */
#include "mask_effects/segment_sticker_renderer.h"

#include <algorithm>
#include <cmath>

#include "effect/module/effect_tables.h"
#include "gl/mask_placement.h"
#include "mask_effects/segment_sticker_module.h"
#include "mask_effects/rgba_target.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

const float kSegmentQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
const uint64_t kSegmentMaskKinds[] = {kMaskFigure, kMaskSky,  kMaskSkin,
                                      kMaskHair,   kMaskHead, kMaskCloth};

// Converts by truncation: 0.5 gives 127.5, stored as 127. The negated test also sends NaN to 0; a
// plain v <= 0 would let it reach the integer cast, which is undefined for NaN.
uint8_t ColorByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(v));
}

}  // namespace

GXInsideSegmentRenderInstance::GXInsideSegmentRenderInstance(GXInsideSegmentModule* module,
                                                             GXInsideSegmentRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXInsideSegmentRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_->render(static_cast<GXInsideSegmentModule*>(module_), context);
}

GXRenderInstance* GXInsideSegmentRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  // A module of another type gets null, so the static_cast in the instance's render only meets
  // segment modules.
  auto* segment = dynamic_cast<GXInsideSegmentModule*>(module);
  return segment ? new GXInsideSegmentRenderInstance(segment, this) : nullptr;
}

void GXInsideSegmentRenderer::setMasks(const GXFrameMasks& masks) {
  // All listed kinds are overwritten on each call, so no texture of an earlier frame lingers under
  // them.
  for (const uint64_t kind : kSegmentMaskKinds) masks_[kind] = masks.get(kind);
}

void GXInsideSegmentRenderer::releaseRemoved(const std::vector<int32_t>&,
                                             const std::vector<int32_t>& moduleIds) {
  releaseModules(moduleIds);
}

void GXInsideSegmentRenderer::releaseModules(const std::vector<int32_t>& moduleIds) {
  for (const int32_t id : moduleIds) {
    // With its entries gone, a later draw of the same id counts the frames afresh and uploads
    // again.
    frameTextures_.erase(id);
    colorTextures_.erase(id);
  }
}

GXGLShaderProgram* GXInsideSegmentRenderer::getProgram(GXInsideSegmentModule* module) {
  const int32_t mode = module->blendMode();
  const auto found = programs_.find(mode);
  if (found != programs_.end()) return found->second.get();
  auto program = std::make_shared<GXGLShaderProgram>();
  const std::string fragment =
      BlendModeShaderDefine(module->blendMode()) + kSegmentStickerFragmentShader;
  // A program that fails to build is not stored, so the next draw tries again. A stored one stays
  // owned by programs_; callers must not delete it.
  if (!program->create(kSegmentStickerVertexShader, fragment)) return nullptr;
  programs_[mode] = program;
  return program.get();
}

GLuint GXInsideSegmentRenderer::getImageTexture(GXInsideSegmentModule* module, int index,
                                                uint32_t stamp, int& width, int& height) {
  auto& slots = frameTextures_[module->getModuleId()];
  if (slots.empty()) {
    // The slot count is fixed at the module's first draw and is at least one. The textures start
    // without a GL id and are filled one by one as their frames come up.
    const int count = std::max(1, module->frameCount());
    for (int i = 0; i < count; ++i) slots.push_back(std::make_shared<GXGLTexture>());
  }
  if (index < 0 || index >= static_cast<int>(slots.size())) return 0;
  GXModuleInstanceState* state = module->findInstanceState(0);
  GXGLTexture& slot = *slots[static_cast<size_t>(index)];
  if (slot.m_textureId == 0) {
    GXImagePtr image;
    // The upload passes only width and height, so rows must be packed at four bytes a pixel;
    // padded rows would come out skewed.
    if (module->requestImage(static_cast<int32_t>(stamp), index, image) && image &&
        image->data && image->width > 0 && image->height > 0 &&
        static_cast<int64_t>(image->stride) == static_cast<int64_t>(image->width) * 4)
      slot.createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height, image->data);
  }
  if (slot.m_textureId != 0) {
    // The sequence moves on only once the wanted frame is on the GPU.
    if (state) state->advanceFrame();
    width = slot.m_width;
    height = slot.m_height;
    return slot.m_textureId;
  }
  // The wanted frame is not ready: show the nearest earlier one. With index 3 wanted and 0 and 1
  // resident, frame 1 is drawn. The state is not advanced, so frame 3 is asked for again.
  for (int i = index - 1; i >= 0; --i) {
    const GXGLTexture& earlier = *slots[static_cast<size_t>(i)];
    if (earlier.m_textureId == 0) continue;
    width = earlier.m_width;
    height = earlier.m_height;
    return earlier.m_textureId;
  }
  return 0;
}

GLuint GXInsideSegmentRenderer::getColorTexture(GXInsideSegmentModule* module) {
  std::shared_ptr<GXGLTexture>& texture = colorTextures_[module->getModuleId()];
  if (texture && texture->m_textureId != 0) return texture->m_textureId;
  if (!texture) texture = std::make_shared<GXGLTexture>();
  // Colour values from the package may lie outside 0..1: bytes are clamped.
  const uint8_t rgb[4] = {ColorByte(module->color()[0]), ColorByte(module->color()[1]),
                          ColorByte(module->color()[2]), 0};
  // A row of one RGB texel is three bytes, not a multiple of the default alignment of four. The
  // fourth array byte is not read.
  GXGLUnpackAlignmentGuard alignment(1);
  texture->createWithFilter(GL_RGB, GL_LINEAR, 1, 1, rgb);
  return texture->m_textureId;
}

GLuint GXInsideSegmentRenderer::whiteTexture() {
  if (white_.m_textureId == 0) {
    const uint8_t value = 255;
    GXGLUnpackAlignmentGuard alignment(1);
    white_.createWithFilter(GL_LUMINANCE, GL_LINEAR, 1, 1, &value);
  }
  return white_.m_textureId;
}

// Shrinks the skin area with a minimum filter, then blurs it at half size to soften the edge. If a
// target cannot be made, the unfiltered mask is used instead. The result lives in a shared member
// and holds only until the next call.
GLuint GXInsideSegmentRenderer::softenedSkin(GLuint mask, int width, int height) {
  if (!EnsureRgbaTarget(skinEroded_, width, height)) return mask;
  erodeFilter_.applyMinimum(mask, width, height, skinEroded_.m_textureId);
  // At least one texel, whatever the frame size.
  const int halfWidth = std::max(1, static_cast<int>(width * 0.5));
  const int halfHeight = std::max(1, static_cast<int>(height * 0.5));
  if (!EnsureRgbaTarget(skinHalf_, halfWidth, halfHeight)) return mask;
  meanFilter_.apply(skinEroded_.m_textureId, halfWidth, halfHeight, skinHalf_.m_textureId);
  return skinHalf_.m_textureId;
}

int GXInsideSegmentRenderer::render(GXInsideSegmentModule* module,
                                    const GXFrameRenderParams& params) {
  if (!module) {
    DZ_LOGE("null module in segment render stage");
    return -4;
  }
  GXGLShaderProgram* program = getProgram(module);
  if (!program) {
    DZ_LOGE("progam failed in segment render stage");
    return -4;
  }
  GXModuleInstanceState* state = module->findInstanceState(0);
  // Read before getImageTexture, which may advance the state: this draw keeps the index it began
  // with. A solid colour needs a valid index too.
  const int frameIndex = state ? state->getFrameIndex() : -1;
  if (frameIndex < 0) {
    DZ_LOGE("invalid imgIdx in segment render stage");
    return -4;
  }
  const int width = params.width, height = params.height;
  const int rotation = params.rotate;

  // The sticker first: without a resident image there is nothing to draw
  // (and no size to scale by), so the input passes through.
  GLuint sticker = 0;
  float coords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  float textureSize[2] = {1.0f, 1.0f};
  float aspect = 0.0f;
  const bool useColor = module->sourceKind() == GXInsideSegmentModule::kSourceColor;
  if (useColor) {
    sticker = getColorTexture(module);
  } else {
    int tw = 0, th = 0;
    sticker = getImageTexture(module, frameIndex, static_cast<uint32_t>(params.frameIndex), tw, th);
    if (sticker == 0 || tw <= 0 || th <= 0) return -4;
    const bool odd = (rotation & 1) != 0;
    const float a = static_cast<float>(odd ? height : width);
    const float b = static_cast<float>(odd ? width : height);
    // Scale to cover the frame and crop the overhang, keeping the corner at 0. A 1000x1000 image
    // on a 720x1280 frame at rotation 0 gives m = 1.28, sx = 720 / 1280 = 0.5625 and sy = 1.
    const float m = std::max(a / tw, b / th);
    const float sx = a / (tw * m), sy = b / (th * m);
    const float c[8] = {0.0f, sy, 0.0f, 0.0f, sx, sy, sx, 0.0f};
    std::copy(c, c + 8, coords);
    if (!module->mutableAspect()) {
      const float tiled = static_cast<float>(module->tiled());
      const float q = odd ? static_cast<float>(height) / width : static_cast<float>(width) / height;
      // Tile size as a fraction of the upright frame, keeping the image's proportions. A 200x100
      // image with tiled 2 on 720x1280 at rotation 0 gives 0.5 and 0.5 * 0.5625 / 2 = 0.140625, a
      // tile of 360 by 180 pixels.
      textureSize[0] = 1.0f / tiled;
      textureSize[1] = static_cast<float>(th) / tw * q / tiled;
      aspect = 1.0f;
    }
  }
  if (sticker == 0) return -4;

  GXMaskTexture placed;
  // The whole kind value is the key. A kind without an entry is logged but still drawn, with the
  // white mask over the whole frame.
  const auto found = masks_.find(module->kind());
  if (found == masks_.end())
    DZ_LOGE("unsupported of kind of mask type: %lld", static_cast<long long>(module->kind()));
  else
    placed = found->second;
  GLuint mask = placed.id;
  // The upright frame coordinate into the mask: a mask of part of the frame
  // covers its box only; the white mask and one without a placement cover
  // the whole frame.
  float maskPlace[9];
  QuarterTurnMatrix(0, maskPlace);
  if (mask == 0) {
    mask = whiteTexture();
  } else {
    PlaceMaskMatrix(rotation, width, height, placed.offsetX, placed.offsetY, placed.scaleX,
                    placed.scaleY, placed.width, placed.height, maskPlace);
    // The softened texture is smaller, but maskPlace still fits because texture coordinates do not
    // depend on size. The filters draw into other textures, so this comes before the output is
    // bound.
    if (module->kind() & kMaskSkin) mask = softenedSkin(mask, width, height);
  }

  if (!framebuffer_.bindTexture(params.outputTexture, width, height)) return -4;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  program->use();
  // The vertex arrays are in client memory; with a buffer bound, GL would read their addresses as
  // offsets into it. coords must stay alive until the draw call.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program->setVertexAttribute("aPosition", 2, kSegmentQuad);
  // rotation counts quarter turns: 1 gives a cosine near 0 and a sine of 1, so the matrix values
  // are 0, -1, 1, 0.
  const double theta = rotation * M_PI / 2.0;
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  const float rotate[4] = {c, -s, s, c};
  program->setUniformMatrix2fv("uRotateMat", 1, rotate);
  program->setTexture("uMaskTexture", mask, 0);
  program->setUniformMatrix3fv("uMaskPlace", maskPlace);
  program->setTexture("uSrcTexture", params.inputTexture, 2);
  program->setUniform1f("uOpacity", module->opacity());
  if (module->inverseMask())
    program->setUniform2f("uCoeffs", -1.0f, 1.0f);
  else
    program->setUniform2f("uCoeffs", 1.0f, 0.0f);
  program->setUniform1f("uTiled", static_cast<float>(module->tiled()));
  program->setUniform1f("uTransparent", module->transparent() ? 1.0f : 0.0f);
  program->setUniform1f("uAspect", aspect);
  // Set for the colour too: the shader divides by it even where uAspect is
  // 0, and an unset (zero) size would turn the mixed coordinate into NaN.
  program->setUniform2f("uTextureSize", textureSize[0], textureSize[1]);
  program->setTexture("uInputImageTexture", sticker, 1);
  program->setVertexAttribute("aInputTextureCoord", 2, coords);
  const float t = (state ? state->getPlayingTime() : 0.0f) / 1000.0f;
  // Scroll distance with its whole part dropped, so that it stays small however long the effect
  // plays: 1.2 becomes 0.2 and -1.2 becomes -0.2.
  const float fx = module->speed()[0] * t, fy = module->speed()[1] * t;
  program->setUniform2f("uOffset", fx - std::trunc(fx), fy - std::trunc(fy));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  framebuffer_.unbind(-1);
  program->disableVertexAttributes();
  // Unit 0 comes last so that it is the active unit afterwards.
  for (const GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeSegmentStickerRenderer(const GXRenderKindArgs&) {
  return std::make_unique<GXInsideSegmentRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
