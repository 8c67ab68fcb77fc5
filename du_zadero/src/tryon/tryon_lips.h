// The lip kinds of the try-on region renderers: lipstick (finishes, shine,
// noise for metal) and lip line (a full-lip mask, or a line mask inside the
// all-lip mask). Both take each face's mouth occlusion mask from the mask
// hub, placed and turned with the frame.
#pragma once

#include <map>

#include "effect/render/render_kinds.h"
#include "tryon/tryon_region.h"

namespace dovoradad {

using TryOnLipOcclusion = std::map<int32_t, ar::effect::GXMaskTexture>;

// The finish uniforms of a lipstick: lip type, smoothing radius, specular.
struct LipstickFinish {
  int lipType;
  float smoothRadius;
  float specStrength;
};
LipstickFinish LipstickFinishOf(int finish, float lipArea);

// What both lip kinds share: the occlusion table copy, placement and turn.
class GXTryOnLipBase : public GXTryOnSingleRegion {
 public:
  ~GXTryOnLipBase() override;
  void setLipOcclusion(const TryOnLipOcclusion& table);

 protected:
  // Default occlusion texture and the rotation matrix, at the start of a draw.
  void prepareOcclusion(int rotation);
  // Occlusion uniforms for a face, its texture on `unit`.
  void setOcclusionUniforms(GXGLShaderProgram& program, int faceId, int unit, int width,
                            int height);

  TryOnLipOcclusion occlusion_;
  GXGLTexture defaultOcclusion_;
  float occScale_[2] = {0.0f, 0.0f}, occOffset_[2] = {0.0f, 0.0f}, occSize_[2] = {0.0f, 0.0f};
  int rotation_ = 0;
  float rotate_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class GXTryOnLipstick : public GXTryOnLipBase {
 public:
  ~GXTryOnLipstick() override;
  void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame, GXRenderInstance& instance,
            const TryOnBuffers& buffers) override;
  void createProgram(GXInsideTryOnModule& module) override;

  const GXGLTexture& noise() const { return noise_; }
  float lipArea() const { return lipArea_; }

 private:
  float lipArea_ = 0.0f;
  GXGLTexture noise_;
};

class GXTryOnLipline : public GXTryOnLipBase {
 public:
  ~GXTryOnLipline() override;
  void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame, GXRenderInstance& instance,
            const TryOnBuffers& buffers) override;
  void createProgram(GXInsideTryOnModule&) override {}

  GXGLShaderProgram& fullProgram() { return fullProgram_; }

 private:
  TryOnCacheTable allMaskCaches_;
  GXGLShaderProgram fullProgram_;
};

// The turn by r quarter turns about the texture centre (column-major mat3);
// `sign` -1 turns the other way.
void QuarterTurnMatrix(int r, float sign, float out[9]);

}  // namespace dovoradad
