/*
 * Draws lipstick and lip line over a face mesh, reading the frame and a mask texture for the face
 * and writing the colour through one program per look. Both draws first call prepareOcclusion,
 * which sets the rotation state, and later setOcclusionUniforms, which hands that state and the
 * face's occlusion texture to the shader. QuarterTurnMatrix, which builds the turn for the
 * occlusion lookup, also serves the hair colour passes.
 */
#include "tryon/tryon_lips.h"

#include <algorithm>
#include <cmath>

#include "gl/gl_quad.h"

namespace dovoradad {

// Builds a column-major turn about the texture centre; the last column moves the centre back to
// (0.5, 0.5). With r = 1 and sign 1, s is 1 and c is about 0, so (u, v) goes to (1 - v, u). Sign
// -1 gives the inverse, (v, 1 - u). Only the sine takes the sign, as the cosine is the same for
// both directions.
void QuarterTurnMatrix(int r, float sign, float out[9]) {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, out);
  // Already the answer for no turn, kept exact and free of rounding.
  if (r == 0) return;
  const float theta = static_cast<float>(r) * 1.5707964f;
  const float s = std::sin(sign * theta), c = std::cos(theta);
  const float m[9] = {c, s, 0, -s, c, 0, 0.5f + 0.5f * s - 0.5f * c, 0.5f - 0.5f * s - 0.5f * c, 1};
  std::copy(m, m + 9, out);
}

LipstickFinish LipstickFinishOf(int finish, float area) {
  // The area is in square pixels, and 16000 of them count as 1. For finish 2 an area of 8000 gives
  // a radius of 0.5 * 10 = 5, and from 20800 up the cap holds it at 13. A negative area gives 0.
  const float L = area / 16000.0f;
  auto radius = [&](float cap, float k) { return L < 0.0f ? 0.0f : std::min(L, cap) * k; };
  switch (finish) {
    case 1:
      return {2, 10.0f, 0.3f};
    case 2:
      return {3, radius(1.3f, 10.0f), 0.3f};
    case 3:
      return {4, radius(1.6f, 2.5f), 2.0f};
    case 4:
      return {5, radius(1.3f, 8.0f), 0.8f};
    // A finish outside 1 to 4 is drawn as type 1, without smoothing radius or specular strength.
    default:
      return {1, 0.0f, 0.0f};
  }
}

// ---- shared ----

GXTryOnLipBase::~GXTryOnLipBase() { defaultOcclusion_.release(); }

// The table is copied, so later changes to the caller's table do not show until it is set again.
// The copy holds texture ids only, and the textures are not deleted here.
void GXTryOnLipBase::setLipOcclusion(const TryOnLipOcclusion& table) {
  if (&table != &occlusion_) occlusion_ = table;
}

// Must come before setOcclusionUniforms in each draw, which uses rotation_, rotate_ and the
// default texture set here. That texture is a single zero pixel, made once, for faces that have no
// entry in the table.
void GXTryOnLipBase::prepareOcclusion(int rotation) {
  if (defaultOcclusion_.m_textureId == 0) {
    const unsigned char zero = 0;
    defaultOcclusion_.create(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR, 1, 1,
                             &zero);
  }
  rotation_ = rotation;
  QuarterTurnMatrix(rotation, 1.0f, rotate_);
}

void GXTryOnLipBase::setOcclusionUniforms(GXGLShaderProgram& program, int faceId, int unit,
                                          int width, int height) {
  GLuint texture = defaultOcclusion_.m_textureId;
  auto it = occlusion_.find(faceId);
  if (it != occlusion_.end()) {
    const ar::effect::GXMaskTexture& entry = it->second;
    texture = entry.id;
    occSize_[0] = static_cast<float>(entry.width);
    occSize_[1] = static_cast<float>(entry.height);
    occOffset_[0] = entry.offsetX;
    occOffset_[1] = entry.offsetY;
    occScale_[0] = entry.scaleX;
    occScale_[1] = entry.scaleY;
  }
  program.setTexture("uLipOccTex", texture, unit);
  program.setUniform2f("uLipOccOffset", occOffset_[0], occOffset_[1]);
  program.setUniform2f("uLipOccSize", occSize_[0], occSize_[1]);
  program.setUniform2f("uLipOccScale", occScale_[0], occScale_[1]);
  program.setUniformMatrix3fv("uLipOccRotate", rotate_);
  // An odd quarter turn swaps the sides: a 1280 x 720 frame at rotation 1 is passed on as 720 wide
  // and 1280 high.
  const bool turned = rotation_ == 1 || rotation_ == 3;
  program.setUniform1f("uOccWidth", static_cast<float>(turned ? height : width));
  program.setUniform1f("uOccHeight", static_cast<float>(turned ? width : height));
}

// ---- lipstick ----

GXTryOnLipstick::~GXTryOnLipstick() { noise_.release(); }

void GXTryOnLipstick::createProgram(GXInsideTryOnModule&) {
  EnsureTryOnProgram(program_, "tryonVS", "tryonLipstickFS");
}

void GXTryOnLipstick::draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                           GXRenderInstance& instance, const TryOnBuffers& buffers) {
  createProgram(module);
  prepareOcclusion(frame.rotate);
  const float* color = module.getColor();
  const int finish = module.getLipstickFinish();
  const int faceId = instance.getTargetId();
  // 3. The lip box over key points 84-95.
  if (frame.detection && frame.detection->p_face) {
    for (int i = 0; i < frame.detection->face_count; ++i) {
      const du_zadero_face_t& face = frame.detection->p_face[i];
      if (face.face106.ID != faceId) continue;
      // The box starts at point 84 itself and not at zero, which would stretch it to the frame's
      // corner.
      float x0 = face.face106.points_array[84].x, x1 = x0;
      float y0 = face.face106.points_array[84].y, y1 = y0;
      for (int k = 85; k <= 95; ++k) {
        const gx_pointf_t p = face.face106.points_array[k];
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
      lipArea_ = (x1 - x0) * (y1 - y0);
      break;
    }
  }
  const LipstickFinish f = LipstickFinishOf(finish, lipArea_);
  // The noise texture is loaded the first time finish 4 is drawn and then kept; the other finishes
  // neither load nor bind it.
  if (finish == 4 && noise_.m_textureId == 0) LoadBuiltinTexture("noisePoint", noise_);
  const TryOnTexture mask =
      getMaskTexture(module, faceId, static_cast<uint32_t>(frame.frameIndex), true);
  beginMeshDraw(program_, frame, buffers);
  program_.setTexture("uSrcTex", frame.inputTexture, 0);
  program_.setTexture("uMaskTex", mask.id, 1);
  SetMaskPlacement(program_, mask, module.getPosition(), module.getImageScale());
  setOcclusionUniforms(program_, faceId, 2, frame.width, frame.height);
  program_.setUniform1f("uWidth", static_cast<float>(frame.width));
  program_.setUniform1f("uHeight", static_cast<float>(frame.height));
  program_.setUniform1f("uSmoothRadius", f.smoothRadius);
  program_.setUniform1f("uSpecStrength", f.specStrength);
  program_.setUniform1f("uShinness", 8.0f);
  program_.setUniform1i("uLipType", f.lipType);
  program_.setUniform1f("uStrength", module.getStrength());
  program_.setUniform1f("uShinStrength", module.getHighlight());
  program_.setUniform3f("uTargetColor", color[0], color[1], color[2]);
  if (finish == 4) {
    program_.setTexture("uNoiseTex", noise_.m_textureId, 3);
    program_.setUniform2f("uNoiseOffset", 270.0f, 707.0f);
    program_.setUniform2f("uNoiseSize", 236.0f, 129.0f);
  }
  endMeshDraw(program_, buffers);
}

// ---- lip line ----

GXTryOnLipline::~GXTryOnLipline() {
  // Deletes GL objects, so the context has to be current when the object is destroyed.
  fullProgram_.release();
  for (auto& entry : allMaskCaches_) entry.second->releaseTextures();
}

void GXTryOnLipline::draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                          GXRenderInstance& instance, const TryOnBuffers& buffers) {
  // The two types have a program each, so switching between them does not compile again.
  const bool full = module.getLiplineType() == 1;
  GXGLShaderProgram& program = full ? fullProgram_ : program_;
  EnsureTryOnProgram(program, "tryonVS", full ? "tryonLiplineFullFS" : "tryonLiplineFS");
  prepareOcclusion(frame.rotate);
  const float* color = module.getColor();
  const int faceId = instance.getTargetId();
  const uint32_t stamp = static_cast<uint32_t>(frame.frameIndex);
  const TryOnTexture mask = getMaskTexture(module, faceId, stamp, true);
  TryOnTexture all;
  // Only the plain line needs the second mask. It is looked up from the module's extra images, in
  // a cache apart from the main masks, so the two kinds cannot take each other's place.
  if (!full)
    all = lookup(allMaskCaches_, module, faceId, stamp, module.getExtraImageCount(),
                 [&](uint32_t s, int index, ar::GXImagePtr& image) {
                   return module.getExtraImage(static_cast<int32_t>(s), index, image);
                 });
  beginMeshDraw(program, frame, buffers);
  program.setTexture("uSrcTex", frame.inputTexture, 0);
  if (full) {
    program.setTexture("uMaskLipFullTex", mask.id, 1);
  } else {
    program.setTexture("uMaskLipLineTex", mask.id, 1);
    program.setTexture("uMaskAllTex", all.id, 2);
    // The shader gets the complement of the setting: a line width ratio of 0.3 is passed as 0.7.
    program.setUniform1f("uLineWidthRatio", 1.0f - module.getLineWidthRatio());
  }
  SetMaskPlacement(program, mask, module.getPosition(), module.getImageScale());
  // The plain line already has the second mask on unit 2, so its occlusion texture moves to unit
  // 3.
  setOcclusionUniforms(program, faceId, full ? 2 : 3, frame.width, frame.height);
  program.setUniform3f("uTargetColor", color[0], color[1], color[2]);
  program.setUniform1f("uStrength", module.getStrength());
  endMeshDraw(program, buffers);
}

}  // namespace dovoradad
