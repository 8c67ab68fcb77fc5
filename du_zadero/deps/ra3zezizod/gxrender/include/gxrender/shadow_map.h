// The square off-screen target the shadow casters are drawn into, seen from
// the one directional shadow light, with that light's frame and matrices.
// GL thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "gxrender/math.h"
#include "gxrender/render_target.h"
#include "gxrender/texture.h"

namespace gxrender {

class ShadowMap {
 public:
  ShadowMap();
  ShadowMap(const ShadowMap&) = delete;
  ShadowMap& operator=(const ShadowMap&) = delete;
  ~ShadowMap();

  // (Re)creates an RGBA colour texture and a 16-bit depth buffer of
  // size x size, resets the projection to the default box and updates the
  // light matrices. False when the depth storage is refused or the target is
  // incomplete; the caller's frame-buffer binding is restored either way and
  // the matrices keep their previous values on failure.
  bool Create(uint32_t size);
  // The eye sits 5 units from the target towards the light position.
  void UpdateLightMatrix();
  // Orthographic box around an axis-aligned box (radius clamped to
  // [0.5, 20]); an empty box changes nothing.
  void FitToBounds(const BoundingBox& box);
  void BeginRender();
  void EndRender();

  void SetLightPosition(const float position[3]);
  void SetTarget(const float target[3]);
  void SetUp(const float up[3]);
  const float (&GetLightPosition() const)[3] { return light_position_; }
  const float (&GetTarget() const)[3] { return target_; }

  uint32_t size() const { return size_; }
  CTexture* texture() const { return texture_.get(); }
  const Mat4& light_view() const { return light_view_; }
  const Mat4& light_projection() const { return light_projection_; }
  const Mat4& light_view_projection() const { return light_view_projection_; }

 private:
  void DeleteTarget();

  uint32_t size_ = 1024;
  std::unique_ptr<CRenderBuffer> depth_;
  std::unique_ptr<CTexture> texture_;
  std::unique_ptr<CFramebufferObject> framebuffer_;
  GLint saved_framebuffer_ = 0;
  GLint saved_viewport_[4] = {0, 0, 0, 0};
  Mat4 light_view_;
  Mat4 light_projection_;
  Mat4 light_view_projection_;
  float light_position_[3] = {-1.2f, -1.0f, 2.0f};
  float target_[3] = {0.0f, 0.0f, 0.0f};
  float up_[3] = {0.0f, 0.0f, 1.0f};
};

}  // namespace gxrender
