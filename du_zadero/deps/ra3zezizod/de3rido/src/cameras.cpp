// The two cameras of a render handle, their projections, poses and
// animations.
#include <cmath>

#include "de3rido/de3rido.h"
#include "gxrender/camera_animator.h"
#include "gxrender/camera_entity.h"
#include "gxrender/report.h"
#include "handle_internal.h"

using namespace gxrender;

namespace de3rido {

// Sets up, moves and animates the two cameras of a handle: index 0 takes the orthographic
// projection and index 1 the perspective one. Calls that take a camera index change nothing when
// it is out of range. A camera has at most one animator, and its animation handle is simply the
// camera's index, so creating, updating and destroying address the same entry. Rotations are
// quaternions built here from degrees, as an x turn times a y turn times a z turn, each from its
// half angle: 90 degrees about x gives about (0.7071, 0.7071, 0, 0).
Quat AxisRotationProduct(double a, double b, double c) {
  constexpr double kPi = 3.141592653589793;
  auto half = [&](double degrees, float& cosine, float& sine) {
    const double radians = degrees * kPi / 180.0 / 2.0;
    cosine = static_cast<float>(std::cos(radians));
    sine = static_cast<float>(std::sin(radians));
  };
  float ca, sa, cb, sb, cc, sc;
  half(a, ca, sa);
  half(b, cb, sb);
  half(c, cc, sc);
  return QuatProduct(QuatProduct(Quat(ca, sa, 0, 0), Quat(cb, 0, sb, 0)), Quat(cc, 0, 0, sc));
}

}  // namespace de3rido

namespace {

CCameraEntity* CameraOf(gx_render_handle_t* handle, uint32_t index) {
  return de3rido::IsCameraIndex(index) ? handle->cameras[index].get() : nullptr;
}

// -1 silently for 0xFFFFFFFF, reported for any other value past 1, and for a
// camera without an animator.
int CheckAnimationHandle(gx_render_handle_t* handle, uint64_t animation, const char* invalid_message) {
  if (handle == nullptr || animation == 0xFFFFFFFFull) return -1;
  if (animation >= 2) {
    GX3D_REPORT("%s", invalid_message);
    return -1;
  }
  if (!handle->camera_animators[animation]) {
    GX3D_REPORT("==== de3rido error ==== input camera animation handle invalid");
    return -1;
  }
  return 0;
}

}  // namespace

int gx_set_projection_type(gx_render_handle_t* handle, uint32_t camera) {
  if (handle == nullptr) return -2;
  if (!de3rido::IsCameraIndex(camera)) return -1;
  handle->projection_selection = camera;
  return 0;
}

int gx_set_perspective(gx_render_handle_t* handle, float fov, float aspect, float near_plane, float far_plane) {
  if (handle == nullptr) return -2;
  // Writes camera 1 whichever camera is selected; gx_set_projection_type makes that choice
  // separately.
  handle->cameras[1]->SetPerspective(fov, aspect, near_plane, far_plane);
  return 0;
}

int gx_set_orthographic(gx_render_handle_t* handle, float left, float right, float bottom, float top,
                        float near_plane, float far_plane) {
  if (handle == nullptr) return -2;
  handle->cameras[0]->SetOrtho(left, right, bottom, top, near_plane, far_plane);
  return 0;
}

int gx_set_camera_lookat(gx_render_handle_t* handle, const float eye[3], const float target[3], const float up[3],
                         uint32_t camera) {
  if (handle == nullptr) return -2;
  CCameraEntity* c = CameraOf(handle, camera);
  if (c == nullptr || eye == nullptr || target == nullptr || up == nullptr) return -1;
  c->LookAt(Vec3(eye[0], eye[1], eye[2]), Vec3(target[0], target[1], target[2]), Vec3(up[0], up[1], up[2]));
  return 0;
}

int gx_set_camera_view_matrix(gx_render_handle_t* handle, const float view[16], uint32_t camera) {
  if (handle == nullptr) return -2;
  CCameraEntity* c = CameraOf(handle, camera);
  if (c == nullptr || view == nullptr) return -1;
  Mat4 m;
  for (int i = 0; i < 16; ++i) m[i] = view[i];
  c->SetViewMatrix(m);
  return 0;
}

void gx_reset_camera(gx_render_handle_t* handle, uint32_t camera) {
  if (handle == nullptr) return;
  CCameraEntity* c = CameraOf(handle, camera);
  if (c == nullptr) return;
  // The handle keeps one set of saved values, so both cameras go back to the same rotation,
  // projection and position.
  c->SetRotation(handle->saved_rotation);
  c->SetProjectionMatrix(handle->saved_projection);
  c->SetPosition(handle->saved_position);
}

void gx_rotate_camera(gx_render_handle_t* handle, uint32_t camera, float a, float b, float c) {
  if (handle == nullptr) return;
  CCameraEntity* cam = CameraOf(handle, camera);
  if (cam == nullptr) return;
  // The new turn is the right-hand factor; swapping the two would in general give another
  // orientation. Three zero angles produce the identity quaternion and leave the rotation as it
  // is.
  cam->SetRotation(de3rido::QuatProduct(cam->GetRotation(), de3rido::AxisRotationProduct(a, b, c)));
}

int gx_apply_camera_transform(gx_render_handle_t* handle, const float matrix[16], uint32_t camera) {
  if (handle == nullptr) return -2;
  CCameraEntity* c = CameraOf(handle, camera);
  if (c == nullptr || matrix == nullptr) return -1;
  Mat4 given;
  for (int i = 0; i < 16; ++i) given[i] = matrix[i];
  // The world matrix becomes V x given; the camera keeps world and view as
  // each other's inverse.
  const Mat4 world = Mat4::Multiply(c->GetViewMatrix(), given);
  // SetViewMatrix takes a view matrix, so the new world matrix is inverted first.
  c->SetViewMatrix(Mat4::Inverse(world));
  return 0;
}

int gx_create_camera_animation(gx_render_handle_t* handle, uint64_t* out, const float* times, const float* poses,
                               int count, int kind, uint32_t camera, gx_camera_animation_callback_t callback,
                               uint64_t user_data, uint64_t user_value) {
  if (handle == nullptr || out == nullptr) return -1;
  CCameraEntity* c = CameraOf(handle, camera);
  if (c == nullptr || times == nullptr || poses == nullptr || count < 1) return -1;
  std::vector<CamPose> keys(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A pose is nine consecutive floats, so key 2 starts at poses[18], and the array must hold 9 *
    // count values.
    for (int k = 0; k < 9; ++k) keys[i].v[k] = poses[9 * i + k];
  }
  // An earlier animation of this camera is destroyed first. Its handle was the same index, so a
  // caller that still holds it reaches the new animation from now on.
  handle->camera_animators[camera].reset();
  auto* animator = new CameraAnimator(c, kind, callback, user_data, user_value, handle->Now());
  animator->SetKeys(count, times, keys.data());
  // The handle owns the animator from here on. It is stored after SetKeys, so the entry does not
  // hold one that has yet to get its keys.
  handle->camera_animators[camera].reset(animator);
  *out = camera;
  return 0;
}

int gx_update_camera_animation(gx_render_handle_t* handle, uint64_t animation, int* state, float time) {
  const int checked = CheckAnimationHandle(handle, animation, "==== de3rido error ==== invalid camera animation handle");
  if (checked != 0) return checked;
  const uint8_t s = handle->camera_animators[animation]->Update(time);
  // state is optional; the animation advances even when it is null.
  if (state != nullptr) *state = s;
  return 0;
}

int gx_destroy_camera_animation(gx_render_handle_t* handle, uint64_t animation) {
  const int checked =
      CheckAnimationHandle(handle, animation, "==== de3rido error ==== invalid camera animation handle.");
  if (checked != 0) return checked;
  // The same handle value now fails CheckAnimationHandle until the camera gets a new animation, so
  // destroying twice returns -1.
  handle->camera_animators[animation].reset();
  return 0;
}
