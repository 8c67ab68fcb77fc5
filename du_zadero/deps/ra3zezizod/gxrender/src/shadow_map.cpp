/*
 * Keeps a square off-screen target and the light's matrices for drawing a scene as the light sees
 * it. Create comes first; drawing then goes between BeginRender and EndRender, which save and put
 * back the caller's frame buffer and viewport. Light position, target and up vector all feed one
 * step that rebuilds the view and the combined matrix, so a setter takes effect at once, while
 * FitToBounds also replaces the projection.
 */
#include "gxrender/shadow_map.h"

#include <algorithm>
#include <cmath>

#include "gxrender/look_at.h"

namespace gxrender {
namespace {

// Orthographic box x, y in [-r, r], depth 0 to 20 in front of the eye.
Mat4 OrthographicBox(float radius) {
  Mat4 m;
  const float h = 1.0f / (2.0f * radius);
  // Scales [-radius, radius] to [-1, 1]: radius 2 gives h = 0.25 and a scale of 0.5, so x = 2
  // lands on 1.
  m[0] = m[5] = 2.0f * h;
  // Together with the -1 in m[14], view z = 0 maps to -1 and z = -20 maps to 1.
  m[10] = -0.1f;
  m[12] = m[13] = -((radius - radius) * h);
  m[14] = -1.0f;
  m[15] = 1.0f;
  return m;
}

}  // namespace

ShadowMap::ShadowMap() = default;

ShadowMap::~ShadowMap() { DeleteTarget(); }

void ShadowMap::DeleteTarget() {
  framebuffer_.reset();
  depth_.reset();
  texture_.reset();
}

bool ShadowMap::Create(uint32_t size) {
  DeleteTarget();
  size_ = size;
  GLint caller_renderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &caller_renderbuffer);
  framebuffer_.reset(new CFramebufferObject());
  framebuffer_->Create();
  framebuffer_->Bind();
  texture_.reset(new CTexture());
  texture_->Create2D(size, size, GL_RGBA, nullptr);
  framebuffer_->AttachTexture(*texture_, GL_COLOR_ATTACHMENT0, 0);
  depth_.reset(new CRenderBuffer());
  depth_->Create();
  bool complete = depth_->Storage(GL_DEPTH_COMPONENT16, static_cast<int>(size), static_cast<int>(size));
  if (complete) {
    depth_->Bind();
    framebuffer_->AttachRenderbuffer(depth_->id(), GL_DEPTH_ATTACHMENT);
    complete = framebuffer_->CheckStatus();
  }
  // The caller's frame buffer and render buffer come back on every path.
  framebuffer_->Unbind();
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(caller_renderbuffer));
  if (!complete) return false;
  light_projection_ = Mat4();
  light_projection_[10] = -0.1f;
  light_projection_[12] = -0.0f;
  light_projection_[13] = -0.0f;
  light_projection_[14] = -1.0f;
  UpdateLightMatrix();
  return true;
}

void ShadowMap::UpdateLightMatrix() {
  Vec3 d = Vec3(light_position_[0], light_position_[1], light_position_[2]) - Vec3(target_[0], target_[1], target_[2]);
  const float length = d.Length();
  if (length != 0.0f) d = d / length;
  const Vec3 target(target_[0], target_[1], target_[2]);
  // Only the light's direction counts: a light at (0, 10, 0) over a target at the origin puts the
  // eye at (0, 5, 0). When light and target coincide, d stays zero and the division is skipped.
  const Vec3 eye = target + d * 5.0f;
  light_view_ = LookAtMatrix(eye, target, Vec3(up_[0], up_[1], up_[2]));
  light_view_projection_ = Mat4::Multiply(light_projection_, light_view_);
}

void ShadowMap::FitToBounds(const BoundingBox& box) {
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) return;
  // Half the box diagonal plus 10 percent: a box of 2 by 2 by 1 has diagonal 3 and gets radius
  // 1.65.
  float radius = static_cast<float>(static_cast<double>((box.max - box.min).Length()) * 0.5 * 1.1);
  radius = std::min(std::max(radius, 0.5f), 20.0f);
  light_projection_ = OrthographicBox(radius);
  target_[0] = (box.min.x + box.max.x) * 0.5f;
  target_[1] = (box.min.y + box.max.y) * 0.5f;
  UpdateLightMatrix();
}

void ShadowMap::BeginRender() {
  // There is a single saved set, so a second BeginRender before EndRender would overwrite the
  // caller's state.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_framebuffer_);
  glGetIntegerv(GL_VIEWPORT, saved_viewport_);
  if (framebuffer_) framebuffer_->Bind();
  glViewport(0, 0, static_cast<GLsizei>(size_), static_cast<GLsizei>(size_));
  glClearColor(0.0f, 0.3f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ShadowMap::EndRender() {
  if (framebuffer_) framebuffer_->Unbind();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_framebuffer_));
  glViewport(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]);
}

void ShadowMap::SetLightPosition(const float position[3]) {
  std::copy(position, position + 3, light_position_);
  UpdateLightMatrix();
}

void ShadowMap::SetTarget(const float target[3]) {
  std::copy(target, target + 3, target_);
  UpdateLightMatrix();
}

void ShadowMap::SetUp(const float up[3]) {
  std::copy(up, up + 3, up_);
  UpdateLightMatrix();
}

}  // namespace gxrender
