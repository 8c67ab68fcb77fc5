// The engine's camera: a view transform kept as rotation plus position, the
// view matrix with its inverse, and a perspective or orthographic
// projection. GL thread only; nothing is validated (a degenerate look-at or
// projection gives infinite or NaN elements).
#pragma once

#include "gxrender/math.h"

namespace gxrender {

// Column-major orthographic projection of the box (depth to [-1, 1]).
Mat4 OrthographicMatrix(float left, float right, float bottom, float top, float near_plane, float far_plane);

class CCameraEntity {
 public:
  // Perspective; note that the aspect comes last here.
  CCameraEntity(const Vec3& eye, const Vec3& target, const Vec3& up, float fov, float near_plane, float far_plane,
                float aspect);
  // Orthographic; fov reads 0.
  CCameraEntity(const Vec3& eye, const Vec3& target, const Vec3& up, float left, float right, float bottom,
                float top, float near_plane, float far_plane);
  virtual ~CCameraEntity() = default;

  virtual void SetPerspective(float fov, float aspect, float near_plane, float far_plane);
  // Marks the camera dirty: the next read rebuilds the view from the
  // extracted rotation and the position.
  virtual void LookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
  virtual void SetOrtho(float left, float right, float bottom, float top, float near_plane, float far_plane);
  virtual void SetViewMatrix(const Mat4& view);
  virtual void Update() {}
  // locations[0] projection, locations[1] view; -1 skips that upload.
  virtual void UploadUniforms(const int locations[2]);

  const Quat& GetRotation() const { return rotation_; }
  // Rebuilds view and world at once, then marks the camera dirty.
  void SetRotation(const Quat& q);
  void SetPosition(const Vec3& p);
  void SetProjectionMatrix(const Mat4& m) { projection_ = m; }
  const Mat4& GetViewMatrix();
  const Mat4& GetWorldMatrix();
  // The next four derive the world matrix from the view matrix as last
  // built, without a rebuild.
  Vec3 GetPosition();
  Vec3 GetForward();
  Vec3 GetUp();
  Vec3 GetRight();
  float GetFov() const { return fov_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }
  const Mat4& projection() const { return projection_; }

 private:
  void BuildPerspective(float aspect);
  void BuildOrtho(float left, float right, float bottom, float top);
  void RebuildFromRotation();
  void RebuildIfDirty();
  void DeriveWorld() { world_ = Mat4::Inverse(view_); }

  Quat rotation_{0.0f, 0.0f, 0.0f, 0.0f};
  Mat4 view_;
  Mat4 world_;
  Mat4 projection_;
  Vec3 position_;
  float fov_ = 0.0f;
  float near_ = 0.0f;
  float far_ = 0.0f;
  bool dirty_ = false;
};

}  // namespace gxrender
