#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "head_pose/pose_model.h"
#include "head_pose/quaternion_pose.h"
#include "head_pose/scoped_timing.h"

namespace {

using namespace solve_pose;

// A record: N vertices on a deformed ellipsoid patch (vertex i a landmark of
// the 106-point layout), K blend shapes.
std::string ModelRecord(int32_t N, int32_t K) {
  std::string out(8, '\0');
  std::memcpy(&out[0], &N, 4);
  std::memcpy(&out[4], &K, 4);
  for (int i = 0; i < N; ++i) {
    const float a = 0.37f * i, r = 0.3f + 1.6f * float((i * 7919) % 101) / 101.0f;
    const float v[3] = {r * std::cos(a), 1.3f * r * std::sin(a), 0.8f - 0.25f * r * r};
    out.append(reinterpret_cast<const char*>(v), 12);
  }
  for (int k = 0; k < K; ++k)
    for (int i = 0; i < N; ++i) {
      const float v[3] = {0.01f * k, 0.02f * (i % 3), -0.01f};
      out.append(reinterpret_cast<const char*>(v), 12);
    }
  return out;
}

struct ModelDeleter {
  void operator()(pose_model_t* m) const { pose_model_destroy(m); }
};
using ModelPtr = std::unique_ptr<pose_model_t, ModelDeleter>;

ModelPtr Create(const std::string& record) {
  pose_model_t* m = nullptr;
  EXPECT_EQ(pose_model_create(&m, record.data(), int64_t(record.size())), 0);
  return ModelPtr(m);
}

TEST(PoseModelCreate, RefusesRecordsItCannotHold) {
  const std::string good = ModelRecord(110, 2);
  std::string badN = good, badK = good;
  const int32_t n105 = 105, kNeg = -1, kHuge = 0x7fffffff;
  std::memcpy(&badN[0], &n105, 4);
  std::memcpy(&badK[4], &kNeg, 4);
  std::string huge = good;
  std::memcpy(&huge[4], &kHuge, 4);
  const struct {
    const char* name;
    const void* data;
    int64_t size;
  } cases[] = {
      {"null data", nullptr, 100},
      {"one byte short", good.data(), int64_t(good.size()) - 1},
      {"header only", good.data(), 8},
      {"negative size", good.data(), -5},
      {"105 vertices", badN.data(), int64_t(badN.size())},
      {"negative K", badK.data(), int64_t(badK.size())},
      {"K beyond the record", huge.data(), int64_t(huge.size())},
  };
  for (const auto& c : cases) {
    pose_model_t* m = reinterpret_cast<pose_model_t*>(0x1);
    EXPECT_EQ(pose_model_create(&m, c.data, c.size), -1) << c.name;
    EXPECT_EQ(m, reinterpret_cast<pose_model_t*>(0x1)) << c.name;
  }
  EXPECT_EQ(pose_model_create(nullptr, good.data(), int64_t(good.size())), -1);

  // The subsets copy their vertices and blend rows in subset order.
  const ModelPtr m = Create(good);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->subset13.size, 13);
  EXPECT_EQ(m->subset14.K, 2);
  EXPECT_EQ(m->subset13.mean[3 * 2 + 1], m->mean_shape[3 * 43 + 1]);
  EXPECT_EQ(m->subset14.mean[3 * 13], m->mean_shape[3 * 16]);
  EXPECT_EQ(m->subset14.blend[3 * (14 + 13) + 1], m->blend_shapes[3 * (110 + 16) + 1]);
  const ModelPtr k0 = Create(ModelRecord(106, 0));
  ASSERT_TRUE(k0);
  EXPECT_TRUE(k0->blend_shapes.empty());
  EXPECT_EQ(k0->subset14.mean.size(), 42u);
}

// Each count of the header at the edges of its range, on a record that holds
// 110 vertices and two blend shapes: only a count the bytes cover is taken.
TEST(PoseModelCreate, CountsSweptAtTheirRange) {
  const std::string good = ModelRecord(110, 2);
  const struct {
    int offset;
    int32_t fits;  // the largest value the record holds
    bool zeroFits;
  } fields[] = {{0, 110, false}, {4, 2, true}};
  for (const auto& f : fields)
    for (const int32_t v : {int32_t(0), int32_t(-1), INT32_MIN, INT32_MAX, f.fits + 1}) {
      std::string record = good;
      std::memcpy(&record[f.offset], &v, 4);
      pose_model_t* m = nullptr;
      const int want = v == 0 && f.zeroFits ? 0 : -1;
      EXPECT_EQ(pose_model_create(&m, record.data(), int64_t(record.size())), want)
          << "offset " << f.offset << " value " << v;
      pose_model_destroy(m);
    }
}

TEST(PoseModelLoad, ReadsFilesWithTheSameChecks) {
  testing::internal::CaptureStderr();
  pose_model_t* m = nullptr;
  EXPECT_EQ(pose_model_load(&m, "/nonexistent/model.bin"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to open /nonexistent/model.bin\n");
  EXPECT_EQ(m, nullptr);
  const std::string path = testing::TempDir() + "pose_model_load_test.bin";
  const std::string record = ModelRecord(120, 1);
  for (size_t size : {record.size(), record.size() - 12}) {
    std::ofstream(path, std::ios::binary).write(record.data(), std::streamsize(size));
    m = nullptr;
    EXPECT_EQ(pose_model_load(&m, path.c_str()), size == record.size() ? 0 : -1);
    if (m) {
      EXPECT_EQ(m->N, 120);
      pose_model_destroy(m);
    }
  }
  std::remove(path.c_str());
}

TEST(PoseModelCamera, SetsIntrinsicsStartPosesAndFlags) {
  const ModelPtr m = Create(ModelRecord(106, 0));
  const float ortho[4] = {0.01f, 0.02f, -1, -1};
  ASSERT_EQ(pose_model_set_camera(m.get(), true, ortho, 720.0f, 1280.0f), 0);
  EXPECT_EQ(m->intrinsics[0], 1000.0f);
  EXPECT_EQ(m->intrinsics[1], 1000.0f);
  EXPECT_EQ(m->intrinsics[2], 360.0f);
  EXPECT_EQ(m->intrinsics[3], 640.0f);
  const float persp[7] = {1, 0, 0, 0, 0, 0, -15.6f}, orth[7] = {1, 0, 0, 0, 0, 0, 5.6f};
  EXPECT_EQ(std::memcmp(m->pose_perspective, persp, sizeof(persp)), 0);
  EXPECT_EQ(std::memcmp(m->pose_orthographic, orth, sizeof(orth)), 0);
  EXPECT_TRUE(m->first_frame && m->orthographic && m->buffers_pending);
  ASSERT_EQ(pose_model_set_camera(m.get(), false, ortho, 719.9f, NAN), 0);
  EXPECT_EQ(m->width, 719);
  EXPECT_EQ(m->height, 0);  // NaN saturates to 0 and fitting then refuses
  EXPECT_EQ(m->intrinsics[0], 1000.0f);  // left from the orthographic set-up
}

// Landmarks: the model's vertices seen by the camera the fit uses.
std::vector<float> PerspectiveLandmarks(const pose_model_t& m, const float pose[7], const float P[4],
                                        float W, float H) {
  float M[9];
  quaternion_to_matrix(pose, M, nullptr);
  std::vector<float> out;
  for (int i = 0; i < 106; ++i) {
    float Xc[3], uv[2];
    transform_point(&m.mean_shape[3 * i], M, pose + 4, nullptr, Xc, nullptr, nullptr);
    project_gl(Xc, P, uv, nullptr, nullptr);
    out.push_back(W / 2 * (uv[0] + 1));
    out.push_back(H / 2 * (1 - uv[1]));
  }
  return out;
}

TEST(PoseModelFit, PerspectiveFitRecoversTheHeadPose) {
  const ModelPtr m = Create(ModelRecord(120, 2));
  const float P[4] = {2.4f, 1.35f, -1.002f, -0.2f}, W = 720, H = 1280;
  ASSERT_EQ(pose_model_set_camera(m.get(), false, P, W, H), 0);
  const Eigen::Quaternionf rot(Eigen::AngleAxisf(0.25f, Eigen::Vector3f(0.3f, 1, 0.1f).normalized()));
  const float truth[7] = {rot.w(), rot.x(), rot.y(), rot.z(), 0.5f, -0.4f, -14.5f};
  const std::vector<float> points = PerspectiveLandmarks(*m, truth, P, W, H);
  float result[13];
  ASSERT_EQ(pose_model_fit(m.get(), points.data(), 106, result), 0);
  EXPECT_EQ(result[0], 1.0f);
  const Eigen::Matrix3f R = rot.toRotationMatrix();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(result[1 + 3 * r + c], R(r, c), 1e-3) << r << c;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(result[10 + k], truth[4 + k], 2e-2) << k;
  EXPECT_FALSE(m->first_frame);

  // The vertices land on the landmarks they were projected to.
  float* vertices = nullptr;
  int count = 0;
  ASSERT_EQ(pose_model_get_vertices(m.get(), &vertices, &count), 0);
  ASSERT_EQ(count, 120);
  for (int i = 0; i < 106; ++i) {
    EXPECT_NEAR(vertices[3 * i], points[2 * i], 0.5) << i;
    EXPECT_NEAR(vertices[3 * i + 1], points[2 * i + 1], 0.5) << i;
  }
  pose_model_free_vertices(vertices);

  // Only the subset's landmarks count.
  std::vector<float> moved = points;
  moved[0] += 40;
  moved[2 * 100 + 1] -= 25;
  float again[13];
  pose_model_reset(m.get());
  ASSERT_EQ(pose_model_set_camera(m.get(), false, P, W, H), 0);
  ASSERT_EQ(pose_model_fit(m.get(), moved.data(), 106, again), 0);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(again[k], result[k]) << k;
  // No subset landmark lies past index 83: 84 points are enough.
  pose_model_reset(m.get());
  ASSERT_EQ(pose_model_set_camera(m.get(), false, P, W, H), 0);
  ASSERT_EQ(pose_model_fit(m.get(), moved.data(), 84, again), 0);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(again[k], result[k]) << k;
  // A later frame is smoothed against the previous scale: h = (|q_prev|^2 + n)/2.
  const float prev = m->prev_pose_perspective[0] * m->prev_pose_perspective[0] +
                     m->prev_pose_perspective[1] * m->prev_pose_perspective[1] +
                     m->prev_pose_perspective[2] * m->prev_pose_perspective[2] +
                     m->prev_pose_perspective[3] * m->prev_pose_perspective[3];
  ASSERT_EQ(pose_model_fit(m.get(), points.data(), 106, again), 0);
  EXPECT_EQ(again[0], 1.0f);
  EXPECT_GT(prev, 0.0f);
}

// Landmarks from the pinhole camera of the model at a known pose.
std::vector<float> PinholeLandmarks(const pose_model_t& m, const float pose[7]) {
  float M[9];
  quaternion_to_matrix(pose, M, nullptr);
  std::vector<float> points;
  for (int i = 0; i < 106; ++i) {
    float Xc[3], uv[2];
    transform_point(&m.mean_shape[3 * i], M, pose + 4, nullptr, Xc, nullptr, nullptr);
    project_pinhole(Xc, m.intrinsics, uv, nullptr, nullptr);
    points.insert(points.end(), {uv[0], uv[1]});
  }
  return points;
}

TEST(PoseModelFit, OrthographicFitGivesAScaledRotation) {
  const ModelPtr m = Create(ModelRecord(106, 1));
  const float W = 720, H = 1280;
  const float P[4] = {2.0f / 8.0f, 2.0f / 14.0f, 0.0f, 0.0f};  // left/right -4..4, bottom/top -7..7
  ASSERT_EQ(pose_model_set_camera(m.get(), true, P, W, H), 0);
  const Eigen::Quaternionf rot(Eigen::AngleAxisf(0.2f, Eigen::Vector3f(1, 0.4f, 0).normalized()));
  const float pose[7] = {rot.w(), rot.x(), rot.y(), rot.z(), 0.2f, -0.1f, 6.0f};
  const std::vector<float> points = PinholeLandmarks(*m, pose);
  float result[13];
  ASSERT_EQ(pose_model_fit(m.get(), points.data(), 106, result), 0);
  EXPECT_EQ(m->scale[0], result[0]);
  EXPECT_EQ(m->scale[2], result[0]);
  const Eigen::Matrix3f R = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(result + 1);
  // r1 and r2 come from an affine camera and are only nearly orthogonal.
  EXPECT_TRUE((R * R.transpose()).isApprox(Eigen::Matrix3f::Identity(), 1e-2f));
  EXPECT_GT(result[0], 0.0f);
  EXPECT_EQ(result[12], 1.0f);
  // The affine camera approximates the orthographic view of the projected
  // vertices (all but the last, whose row is weighted out) up to the
  // perspective of the pinhole fit.
  double worst = 0, spread = 0;
  for (int i = 0; i < 105; ++i) {
    const Eigen::Vector3f V(&m->mean_shape[3 * i]);
    const Eigen::Vector3f s = result[0] * (R * V) + Eigen::Vector3f(result[10], result[11], result[12]);
    const float xn = 2 * m->projected[2 * i] / W - 1, yn = 1 - 2 * m->projected[2 * i + 1] / H;
    worst = std::max(worst, double(std::hypot(s(0) - xn / P[0], s(1) - yn / P[1])));
    spread = std::max(spread, double(std::hypot(xn / P[0], yn / P[1])));
  }
  EXPECT_LT(worst, 0.1 * spread);
  float* vertices = nullptr;
  int count = 0;
  ASSERT_EQ(pose_model_get_vertices(m.get(), &vertices, &count), 0);
  EXPECT_NEAR(vertices[3 * 46], points[2 * 46], 0.05 * W);
  pose_model_free_vertices(vertices);
}

// The rotation in a result, its rows scaled to unit length.
Eigen::Matrix3f UnitRotation(const float result[13]) {
  Eigen::Matrix3f R = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(result + 1);
  return R.rowwise().normalized();
}

float AngleBetween(const Eigen::Matrix3f& a, const Eigen::Matrix3f& b) {
  return Eigen::AngleAxisf(Eigen::Matrix3f(a.transpose() * b)).angle();
}

TEST(PoseModelFit, PerspectiveLaterFrameIsSmoothedTowardThePreviousOne) {
  const ModelPtr m = Create(ModelRecord(120, 2));
  const float P[4] = {2.4f, 1.35f, -1.002f, -0.2f}, W = 720, H = 1280;
  const Eigen::Quaternionf a(Eigen::AngleAxisf(0.25f, Eigen::Vector3f(0.3f, 1, 0.1f).normalized()));
  const Eigen::Quaternionf b(Eigen::AngleAxisf(-0.3f, Eigen::Vector3f(1, 0.2f, 0.8f).normalized()));
  const float first[7] = {a.w(), a.x(), a.y(), a.z(), 0.5f, -0.4f, -14.5f};
  const float second[7] = {b.w(), b.x(), b.y(), b.z(), -0.8f, 0.6f, -11.0f};
  const std::vector<float> p1 = PerspectiveLandmarks(*m, first, P, W, H);
  const std::vector<float> p2 = PerspectiveLandmarks(*m, second, P, W, H);
  float fresh[13], r1[13], r2[13];
  ASSERT_EQ(pose_model_set_camera(m.get(), false, P, W, H), 0);
  ASSERT_EQ(pose_model_fit(m.get(), p2.data(), 106, fresh), 0);
  ASSERT_EQ(pose_model_set_camera(m.get(), false, P, W, H), 0);
  ASSERT_EQ(pose_model_fit(m.get(), p1.data(), 106, r1), 0);
  const float* q = m->pose_perspective;
  const float prev = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  ASSERT_EQ(pose_model_fit(m.get(), p2.data(), 106, r2), 0);
  // The previous pose pulls the rotation back toward it.
  EXPECT_LT(AngleBetween(UnitRotation(r2), UnitRotation(r1)),
            AngleBetween(UnitRotation(fresh), UnitRotation(r1)) - 0.05f);
  // The pose is rescaled to h = (prev + n) / 2, n its own squared norm: the
  // result's rotation carries h / n and its translation is divided by h.
  const float after = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const float c = Eigen::Vector3f(r2[1], r2[2], r2[3]).norm();
  const float h = after / c, n = h / c;
  EXPECT_GT(std::fabs(c - 1.0f), 0.01f);  // the frames' scales differ
  EXPECT_NEAR(h, (prev + n) / 2, 1e-4f * h);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r2[10 + k], q[4 + k] / h, 1e-4f) << k;
}

TEST(PoseModelFit, OrthographicFitOfAnOffCentreHeadAcrossFrames) {
  // The last vertex, whose row the affine fit weights out, sits near the
  // camera, far off any affine view of the others.
  std::string record = ModelRecord(106, 1);
  const float near_camera[3] = {1.0f, -1.0f, -5.0f};
  std::memcpy(&record[8 + 12 * 105], near_camera, 12);
  const ModelPtr m = Create(record);
  const float W = 720, H = 1280, P[4] = {0.25f, 1.0f / 7.0f, 0.1f, -0.2f};
  ASSERT_EQ(pose_model_set_camera(m.get(), true, P, W, H), 0);
  const Eigen::Quaternionf a(Eigen::AngleAxisf(0.2f, Eigen::Vector3f(1, 0.4f, 0).normalized()));
  const Eigen::Quaternionf b(Eigen::AngleAxisf(0.3f, Eigen::Vector3f(0.2f, 1, 0.5f).normalized()));
  const float first[7] = {a.w(), a.x(), a.y(), a.z(), 0.9f, -0.7f, 6.5f};
  const float second[7] = {b.w(), b.x(), b.y(), b.z(), 0.5f, -0.3f, 6.0f};
  const std::vector<float> p1 = PinholeLandmarks(*m, first), p2 = PinholeLandmarks(*m, second);
  float r1[13], r2[13], fresh[13];
  ASSERT_EQ(pose_model_fit(m.get(), p1.data(), 106, r1), 0);
  EXPECT_GT(UnitRotation(r1).determinant(), 0.99f);  // a rotation, not a reflection
  // The pinhole fit's projections land on the landmarks; the vertices, seen
  // through the affine camera, near them, at the depth the result gives.
  float* vertices = nullptr;
  int count = 0;
  ASSERT_EQ(pose_model_get_vertices(m.get(), &vertices, &count), 0);
  const Eigen::Matrix3f R = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(r1 + 1);
  for (int i = 0; i < 105; ++i) {
    EXPECT_NEAR(m->projected[2 * i], p1[2 * i], 0.01f) << i;
    EXPECT_NEAR(m->projected[2 * i + 1], p1[2 * i + 1], 0.01f) << i;
    EXPECT_LT(std::hypot(vertices[3 * i] - p1[2 * i], vertices[3 * i + 1] - p1[2 * i + 1]), 40.0f)
        << i;
    const Eigen::Vector3f s = r1[0] * (R * Eigen::Vector3f(&m->mean_shape[3 * i]));
    EXPECT_NEAR(vertices[3 * i + 2], s(2) + r1[12], 1e-5f) << i;
  }
  pose_model_free_vertices(vertices);
  // The next frame is pulled toward this one's pose.
  ASSERT_EQ(pose_model_fit(m.get(), p2.data(), 106, r2), 0);
  ASSERT_EQ(pose_model_set_camera(m.get(), true, P, W, H), 0);
  ASSERT_EQ(pose_model_fit(m.get(), p2.data(), 106, fresh), 0);
  EXPECT_LT(AngleBetween(UnitRotation(r2), UnitRotation(r1)),
            AngleBetween(UnitRotation(fresh), UnitRotation(r1)) - 0.05f);
}

// The fit after a frame is started from that frame's pose and held towards
// it: points that jump far away must not give a pose that fits nothing.
// Each fit either is refused or lands the model's landmarks near the points.
TEST(PoseModelFit, OrthographicFitAfterAJumpFitsThePointsOrIsRefused) {
  const ModelPtr m = Create(ModelRecord(106, 1));
  const float W = 320, H = 240, P[4] = {0.25f, 1.0f / 3.0f, 0.0f, 0.0f};
  const Eigen::Quaternionf a(Eigen::AngleAxisf(0.2f, Eigen::Vector3f(1, 0.4f, 0).normalized()));
  const float pose[7] = {a.w(), a.x(), a.y(), a.z(), 0.2f, -0.1f, 6.0f};
  ASSERT_EQ(pose_model_set_camera(m.get(), true, P, W, H), 0);
  const std::vector<float> sound = PinholeLandmarks(*m, pose);
  for (const float jump : {2000.0f, 5000.0f, -3000.0f}) {
    SCOPED_TRACE(jump);
    ASSERT_EQ(pose_model_set_camera(m.get(), true, P, W, H), 0);
    float result[13];
    ASSERT_EQ(pose_model_fit(m.get(), sound.data(), 106, result), 0);
    std::vector<float> jumped = sound;
    for (size_t i = 0; i < jumped.size(); i += 2) jumped[i] += jump;
    if (pose_model_fit(m.get(), jumped.data(), 106, result) != 0) continue;
    double cx = 0, cy = 0, miss = 0, spread = 0;
    for (int i = 0; i < 105; ++i) cx += jumped[2 * i] / 105, cy += jumped[2 * i + 1] / 105;
    for (int i = 0; i < 105; ++i) {
      miss += std::hypot(m->projected[2 * i] - jumped[2 * i], m->projected[2 * i + 1] - jumped[2 * i + 1]);
      spread += std::hypot(jumped[2 * i] - cx, jumped[2 * i + 1] - cy);
    }
    EXPECT_LT(miss, 0.5 * spread);
  }
}

// The perspective fit after a frame is held towards that frame's pose in
// the same way: points thrown far away, or all at 1e30, are refused or
// fitted, never given a pose whose view of the model misses them (nor one
// that is not a number).
TEST(PoseModelFit, PerspectiveFitAfterAJumpFitsThePointsOrIsRefused) {
  const ModelPtr m = Create(ModelRecord(106, 1));
  const float P[4] = {2.4f, 1.35f, -1.002f, -0.2f}, W = 720, H = 1280;
  const Eigen::Quaternionf a(Eigen::AngleAxisf(0.2f, Eigen::Vector3f(1, 0.4f, 0).normalized()));
  const float pose[7] = {a.w(), a.x(), a.y(), a.z(), 0.3f, -0.2f, -14.5f};
  const std::vector<float> sound = PerspectiveLandmarks(*m, pose, P, W, H);
  struct Case {
    const char* what;
    float jump;  // added to every x; 0: every point at 1e30
  };
  const Case cases[] = {{"2000 to the right", 2000.0f}, {"5000 to the right", 5000.0f},
                        {"3000 to the left", -3000.0f}, {"every point at 1e30", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(pose_model_set_camera(m.get(), false, P, W, H), 0);
    float result[13];
    ASSERT_EQ(pose_model_fit(m.get(), sound.data(), 106, result), 0);
    std::vector<float> jumped = sound;
    for (size_t i = 0; i < jumped.size(); i += 2) {
      jumped[i] = c.jump != 0.0f ? jumped[i] + c.jump : 1e30f;
      if (c.jump == 0.0f) jumped[i + 1] = 1e30f;
    }
    if (pose_model_fit(m.get(), jumped.data(), 106, result) != 0) continue;
    // The model seen through the fitted pose and the camera, in pixels.
    const Eigen::Matrix<float, 3, 3, Eigen::RowMajor> R(result + 1);
    const Eigen::Vector3f t(result + 10);
    double cx = 0, cy = 0, miss = 0, spread = 0;
    for (int i = 0; i < 106; ++i) cx += jumped[2 * i] / 106.0, cy += jumped[2 * i + 1] / 106.0;
    for (int i = 0; i < 106; ++i) {
      const Eigen::Vector3f X = R * Eigen::Vector3f(&m->mean_shape[3 * i]) + t;
      const double u = W / 2 * (1 - P[0] * X.x() / X.z()), v = H / 2 * (1 + P[1] * X.y() / X.z());
      miss += std::hypot(u - jumped[2 * i], v - jumped[2 * i + 1]);
      spread += std::hypot(jumped[2 * i] - cx, jumped[2 * i + 1] - cy);
    }
    EXPECT_TRUE(std::isfinite(miss) && miss < 0.5 * spread) << "misses by " << miss << " of " << spread;
  }
}

TEST(PoseModelFit, RefusesWhatItCannotFit) {
  const ModelPtr m = Create(ModelRecord(110, 1));
  std::vector<float> points(2 * 111, 100.0f);
  for (size_t i = 0; i < points.size(); ++i) points[i] += float(i % 17) * 13.0f;
  float result[13] = {42}, *vertices = nullptr;
  int count = 0;
  EXPECT_EQ(pose_model_fit(m.get(), points.data(), 106, result), -1);  // no camera yet
  EXPECT_EQ(pose_model_get_vertices(m.get(), &vertices, &count), -1);  // no fit yet
  const float ortho[4] = {0.25f, 0.125f, 0, 0}, flat[4] = {0.0f, 0.125f, 0, 0};
  ASSERT_EQ(pose_model_set_camera(m.get(), true, ortho, 720, 1280), 0);
  std::vector<float> nan_points = points;
  nan_points[2 * 40 + 1] = std::nanf("");
  const struct {
    const char* name;
    const float* points;
    int count;
    float* result;
  } cases[] = {{"a point that is not finite", nan_points.data(), 106, result},
               {"83 points", points.data(), 83, result},
               {"more points than vertices", points.data(), 111, result},
               {"null points", nullptr, 106, result},
               {"null result", points.data(), 106, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(pose_model_fit(m.get(), c.points, c.count, c.result), -1) << c.name;
  EXPECT_EQ(pose_model_fit(nullptr, points.data(), 106, result), -1);
  ASSERT_EQ(pose_model_set_camera(m.get(), true, flat, 720, 1280), 0);
  EXPECT_EQ(pose_model_fit(m.get(), points.data(), 106, result), -1);
  ASSERT_EQ(pose_model_set_camera(m.get(), false, ortho, 0, 1280), 0);
  EXPECT_EQ(pose_model_fit(m.get(), points.data(), 106, result), -1);
  EXPECT_EQ(result[0], 42.0f);

  // A model whose vertices all coincide has no spread to normalise.
  std::string same = ModelRecord(106, 0);
  const float one[3] = {0.5f, 0.25f, 1.0f};  // sums of copies stay exact
  std::memcpy(&same[8], one, 12);
  for (int i = 1; i < 106; ++i) std::memcpy(&same[8 + 12 * i], &same[8], 12);
  const ModelPtr flatModel = Create(same);
  ASSERT_EQ(pose_model_set_camera(flatModel.get(), true, ortho, 720, 1280), 0);
  testing::internal::CaptureStdout();
  const int flatFit = pose_model_fit(flatModel.get(), points.data(), 106, result);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(flatFit, -1);

  // Fits with changing point counts size their buffers to each count.
  ASSERT_EQ(pose_model_set_camera(m.get(), true, ortho, 720, 1280), 0);
  for (int n : {106, 90, 110}) {
    pose_model_fit(m.get(), points.data(), n, result);
    EXPECT_EQ(m->projected.size(), size_t(2 * n));
  }
}

TEST(ScopedTiming, PrintsAndSleepsOutTheFrame) {
  const struct {
    float elapsed, rate;
    int32_t sleep;
  } cases[] = {{20.5f, 30.0f, 12}, {40.0f, 30.0f, 0}, {32.9f, 30.0f, 0}, {5.0f, 0.0f, 0},
               {5.0f, -30.0f, 0},  {5.0f, NAN, 0},    {NAN, 30.0f, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(FrameSleepMilliseconds(c.elapsed, c.rate), c.sleep) << c.elapsed << " " << c.rate;
  testing::internal::CaptureStdout();
  {
    ScopedTimerPtr timer = MakeScopedTimer("block");
    FrameRateLimiterPtr limiter = MakeFrameRateLimiter("frame", -1.0f);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("frame use ", 0), 0u) << out;
  EXPECT_NE(out.find(" ms\nblock use "), std::string::npos) << out;
}

}  // namespace
