// Package bytes -> du_zadero_sticker_add_package_from_buffer -> one
// du_zadero_sticker_process_texture on 32 x 32 textures with one face ->
// the packages cleared. Any crash, leak or sanitizer report is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "du_zadero_sticker.h"
#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "gl/eagl_context.h"
#include "gl/gl_headers.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/pnp_solver.h"

namespace {

[[maybe_unused]] volatile auto kKeepFuzzModuleKinds = &dovoradad::ar::effect::RegisterModuleKinds;
[[maybe_unused]] volatile auto kKeepFuzzRenderKinds = &dovoradad::ar::effect::RegisterRenderKinds;

constexpr int kSide = 32;

// The face key-point model seen head-on, about half the frame wide: the
// engine fits its head pose to every face, and points far from any head
// shape kept that fit at its iteration limit for every input.
du_zadero_face_t HeadOnFace() {
  du_zadero_face_t face;
  std::memset(&face, 0, sizeof(face));
  face.face106.rect = {8, 8, 24, 24};
  solve_pose::KeypointModel model;
  if (!dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model) ||
      model.basePoints.cols() < 106) {
    for (int i = 0; i < 106; ++i) face.face106.points_array[i] = {8.0f + i % 16, 8.0f + i / 8};
    return face;
  }
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(kSide, kSide, 40.0f);
  const Eigen::MatrixXf& X = model.basePoints;
  const float extent = std::max(X.row(0).maxCoeff() - X.row(0).minCoeff(), 1e-3f);
  const float depth = K(0, 0) * extent / (kSide * 0.5f);
  for (int i = 0; i < 106; ++i) {
    // Camera point (x, -y, -z) + (0, 0, depth), through the pinhole.
    const float z = depth - X(2, i);
    face.face106.points_array[i] = {K(0, 0) * X(0, i) / z + K(0, 2),
                                    K(1, 1) * -X(1, i) / z + K(1, 2)};
    face.face106.visibility_array[i] = 1.0f;
  }
  return face;
}

struct FuzzGL {
  dovoradad::EaglContext context{3};
  GLuint textures[2] = {0, 0};
  bool ready = false;
  FuzzGL() {
    if (!context.makeCurrent()) return;
    glGenTextures(2, textures);
    for (GLuint t : textures) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ready = true;
  }
};

// Destroyed at exit before the leak check runs (and before the GL context,
// made first), so no decoding thread is left running while the checker
// stops the process's threads.
struct FuzzEngine {
  du_zadero_sticker_handle_t handle = nullptr;
  FuzzEngine() {
    if (du_zadero_sticker_create(&handle) != 0) handle = nullptr;
  }
  ~FuzzEngine() {
    if (handle) du_zadero_sticker_destroy(handle);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzGL gl;
  if (!gl.ready || size == 0 || size > (1u << 20)) return 0;
  // One engine for every input, emptied after each: an engine starts its
  // package decoding threads, and starting and ending them per input was
  // most of an input's time.
  static FuzzEngine engine;
  du_zadero_sticker_handle_t handle = engine.handle;
  if (!handle) return 0;
  int id = -1;
  du_zadero_sticker_add_package_from_buffer(handle, data, static_cast<int>(size), &id);
  static const du_zadero_face_t kFace = HeadOnFace();
  du_zadero_face_t face = kFace;
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  du_zadero_sticker_process_texture(handle, gl.textures[0], kSide, kSide, 0, 0, false, &detection,
                                    nullptr, gl.textures[1]);
  du_zadero_sticker_clear_packages(handle);
  return 0;
}
