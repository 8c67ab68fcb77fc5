/*
 * Recolours a masked region of the frame in two passes. An instance's render first has renderMask
 * combine the positive and negative masks into one small texture, then setBandQuad choose the area
 * to cover, and last has the renderer mix the fill image into the source under that mask. The
 * order matters because the steps hand over their results in renderer members, maskTexture_ and
 * quad_, which the next instance overwrites. setMasks has to bring the masks and hair band
 * beforehand, and update the frame index. Programs and textures are made at the first draw, with a
 * GL context current.
 */
#include "mask_fill/mask_fill_renderer.h"

#include <cmath>

#include "gl/mask_placement.h"
#include "mask_fill/mask_fill_module.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

const float kMaskFillQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
// Paired by index with the quad's vertices. The fill shader reads the image at 1 - y, so its first
// row lands at the edge where y is 1.
const float kMaskFillCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
// The combined mask is square whatever the frame's shape. Both passes use coordinates from 0 to 1,
// so the stretch cancels out, and linear filtering smooths the enlargement.
constexpr int kMaskSide = 256;

// The source coordinate comes from the position, so a band quad reads exactly the pixels it
// covers, while the fill image is stretched over the whole quad. The vector stands left of
// transMat, which applies the matrix transposed.
const char kFillVertex[] =
    "attribute vec4 position;\n"
    "attribute vec2 inputTextureCoordinate;\n"
    "uniform mat3 transMat;\n"
    "uniform vec2 coordMod;\n"
    "varying vec2 coordinate;\n"
    "varying vec2 maskCoordinate;\n"
    "varying vec2 srcCoordinate;\n"
    "void main() {\n"
    "  gl_Position = position;\n"
    "  coordinate = inputTextureCoordinate;\n"
    "  vec3 p = vec3(position.xy, 1.0) * transMat;\n"
    "  maskCoordinate = vec2(p.x * coordMod.x, p.y * coordMod.y) * 0.5 + 0.5;\n"
    "  srcCoordinate = position.xy * 0.5 + 0.5;\n"
    "}\n";

// Shades the fill by the CIE lightness of the source pixel, scaled to 0..255, divided by reflector
// and passed through a sigmoid. With reflector 0.6, white gives 425, then about 315, a gain near
// 1.23; black gives 0. Where the mask is 0 the gain is 1 and the source colour returns unchanged.
// The fill's share k grows with brightness: strength 0.5 on mid grey gives 0.5 * 1.5 = 0.75, and
// strength 1 gives full cover.
const char kFillFragment[] =
    "precision highp float;\n"
    "varying vec2 coordinate;\n"
    "varying vec2 maskCoordinate;\n"
    "varying vec2 srcCoordinate;\n"
    "uniform sampler2D inputImageTex;\n"
    "uniform sampler2D maskTex;\n"
    "uniform sampler2D fillTex;\n"
    "uniform float strength;\n"
    "uniform float reflector;\n"
    "void main() {\n"
    "  vec4 color = texture2D(inputImageTex, srcCoordinate);\n"
    "  float mask = texture2D(maskTex, maskCoordinate).r;\n"
    "  vec4 fillColor = texture2D(fillTex, vec2(coordinate.x, 1.0 - coordinate.y));\n"
    "  float y = 0.212671 * color.r + 0.715160 * color.g + 0.072169 * color.b;\n"
    "  float l = y > 0.008856 ? 116.0 * pow(y, 1.0 / 3.0) - 16.0 : 903.3 * y;\n"
    "  l = l / 100.0 * 255.0;\n"
    "  l = l / reflector;\n"
    "  l = (1.0 / (1.0 + exp(-l / 200.0)) - 0.5) * 800.0;\n"
    "  l = l * mask + 255.0 * (1.0 - mask);\n"
    "  float k = clamp(strength * (1.0 + (color.r + color.g + color.b) / 3.0), 0.0, 1.0);\n"
    "  vec3 fc = (fillColor.rgb * k + color.rgb * (1.0 - k)) * mask + color.rgb * (1.0 - mask);\n"
    "  gl_FragColor = vec4(l / 255.0 * fc, color.a);\n"
    "}\n";

// The combined mask lies in the upright frame; each mask is read through
// its placement (upright frame coordinate to mask coordinate) and reads 0
// (no hair, no figure) outside the box of a mask of part of the frame.
const char kMaskFragment[] =
    "precision mediump float;\n"
    "varying mediump vec2 coordinate;\n"
    "uniform sampler2D positiveMask;\n"
    "uniform sampler2D negativeMask;\n"
    "uniform mat3 positivePlace;\n"
    "uniform mat3 negativePlace;\n"
    "#include <placedMask>\n"
    "float placed(sampler2D mask, mat3 place) {\n"
    "  return placedMask(mask, (place * vec3(coordinate, 1.0)).xy);\n"
    "}\n"
    "void main() {\n"
    "  gl_FragColor = vec4(placed(positiveMask, positivePlace) + 1.0 -\n"
    "                      placed(negativeMask, negativePlace));\n"
    "}\n";

}  // namespace

GXMaskFillRenderInstance::GXMaskFillRenderInstance(GXMaskFillModule* module,
                                                   MaskFillRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer), frameIndex_(module->currentFrameIndex()) {}

int GXMaskFillRenderInstance::update(const GXRenderFrameContext&) {
  // fillTexture reads this copy, not the module's state, so a draw shows the frame chosen at the
  // last update. The constructor sets it too, for a draw that comes before any update.
  frameIndex_ = static_cast<GXMaskFillModule*>(module_)->currentFrameIndex();
  return 0;
}

int GXMaskFillRenderInstance::render(GXRenderFrameContext& context) {
  renderer_->renderMask(this, context.rotate, context.width, context.height);
  renderer_->setBandQuad(context.rotate, this);
  return renderer_->render(context.inputTexture, context.width, context.height,
                           context.outputTexture, this, static_cast<uint32_t>(context.frameIndex),
                           context.rotate);
}

GXRenderInstance* MaskFillRenderer::createInstance(GXInsideBaseModule* module, int32_t targetId) {
  auto* fill = dynamic_cast<GXMaskFillModule*>(module);
  if (fill == nullptr) return nullptr;
  auto* instance = new GXMaskFillRenderInstance(fill, this);
  instance->setTargetId(targetId);
  return instance;
}

void MaskFillRenderer::setMasks(const GXFrameMasks& masks) {
  hairMask_ = masks.get(kMaskHair);
  figureMask_ = masks.get(kMaskFigure);
  // The band's two ends serve directly as vertex positions in setBandQuad, so they are in clip
  // space, -1 to 1.
  setBand(masks.hairBand[0], masks.hairBand[1]);
}

void MaskFillRenderer::releaseRemoved(const std::vector<int32_t>&,
                                      const std::vector<int32_t>& moduleIds) {
  for (const int32_t id : moduleIds) fillTextures_.erase(id);
}

// Called by both passes; makes only what still has id 0, so a failed piece is tried again at the
// next call. The result covers the two programs, not the textures.
bool MaskFillRenderer::ensurePrograms() {
  if (fillProgram_.id() == 0) fillProgram_.create(kFillVertex, kFillFragment);
  if (maskProgram_.id() == 0) {
    const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
    if (!vertex.empty()) maskProgram_.create(vertex.c_str(), kMaskFragment);
  }
  if (black_.m_textureId == 0) {
    const uint8_t zero = 0;
    black_.createWithFilter(GL_LUMINANCE, GL_LINEAR, 1, 1, &zero);
  }
  if (white_.m_textureId == 0) {
    const uint8_t full = 255;
    white_.createWithFilter(GL_LUMINANCE, GL_LINEAR, 1, 1, &full);
  }
  // Allocated without pixels; renderMask writes the content before the fill pass samples it.
  if (maskTexture_.m_textureId == 0)
    maskTexture_.createWithFilter(GL_RGBA, GL_LINEAR, kMaskSide, kMaskSide, nullptr);
  return fillProgram_.id() != 0 && maskProgram_.id() != 0;
}

void MaskFillRenderer::renderMask(GXMaskFillRenderInstance* instance, int rotation, int width,
                                  int height) {
  if (!ensurePrograms()) return;
  auto* module = static_cast<GXMaskFillModule*>(instance->getModule());
  if (!maskFramebuffer_.bindTexture(maskTexture_.m_textureId, kMaskSide, kMaskSide)) return;
  // The target is not cleared: the full quad must replace each texel, and blending would mix in
  // the mask of an earlier draw.
  glDisable(GL_BLEND);
  maskProgram_.use();
  maskProgram_.setVertexAttribute("position", 2, kMaskFillQuad);
  maskProgram_.setVertexAttribute("inputTextureCoordinate", 2, kMaskFillCoords);
  // Each side's texture and the matrix from the upright frame coordinate
  // into it: a stand-in and a mask without a placement cover the whole frame.
  auto pick = [&](uint64_t kind, bool positive, const char* texture, const char* matrix,
                  int unit) {
    GXMaskTexture chosen;
    if (kind == kMaskFigure) {
      chosen = figureMask_;
      // A missing figure mask counts as figure everywhere: as the positive side it selects the
      // whole frame, as the negative side it adds nothing.
      if (chosen.id == 0) chosen = GXMaskTexture{white_.m_textureId};
    } else {
      if (kind == kMaskHair) chosen = hairMask_;
      else if (kind == kMaskFillExtraKind) chosen = GXMaskTexture{extraMask_};
      if (chosen.id == 0)
        chosen = GXMaskTexture{positive ? black_.m_textureId : white_.m_textureId};
    }
    float place[9];
    QuarterTurnMatrix(0, place);
    // Brings the rotation into 0..3 for negative values as well: -1 becomes 3 and 5 becomes 1.
    PlaceMaskMatrix(((rotation % 4) + 4) % 4, width, height, chosen.offsetX, chosen.offsetY,
                    chosen.scaleX, chosen.scaleY, chosen.width, chosen.height, place);
    maskProgram_.setTexture(texture, chosen.id, unit);
    maskProgram_.setUniformMatrix3fv(matrix, place);
  };
  pick(module->positiveMask(), true, "positiveMask", "positivePlace", 0);
  // The shader stores p + 1 - n, clamped to 1. With hair positive and figure negative, the
  // background gives 0 + 1 - 0 = 1, hair gives 1 + 1 - 1 = 1, and the rest of the figure gives 0 +
  // 1 - 1 = 0.
  pick(module->negativeMask(), false, "negativeMask", "negativePlace", 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  for (int unit = 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  maskProgram_.disableVertexAttributes();
  maskFramebuffer_.unbind(-1);
}

void MaskFillRenderer::setBandQuad(int rotation, GXMaskFillRenderInstance* instance) {
  auto* module = static_cast<GXMaskFillModule*>(instance->getModule());
  // Only type 0 is limited to the hair band; other types cover the full frame.
  if (module->fillType() != 0) {
    std::copy(kMaskFillQuad, kMaskFillQuad + 8, quad_);
    return;
  }
  const float s = band_[0], e = band_[1];
  // Turns the band with the frame. For s = -0.5 and e = 0.25, rotation 0 covers y from -0.5 to
  // 0.25, rotation 1 the same range in x, rotation 2 y from -0.25 to 0.5, and rotation 3 that
  // range in x. The rotation must be 0 to 3; another value leaves quad_ as it was.
  switch (rotation) {
    case 0: { const float q[8] = {-1, e, -1, s, 1, e, 1, s}; std::copy(q, q + 8, quad_); break; }
    case 1: { const float q[8] = {e, 1, e, -1, s, 1, s, -1}; std::copy(q, q + 8, quad_); break; }
    case 2: { const float q[8] = {-1, -e, -1, -s, 1, -e, 1, -s}; std::copy(q, q + 8, quad_); break; }
    case 3: { const float q[8] = {-s, 1, -s, -1, -e, 1, -e, -1}; std::copy(q, q + 8, quad_); break; }
    default: break;
  }
}

GLuint MaskFillRenderer::fillTexture(GXMaskFillRenderInstance* instance, uint32_t stamp) {
  auto* module = static_cast<GXMaskFillModule*>(instance->getModule());
  auto slot = fillTextures_.find(module->getModuleId());
  if (slot == fillTextures_.end()) {
    std::vector<std::shared_ptr<GXGLTexture>> textures;
    // One empty texture per sequence image, counted once at the module's first draw. Each is
    // uploaded when its index first comes up and then reused until releaseRemoved.
    for (int i = 0; i < module->fillImageCount(); ++i)
      textures.push_back(std::make_shared<GXGLTexture>());
    slot = fillTextures_.emplace(module->getModuleId(), std::move(textures)).first;
  }
  auto& textures = slot->second;
  const int index = instance->frameIndex();
  if (index < 0 || index >= static_cast<int>(textures.size())) {
    DZ_LOGE("no image in module %s of index %d", module->getName().c_str(), index);
    return 0;
  }
  if (textures[index]->m_textureId != 0) return textures[index]->m_textureId;
  GXImagePtr image;
  if (module->requestFillImage(static_cast<int32_t>(stamp), index, image) && image &&
      image->data != nullptr &&
      textures[index]->createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height,
                                        image->data))
    return textures[index]->m_textureId;
  // The upload did not succeed, so the nearest earlier resident image stands in; the wanted one is
  // requested again at the next draw.
  for (int i = index; i >= 0; --i)
    if (textures[i]->m_textureId != 0) return textures[i]->m_textureId;
  return 0;
}

int MaskFillRenderer::render(GLuint source, int width, int height, GLuint destination,
                             GXMaskFillRenderInstance* instance, uint32_t stamp, int rotation) {
  if (!ensurePrograms()) return -4;
  auto* module = static_cast<GXMaskFillModule*>(instance->getModule());
  glDisable(GL_BLEND);
  // The band quad touches only part of the destination, so the rest must already hold the source.
  // Other types write each pixel themselves and need no copy.
  if (module->fillType() == 0) drawHelper_.copyTexture(source, width, height, destination);
  if (rotation != lastRotation_) {
    const double theta = rotation * 90 * 0.0174532925;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const float m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::copy(m, m + 9, transMat_);
    lastRotation_ = rotation;
  }
  // Fetched before the texture units are set up, because creating a texture binds it and could
  // displace one of them.
  const GLuint fill = fillTexture(instance, stamp);
  if (!fillFramebuffer_.bindTexture(destination, width, height)) return -4;
  fillProgram_.use();
  fillProgram_.setVertexAttribute("position", 2, quad_);
  fillProgram_.setVertexAttribute("inputTextureCoordinate", 2, kMaskFillCoords);
  // source must not be the same texture as destination: GL leaves reading a texture while drawing
  // into it undefined.
  fillProgram_.setTexture("inputImageTex", source, 0);
  fillProgram_.setTexture("maskTex", maskTexture_.m_textureId, 1);
  fillProgram_.setUniformMatrix3fv("transMat", transMat_);
  // At odd rotations both axes are flipped after the turn. At rotation 1 the corner (1, 1) turns
  // to (1, -1), the flip makes it (-1, 1), and the mask is read at (0, 1).
  const float mod = rotation % 2 != 0 ? -1.0f : 1.0f;
  fillProgram_.setUniform2f("coordMod", mod, mod);
  fillProgram_.setTexture("fillTex", fill, 2);
  fillProgram_.setUniform1f("strength", module->getStrength());
  fillProgram_.setUniform1f("reflector", 0.6f);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  fillProgram_.disableVertexAttributes();
  fillFramebuffer_.unbind(-1);
  for (int unit = 2; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeMaskFillRenderer(const GXRenderKindArgs&) {
  return std::make_unique<MaskFillRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
