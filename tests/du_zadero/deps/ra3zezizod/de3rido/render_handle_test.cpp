// The render handle without GL: defaults and the flag word, options, the
// two cameras at creation, camera indices and camera-animation handles.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>

#include "de3rido_test_kit.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_animator.h"
#include "gxrender/camera_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender_test_kit.h"

namespace {

using gxrender::Mat4;

using de3rido_test::Handle;

// Compares element by element through (row, column) access on both sides, so the storage order of
// Mat4 and Eigen doesn't matter. The checks are non-fatal: one call can list up to 16 wrong
// elements. A tolerance of 0 asks for exact equality.
void ExpectMatrixNear(const Mat4& m, const Eigen::Matrix4f& e, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), e(r, c), tolerance) << "row " << r << " column " << c;
  }
}

TEST(RenderHandle, FlagWordSwitches) {
  struct Case {
    uint32_t flags;
    bool cull, lighting, occluders, multisample, bounds, up_axis;
  };
  // Taken together the rows tie each switch to one bit. 545 is 512 + 32 + 1, and the row with 256,
  // 3, 512 and 1024 turns nothing on, so the multisample switch in the first row must come from
  // 32. The last row sets every bit and expects all six switches.
  const Case cases[] = {
      {545, false, false, false, true, false, false},  {4, true, false, false, false, false, false},
      {8, false, true, false, false, false, false},    {16, false, false, true, false, false, false},
      {64, false, false, false, false, true, false},   {128, false, false, false, false, false, true},
      {256 | 3 | 512 | 1024, false, false, false, false, false, false},
      {0xFFFFFFFFu, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    // The flags are given at creation, so each row needs a handle of its own.
    Handle h(gx_create_render_handle(c.flags));
    EXPECT_EQ(h->cull_back_faces, c.cull) << c.flags;
    EXPECT_EQ(h->engine_lighting, c.lighting) << c.flags;
    EXPECT_EQ(h->visible_occluders, c.occluders) << c.flags;
    EXPECT_EQ(h->multisample, c.multisample) << c.flags;
    EXPECT_EQ(h->debug_bounds, c.bounds) << c.flags;
    EXPECT_EQ(h->up_axis, c.up_axis) << c.flags;
  }
}

TEST(RenderHandle, DefaultsAndLightSet) {
  Handle h(gx_create_render_handle(545));
  // The loop below copies 84 bytes out of each light and addresses them by word index. If the
  // record grew or gained padding, those indices would point at other fields, so the build stops
  // here instead.
  static_assert(sizeof(gxrender::LightRecord) == 21 * 4, "a light record is 21 words");
  const float expected_env[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  // A byte comparison, so the colour must match these four float literals exactly.
  EXPECT_EQ(std::memcmp(h->environment_color, expected_env, sizeof expected_env), 0);
  for (int i = 0; i < 4; ++i) {
    float words[21];
    std::memcpy(words, &h->lights[i], sizeof words);
    for (int w = 0; w < 21; ++w) {
      // Starts at zero and lets the conditions below overwrite it. Word 7 is 1 in all four lights;
      // light 0 alone also has 100 in word 3, 0.8 in words 13 to 15, 1 in word 16 and 0.5 in words
      // 17 to 20.
      float want = 0.0f;
      if (w == 7) want = 1.0f;  // intensity
      if (i == 0 && w == 3) want = 100.0f;
      if (i == 0 && w >= 13 && w <= 15) want = 0.8f;
      if (i == 0 && w == 16) want = 1.0f;
      if (i == 0 && w >= 17) want = 0.5f;
      EXPECT_EQ(words[w], want) << "light " << i << " word " << w;
    }
  }
  EXPECT_EQ(h->projection_selection, 1u);
  EXPECT_FLOAT_EQ(h->shadow_intensity, 0.2f);
  EXPECT_EQ(h->alpha_to_coverage, 1);
  EXPECT_EQ(h->scene_bounds.min.x, 0.0f);
  EXPECT_EQ(h->scene_bounds.max.z, 0.0f);
  EXPECT_FALSE(h->offscreen || h->flip || h->background_program || h->background_quad);
  EXPECT_EQ(h->cache->render_capability_mask, 3);
  EXPECT_STREQ(gx_get_engine_version(), "ra3zezizod project, Commit ID: 0vu4vu1, Build Time: 2022-07-22T19:43:43");
}

TEST(RenderHandle, CamerasFor640x480) {
  Handle h(gx_create_render_handle(545));
  const float aspect = 640.0f / 480.0f;
  // The tangent takes half the field of view: 40 degrees gives 1 / tan(20°), about 2.747. GetFov
  // below reports the full 40.
  const float f = 1.0f / std::tan(20.0f * float(M_PI) / 180.0f);
  Eigen::Matrix4f perspective = Eigen::Matrix4f::Zero();
  perspective(0, 0) = f / aspect;
  perspective(1, 1) = f;
  // Near 0.1 and far 100 give about -1.002 here and -0.2002 in the next element. A point at z =
  // -0.1 then has clip z of about -0.1 and w of 0.1, which lands on depth -1, the near end of the
  // GL range.
  perspective(2, 2) = (100.0f + 0.1f) / (0.1f - 100.0f);
  perspective(2, 3) = 2.0f * 100.0f * 0.1f / (0.1f - 100.0f);
  perspective(3, 2) = -1.0f;
  // Index 1 is the perspective camera and index 0 the orthographic one; the other tests rely on
  // this numbering.
  ExpectMatrixNear(h->cameras[1]->projection(), perspective, 1e-5f);
  Eigen::Matrix4f ortho = Eigen::Matrix4f::Identity();
  // The visible width is 2 x aspect, so the scale is 0.75 for 640x480. The y scale stays 1 from
  // the identity, which means a visible height of 2.
  ortho(0, 0) = 2.0f / (2.0f * aspect);
  ortho(2, 2) = -2.0f / (100.0f - 0.1f);
  ortho(2, 3) = -(100.0f + 0.1f) / (100.0f - 0.1f);
  ExpectMatrixNear(h->cameras[0]->projection(), ortho, 1e-5f);
  // Eye (0, 1, 8) looking down -z: the view only moves the world.
  Eigen::Affine3f view = Eigen::Affine3f(Eigen::Translation3f(0, -1, -8));
  for (int c = 0; c < 2; ++c) ExpectMatrixNear(h->cameras[c]->GetViewMatrix(), view.matrix(), 1e-5f);
  EXPECT_FLOAT_EQ(h->cameras[1]->GetFov(), 40.0f);
  // An orthographic camera reports a field of view of exactly 0.
  EXPECT_EQ(h->cameras[0]->GetFov(), 0.0f);

  // Resetting the orthographic camera gives it the perspective camera's
  // saved projection.
  gx_reset_camera(h.get(), 0);
  ExpectMatrixNear(h->cameras[0]->projection(), perspective, 1e-5f);
}

TEST(RenderHandle, OptionsAndNullHandles) {
  gxtest::ReportCapture reports;
  Handle h(gx_create_render_handle(0));
  // An unknown option gives -4 and a report, while the null handle a few lines down gives 0.
  EXPECT_EQ(gx_set_render_option(h.get(), 1, 5), -4);
  EXPECT_EQ(reports.Count("==== de3rido error ==== unsupported option: 1"), 1);
  // 0x1200 is non-zero but its low byte is 0, and the field reads 0 afterwards. A non-zero
  // argument therefore doesn't by itself switch alpha-to-coverage on.
  EXPECT_EQ(gx_set_render_option(h.get(), 0, 0x1200), 0);
  EXPECT_EQ(h->alpha_to_coverage, 0);
  EXPECT_EQ(gx_set_render_option(nullptr, 0, 1), 0);

  const struct {
    int preset;
    uint32_t flags;
  } presets[] = {{1, 0x29b9209u}, {2, 0x8a0269u}, {3, 0}, {-1, 0}, {0, 0}};
  for (const auto& p : presets) {
    // 77 is none of the expected results, so a row that expects 0 proves that the call wrote the
    // field. Presets 3, -1 and 0 are accepted and clear the override; they are not refused.
    h->cache->import_flags_override = 77;
    EXPECT_EQ(gx_set_model_postprocess_preset(h.get(), p.preset), 0);
    EXPECT_EQ(h->cache->import_flags_override, p.flags) << p.preset;
  }
  EXPECT_EQ(gx_set_model_postprocess_preset(nullptr, 1), -2);

  EXPECT_EQ(gx_set_render_capability(h.get(), 1), 0);
  EXPECT_EQ(h->cache->render_capability_mask, 1);
  EXPECT_EQ(gx_set_render_capability(nullptr, 1), -2);

  gx_set_async_loading(h.get(), 1);
  EXPECT_TRUE(h->cache->async_loading);
  gx_set_async_loading(nullptr, 1);
  // The count covers the whole capture, so the null-handle calls earlier in this test must not
  // have produced this same report.
  EXPECT_EQ(reports.Count("==== de3rido error ==== Null render handle"), 1);

  // The value is 5 x 2^32 + 7. The handle ends up with 7, so the upper half is dropped.
  const int64_t frame = (int64_t(5) << 32) | 7;
  EXPECT_EQ(gx_set_frame_number(h.get(), &frame), 0);
  EXPECT_EQ(h->frame_number, 7);
  // A null pointer means "next frame": the stored number goes from 7 to 8.
  EXPECT_EQ(gx_set_frame_number(h.get(), nullptr), 0);
  EXPECT_EQ(h->frame_number, 8);
  EXPECT_EQ(gx_set_frame_number(nullptr, nullptr), -2);

  // The unary plus turns the captureless lambda into a plain function pointer, which can be passed
  // as the callback and compared with the one handed back.
  auto clock = +[]() { return 12.5f; };
  // The setter returns the callback it replaces: null the first time, then the lambda's pointer
  // when null is installed. With a null handle there is nothing to replace and it returns null.
  EXPECT_EQ(gx_set_clock_callback(h.get(), clock), nullptr);
  EXPECT_EQ(gx_set_clock_callback(h.get(), nullptr), clock);
  EXPECT_EQ(gx_set_clock_callback(nullptr, clock), nullptr);

  EXPECT_EQ(gx_set_render_size(nullptr, 4, 4), 0);
  EXPECT_EQ(gx_check_render_handle(nullptr), -1);
  EXPECT_EQ(gx_check_render_handle(h.get()), 0);
  EXPECT_EQ(gx_remove_face3d_support(h.get()), 0);
  EXPECT_TRUE(reports.Contains("gx_remove_face3d_support is deprecated."));
  // Destroying a null handle must simply return.
  gx_destroy_render_handle(nullptr);
}

TEST(RenderHandle, CameraIndicesPastTheTwoCamerasAreRefused) {
  Handle h(gx_create_render_handle(0));
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float times[2] = {0, 1};
  // Two keys of nine floats each: eye, target and up vector.
  float poses[18] = {};
  // A marker value. It must still be 99 after the refused calls, so a failed creation doesn't
  // write the output handle.
  uint64_t out = 99;
  // 2 is the first index past the end. 0xFFFFFFFF becomes -1 if it is ever treated as signed, and
  // would slip past a check that tests just the upper bound.
  for (uint32_t bad : {2u, 7u, 0xFFFFFFFFu}) {
    EXPECT_EQ(gx_set_projection_type(h.get(), bad), -1);
    EXPECT_EQ(gx_set_camera_lookat(h.get(), eye, target, up, bad), -1);
    EXPECT_EQ(gx_set_camera_view_matrix(h.get(), m, bad), -1);
    EXPECT_EQ(gx_apply_camera_transform(h.get(), m, bad), -1);
    EXPECT_EQ(gx_create_camera_animation(h.get(), &out, times, poses, 2, 0, bad, nullptr, 0, 0), -1);
    // These two return nothing, so the test can do no more than require that they come back
    // without touching a camera out of range.
    gx_reset_camera(h.get(), bad);
    gx_rotate_camera(h.get(), bad, 10, 0, 0);
  }
  EXPECT_EQ(h->projection_selection, 1u);
  EXPECT_EQ(out, 99u);
  EXPECT_EQ(gx_set_projection_type(h.get(), 0), 0);
  EXPECT_EQ(h->projection_selection, 0u);
  EXPECT_EQ(gx_set_projection_type(nullptr, 0), -2);

  // Keys: at least one, and both arrays.
  EXPECT_EQ(gx_create_camera_animation(h.get(), &out, times, poses, 0, 0, 1, nullptr, 0, 0), -1);
  EXPECT_EQ(gx_create_camera_animation(h.get(), &out, nullptr, poses, 2, 0, 1, nullptr, 0, 0), -1);
  EXPECT_EQ(gx_create_camera_animation(h.get(), &out, times, nullptr, 2, 0, 1, nullptr, 0, 0), -1);
  // A null handle gives -1 here, unlike the -2 of the other camera setters, so a caller can't tell
  // it from bad keys.
  EXPECT_EQ(gx_create_camera_animation(nullptr, &out, times, poses, 2, 0, 1, nullptr, 0, 0), -1);
  EXPECT_EQ(gx_create_camera_animation(h.get(), nullptr, times, poses, 2, 0, 1, nullptr, 0, 0), -1);
}

TEST(RenderHandle, LookAtAndCameraTransform) {
  Handle h(gx_create_render_handle(0));
  const float eye[3] = {3, 0, 0}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  ASSERT_EQ(gx_set_camera_lookat(h.get(), eye, target, up, 1), 0);
  const Mat4& view = h->cameras[1]->GetViewMatrix();
  // Eye at +x looking at the origin: the world origin lies 3 units ahead.
  EXPECT_NEAR(view(2, 3), -3.0f, 1e-5f);
  EXPECT_NEAR(h->cameras[1]->GetPosition().x, 3.0f, 1e-5f);
  // Applying a translation moves the camera's world matrix to V x T.
  Eigen::Matrix4f v;
  // Copied before the transform, because view is a reference and the call below changes the
  // camera. The expected product needs the old matrix.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) v(r, c) = view(r, c);
  // Column-major: the translation (1, 2, 3) sits in elements 12 to 14.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  ASSERT_EQ(gx_apply_camera_transform(h.get(), shift, 1), 0);
  // The old view matrix is the left factor. Its rows are (0, 0, -1, 0), (0, 1, 0, 0) and (1, 0, 0,
  // -3), so the product's translation column is (-3, 2, -2).
  const Eigen::Matrix4f world = v * Eigen::Affine3f(Eigen::Translation3f(1, 2, 3)).matrix();
  ExpectMatrixNear(h->cameras[1]->GetWorldMatrix(), world, 1e-4f);
}

// The data word carries the address of an int, which must outlive the animation. Adding the value
// instead of setting a flag makes a second call show up in the total.
void CountFinished(uint64_t data, uint64_t value) { *reinterpret_cast<int*>(data) += int(value); }
// Shared by the tests that install TestClock, so each sets it before creating an animation.
float g_now = 0.0f;
float TestClock() { return g_now; }

TEST(RenderHandle, CameraAnimationHandles) {
  gxtest::ReportCapture reports;
  Handle h(gx_create_render_handle(0));
  int state = -1;
  EXPECT_EQ(gx_update_camera_animation(h.get(), 2, &state, 0.0f), -1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== invalid camera animation handle"), 1);
  EXPECT_EQ(gx_destroy_camera_animation(h.get(), 2), -1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== invalid camera animation handle."), 1);
  // Slot 1 exists but holds no animator, which gives a different report from slot 2, which is past
  // the end.
  EXPECT_EQ(gx_update_camera_animation(h.get(), 1, &state, 0.0f), -1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== input camera animation handle invalid"), 1);
  // Cleared so that the empty check below covers just the next two calls: the handle 0xFFFFFFFF
  // and a null render handle both fail silently.
  reports.Clear();
  EXPECT_EQ(gx_update_camera_animation(h.get(), 0xFFFFFFFFull, &state, 0.0f), -1);
  EXPECT_EQ(gx_update_camera_animation(nullptr, 0, &state, 0.0f), -1);
  EXPECT_TRUE(reports.lines().empty());

  int finished = 0;
  g_now = 0.0f;
  h->clock = &TestClock;
  const float times[2] = {0.0f, 1.0f};
  const float poses[18] = {0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 1, 0};
  uint64_t animation = 7;
  ASSERT_EQ(gx_create_camera_animation(h.get(), &animation, times, poses, 2, 0, 1, &CountFinished,
                                       reinterpret_cast<uint64_t>(&finished), 1),
            0);
  // The animation handle is the camera's index, and the animator sits in camera_animators under
  // the same index. The 7 set above shows that it was written.
  EXPECT_EQ(animation, 1u);
  ASSERT_EQ(gx_update_camera_animation(h.get(), animation, &state, -1.0f), 0);
  EXPECT_EQ(state, 1);
  // The state output is optional. After two updates the callback total is 1, so it was not called
  // with 1 twice.
  EXPECT_EQ(gx_update_camera_animation(h.get(), animation, nullptr, -1.0f), 0);
  EXPECT_EQ(finished, 1);

  // The frame update deletes the animator in the frame it finishes.
  g_now = 100.0f;
  // The clock now reads 100, far past the last key at 1 second, so the animation ends within this
  // update. Its handle is invalid from then on, and an explicit destroy fails.
  ASSERT_EQ(gx_update_render_objects(h.get()), 0);
  EXPECT_FALSE(h->camera_animators[1]);
  EXPECT_EQ(gx_update_camera_animation(h.get(), 1, &state, 0.0f), -1);
  EXPECT_TRUE(reports.Contains("input camera animation handle invalid"));
  EXPECT_EQ(gx_destroy_camera_animation(h.get(), 1), -1);
}

TEST(RenderHandle, ProjectionSettersBuildTheirMatrices) {
  Handle h(gx_create_render_handle(0));
  ASSERT_EQ(gx_set_perspective(h.get(), 60.0f, 2.0f, 1.0f, 10.0f), 0);
  const float f = 1.0f / std::tan(30.0f * float(M_PI) / 180.0f);
  Eigen::Matrix4f perspective = Eigen::Matrix4f::Zero();
  // 60 degrees gives f = 1 / tan(30°), about 1.732, and the aspect ratio of 2 halves it for x.
  // Depth follows from near 1 and far 10: (10 + 1) / (1 - 10) and 2 x 10 x 1 / (1 - 10).
  perspective(0, 0) = f / 2.0f;
  perspective(1, 1) = f;
  perspective(2, 2) = -11.0f / 9.0f;
  perspective(2, 3) = -20.0f / 9.0f;
  perspective(3, 2) = -1.0f;
  ExpectMatrixNear(h->cameras[1]->projection(), perspective, 1e-5f);
  EXPECT_FLOAT_EQ(h->cameras[1]->GetFov(), 60.0f);

  // The arguments run left, right, bottom, top, near, far. The volume is off centre on purpose: a
  // symmetric one would leave the x and y offsets at 0 and hide a wrong sign.
  ASSERT_EQ(gx_set_orthographic(h.get(), -2.0f, 4.0f, -1.0f, 3.0f, 0.5f, 20.0f), 0);
  Eigen::Matrix4f ortho = Eigen::Matrix4f::Identity();
  ortho(0, 0) = 2.0f / 6.0f;
  ortho(1, 1) = 2.0f / 4.0f;
  ortho(2, 2) = -2.0f / 19.5f;
  ortho(0, 3) = -2.0f / 6.0f;
  ortho(1, 3) = -2.0f / 4.0f;
  ortho(2, 3) = -20.5f / 19.5f;
  ExpectMatrixNear(h->cameras[0]->projection(), ortho, 1e-5f);
  EXPECT_EQ(h->cameras[0]->GetFov(), 0.0f);
  // Each setter changes its own camera only.
  ExpectMatrixNear(h->cameras[1]->projection(), perspective, 1e-5f);

  // Eye (1, 2, 3) looking down +z: a half turn about y after moving the eye
  // to the origin.
  const float from[3] = {1, 2, 3}, to[3] = {1, 2, 7}, up_y[3] = {0, 1, 0};
  ASSERT_EQ(gx_set_camera_lookat(h.get(), from, to, up_y, 0), 0);
  const Eigen::Affine3f behind(Eigen::AngleAxisf(float(M_PI), Eigen::Vector3f::UnitY()) *
                               Eigen::Translation3f(-1, -2, -3));
  ExpectMatrixNear(h->cameras[0]->GetViewMatrix(), behind.matrix(), 1e-6f);

  // A view matrix is taken whole; the camera sits where it maps to the origin.
  const Eigen::Affine3f view(Eigen::AngleAxisf(0.5f, Eigen::Vector3f::UnitY()) * Eigen::Translation3f(-1, -2, -3));
  // Eigen stores matrices column by column by default, which is the layout this call takes.
  ASSERT_EQ(gx_set_camera_view_matrix(h.get(), view.matrix().data(), 0), 0);
  ExpectMatrixNear(h->cameras[0]->GetViewMatrix(), view.matrix(), 0.0f);
  // The matrix is a rotation times a translation by (-1, -2, -3). The point it sends to the origin
  // is (1, 2, 3), whatever the rotation.
  const gxrender::Vec3 position = h->cameras[0]->GetPosition();
  EXPECT_NEAR(position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(position.z, 3.0f, 1e-5f);

  // A null handle is told apart from a bad argument.
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(gx_set_perspective(nullptr, 60.0f, 2.0f, 1.0f, 10.0f), -2);
  EXPECT_EQ(gx_set_orthographic(nullptr, -2.0f, 4.0f, -1.0f, 3.0f, 0.5f, 20.0f), -2);
  EXPECT_EQ(gx_set_camera_lookat(nullptr, eye, target, up, 1), -2);
  EXPECT_EQ(gx_set_camera_view_matrix(nullptr, m, 1), -2);
  EXPECT_EQ(gx_apply_camera_transform(nullptr, m, 1), -2);
  gx_reset_camera(nullptr, 0);
  gx_rotate_camera(nullptr, 0, 10, 0, 0);
}

// A linear path (kind 2) from eye (4, 0, 0) to (8, 0, 0) over two seconds,
// looking at the origin with +z up.
TEST(RenderHandle, CameraAnimationMovesTheCameraAlongItsKeys) {
  Handle h(gx_create_render_handle(0));
  g_now = 0.0f;
  h->clock = &TestClock;
  const float times[2] = {0.0f, 2.0f};
  const float poses[18] = {4, 0, 0, 0, 0, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 1};
  uint64_t animation = 0;
  ASSERT_EQ(gx_create_camera_animation(h.get(), &animation, times, poses, 2, 2, 1, nullptr, 0, 0), 0);
  for (const float t : {1.0f, 2.0f}) {
    int state = -1;
    // The time is passed in while the clock stays at 0, so the argument decides the position on
    // the path.
    ASSERT_EQ(gx_update_camera_animation(h.get(), animation, &state, t), 0);
    // State 1 means still running, and 2 is reported on reaching the last key at 2 seconds.
    EXPECT_EQ(state, t < 2.0f ? 1 : 2);
    // The eye covers 4 units in 2 seconds, so x is 6 at t = 1 and 8 at t = 2.
    const float x = 4.0f + 2.0f * t;
    // Camera right is +y, camera up is +z, and it looks down -x.
    Eigen::Matrix4f view = Eigen::Matrix4f::Zero();
    view(0, 1) = 1.0f;
    view(1, 2) = 1.0f;
    view(2, 0) = 1.0f;
    // The third row maps a world point to its x minus the eye's x, so the eye itself lands on 0.
    view(2, 3) = -x;
    view(3, 3) = 1.0f;
    ExpectMatrixNear(h->cameras[1]->GetViewMatrix(), view, 1e-5f);
    EXPECT_NEAR(h->cameras[1]->GetPosition().x, x, 1e-5f);
  }
}

}  // namespace
