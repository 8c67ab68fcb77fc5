// The multi-region try-on kinds (eye shadow, eye liner, contour): every
// material layer of the module goes to one program as a numbered sampler and
// uniform array elements, drawn in one indexed draw per face.
#pragma once

#include <unordered_map>
#include <vector>

#include "tryon/tryon_region.h"

namespace dovoradad {

// Layers the programs take: mask layers on units 1-8, effect layers after
// them (units below 16); further layers are not drawn.
constexpr int kTryOnMaxMaskLayers = 8;
constexpr int kTryOnMaxEffectLayers = 4;

class GXTryOnMultiRegion {
 public:
  // `invertMaskScale`: the mask scale goes out as its reciprocal (and the
  // effect scale as is); otherwise the other way round.
  GXTryOnMultiRegion(const char* fragmentName, bool contour, bool invertMaskScale);
  virtual ~GXTryOnMultiRegion();
  GXTryOnMultiRegion(const GXTryOnMultiRegion&) = delete;
  GXTryOnMultiRegion& operator=(const GXTryOnMultiRegion&) = delete;

  virtual void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                    GXRenderInstance& instance, const TryOnBuffers& buffers);
  virtual void createProgram(GXInsideTryOnModule& module);

  GXGLShaderProgram& program() { return program_; }

 protected:
  TryOnTexture getMaterialTexture(GXInsideTryOnModule& module, int faceId, uint32_t stamp,
                                  int materialCount, int material);

 private:
  GXGLFrameBuffer framebuffer_;
  GXGLShaderProgram program_;
  std::unordered_map<int, std::vector<std::unique_ptr<GXTextureCacheArray>>> caches_;
  const char* fragmentName_;
  bool contour_, invertMaskScale_;
};

class GXTryOnEyeshadow : public GXTryOnMultiRegion {
 public:
  GXTryOnEyeshadow() : GXTryOnMultiRegion("tryonEyeshadowFS", false, false) {}
};
class GXTryOnEyeliner : public GXTryOnMultiRegion {
 public:
  GXTryOnEyeliner() : GXTryOnMultiRegion("tryonEyelinerFS", false, true) {}
};
class GXTryOnContour : public GXTryOnMultiRegion {
 public:
  GXTryOnContour() : GXTryOnMultiRegion("tryonContourFS", true, true) {}
};

}  // namespace dovoradad
