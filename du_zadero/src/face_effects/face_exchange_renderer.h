// The face exchange renderer (one per render manager) and its render
// instance: the frame is copied once, then each taking part face gets the
// next face's look drawn over its own mesh, cut along a softened mask of
// the partner's face.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "effect/render/render_kinds.h"
#include "face_effects/exchange_mesh.h"
#include "face_effects/face_pass.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class FaceExchangeRenderer;
class GXInsideFaceExchangeModule;

class GXFaceExchangeRenderInstance : public GXRenderInstance {
 public:
  GXFaceExchangeRenderInstance(GXInsideFaceExchangeModule* module, FaceExchangeRenderer* renderer);
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  FaceExchangeRenderer* renderer_;  // not owned
};

class FaceExchangeRenderer : public GXKindRenderer {
 public:
  ~FaceExchangeRenderer() override;
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;

  // 0, or -4 when the mesh cannot be made.
  int render(GXFaceExchangeRenderInstance* instance, GXRenderFrameContext& context);
  // True when the mesh buffers exist or were made.
  bool initRenderResource();

  const std::vector<uint16_t>& triangles() const { return triangles_; }
  void maskSize(int& width, int& height) const {
    width = mask_.m_width;
    height = mask_.m_height;
  }
  int drawCalls() const { return drawCalls_; }

 private:
  void generateMask(const gx_rect_t& partnerRect, int width, int height);

  GXGLFrameBuffer framebuffer_;
  GXGLTexture mask_, rawMask_, frameCopy_;
  GXFaceCopyPass copy_;
  std::unique_ptr<GXGLShaderProgram> fill_, maskProgram_, face_;
  GLuint buffers_[4] = {0, 0, 0, 0};
  std::vector<uint16_t> triangles_;
  ExchangeRingBounds bounds_;
  int frameWidth_ = 0, frameHeight_ = 0;
  std::map<int, std::vector<gx_pointf_t>> stored_;
  int drawCalls_ = 0;
};

std::unique_ptr<GXKindRenderer> MakeFaceExchangeRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
