// The 3D micro-reshape module over the real face-mesh model: an ASCII FBX
// whose face sub-mesh lies on default-mesh vertices, loaded on both paths,
// fitted to a tracked mesh of known transform each frame, with the draw
// arrays, key points and render request checked against a double
// transcription; the model shared with a load in progress.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <future>
#include <thread>

#include "../human_action/log_capture.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_module.h"
#include "effect3d_test_kit.h"
#include "micro_plastic_test_kit.h"

namespace micro_update_test {

using namespace dovoradad::ar::effect;
using e3d_test::HasLine;

using micro_test::kDocument;
using micro_test::kFaceVertices;

// FBX z of blend shape "up" on every face vertex, and the model-to-image
// scale: both follow the default mesh's size (set up once).
float gLift = 0.01f;
double gScale = 300.0;
Eigen::Vector3d gCentre = Eigen::Vector3d::Zero();
constexpr int kW = 96;
constexpr int kH = 128;
constexpr float kDepth = 2.5f;

// Model to image: the default mesh scaled into the frame with a turn about
// z, its centre at the frame's.
Eigen::Matrix4d ModelToImage() {
  const double a = 0.2;
  Eigen::Matrix3d r;
  r << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.topLeftCorner<3, 3>() = gScale * r;
  m.col(3).head<3>() = Eigen::Vector3d(kW / 2.0, kH / 2.0, 10) - gScale * r * gCentre;
  return m;
}

void FitToFrame(const std::vector<float>& defaults) {
  Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e30), hi = -lo;
  for (size_t v = 0; v * 3 < defaults.size(); ++v) {
    const Eigen::Vector3d p(defaults[3 * v], defaults[3 * v + 1], defaults[3 * v + 2]);
    lo = lo.cwiseMin(p);
    hi = hi.cwiseMax(p);
  }
  const double extent = std::max((hi - lo).maxCoeff(), 1e-6);
  gCentre = (lo + hi) / 2;
  gScale = 0.8 * kW / extent;
  gLift = static_cast<float>(0.02 * extent);
}

// A tracked face whose dense mesh is the default mesh seen through
// ModelToImage, with A its inverse.
struct TrackedFace {
  TrackedFace(const std::vector<float>& defaults, const std::array<int32_t, 3>& key) {
    const Eigen::Matrix4d m = ModelToImage();
    const Eigen::Matrix4d a = m.inverse();
    for (size_t v = 0; v * 3 < defaults.size(); ++v) {
      const Eigen::Vector4d q =
          m * Eigen::Vector4d(defaults[3 * v], defaults[3 * v + 1], defaults[3 * v + 2], 1);
      points.push_back(
          {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z())});
    }
    mesh.p_vertices = points.data();
    mesh.vertex_count = static_cast<int>(points.size());
    mesh.inverse_scale = kDepth;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) mesh.reference_matrix[r * 4 + c] = static_cast<float>(a(r, c));
    for (auto& p : face.face106.points_array) p = {-1000.0f, -1000.0f};
    // Key point 0 at the centroid of the triangle `key`, 5 on its first
    // corner.
    const gx_point3f_t &ka = points[key[0]], &kb = points[key[1]], &kc = points[key[2]];
    face.face106.points_array[0] = {(ka.x + kb.x + kc.x) / 3, (ka.y + kb.y + kc.y) / 3};
    face.face106.points_array[5] = {ka.x, ka.y};
    face.face106.ID = 7;
    face.p_face_mesh = &mesh;
    detection.p_face = &face;
    detection.face_count = 1;
  }
  std::vector<gx_point3f_t> points;
  du_zadero_face_mesh_t mesh{};
  du_zadero_face_t face{};
  du_zadero_human_action_t detection{};
};

// Three of the first 64 default vertices spanning a wide triangle in x, y.
std::array<int32_t, 3> WidestTriangle(const std::vector<float>& v) {
  auto twiceArea = [&](int a, int b, int c) {
    return std::fabs((v[3 * b] - v[3 * a]) * (v[3 * c + 1] - v[3 * a + 1]) -
                     (v[3 * c] - v[3 * a]) * (v[3 * b + 1] - v[3 * a + 1]));
  };
  int far = 1;
  for (int b = 1; b < 64; ++b)
    if (std::hypot(v[3 * b] - v[0], v[3 * b + 1] - v[1]) >
        std::hypot(v[3 * far] - v[0], v[3 * far + 1] - v[1]))
      far = b;
  int third = 1;
  for (int c = 1; c < 64; ++c)
    if (twiceArea(0, far, c) > twiceArea(0, far, third)) third = c;
  return {0, far, third};
}

class MicroPlasticUpdate : public testing::Test {
 protected:
  void SetUp() override {
    defaults = model.defaultVertices();
    // The record is built in: without it the library cannot fit a face.
    ASSERT_GE(defaults.size(), 3u * 64) << "no default face mesh record";
    FitToFrame(defaults);
    // FBX vertex 0 is default vertex 0 by the dictionary as well as by place.
    env.Load("micro", {{"micro/face.fbx", micro_test::FaceFbx(defaults, gLift)},
                       {"micro/dic.txt", "0:0\n"}});
    // First the key points' triangle: the widest of the first vertices
    // (any mesh has collinear runs), then the FBX face's.
    keyTriangle = WidestTriangle(defaults);
    std::vector<int32_t> triangles(keyTriangle.begin(), keyTriangle.end());
    for (int t = 0; t < kFaceVertices; ++t) triangles.push_back(t);
    triangles.insert(triangles.end(), {12, 13, 14});  // a triangle off the FBX face
    ASSERT_EQ(model.setFaceMeshList(triangles.data(), static_cast<int32_t>(triangles.size() / 3)),
              0);
  }

  std::unique_ptr<GX3DMicroPlasticModule> Load(bool waitForMaterial) {
    auto module =
        std::make_unique<GX3DMicroPlasticModule>(env.zip.get(), env.manager.get(), &model);
    module->setPackageName("micro");
    module->setWaitForMaterial(waitForMaterial);
    const int r = module->parseJson(Json::parse(kDocument), "3.0");
    EXPECT_EQ(r, 0);
    module->waitForLoad();
    EXPECT_EQ(module->getStatus(), 1);
    return module;
  }

  int Update(GX3DMicroPlasticModule& module, TrackedFace& tracked, int w = kW, int h = kH) {
    GXEventList events;
    module.updateInstances(&tracked.detection);
    return module.update(1, w, h, &tracked.detection, events, 0, 40.0f);
  }

  e3d_test::Env env;
  FaceMeshModel model;
  std::vector<float> defaults;
  std::array<int32_t, 3> keyTriangle{};
};

TEST_F(MicroPlasticUpdate, FitDeformDrawAndAskForTheInstance) {
  auto module = Load(true);
  EXPECT_EQ(model.faceSubMeshIndex(), 0);
  EXPECT_EQ(module->getFbxToObjMap().size(), static_cast<size_t>(kFaceVertices));
  TrackedFace tracked(defaults, keyTriangle);

  // Every strength 0: nothing to draw, no face mesh asked for.
  EXPECT_EQ(module->detectConfig(), 0u);
  EXPECT_EQ(Update(*module, tracked), 0);
  EXPECT_TRUE(env.render.requests.empty());

  ASSERT_EQ(module->setGroupWeight(0, 0.5f), 0);
  EXPECT_EQ(module->detectConfig(), 0x0040000001000000ULL);
  float weight = 0;
  EXPECT_EQ(module->getBlendShapeWeightByName("lift", "up", &weight), 0);
  EXPECT_FLOAT_EQ(weight, 0.5f);
  ASSERT_EQ(Update(*module, tracked), 0);
  EXPECT_EQ(env.render.targetsOf(module->getModuleId()), (std::set<int32_t>{7}));

  // Draw positions in default-mesh order: the FBX face vertices lifted by
  // half the shape (FBX z is default y), every other vertex at A p.
  const std::vector<float>& draw = module->drawPositions();
  const std::vector<float>& uv = module->drawTexcoords();
  ASSERT_EQ(draw.size(), tracked.points.size() * 3);
  ASSERT_EQ(uv.size(), tracked.points.size() * 2);
  const Eigen::Matrix4d a = ModelToImage().inverse();
  for (size_t j = 0; j < tracked.points.size(); ++j) {
    const gx_point3f_t& p = tracked.points[j];
    const Eigen::Vector4d q = a * Eigen::Vector4d(p.x, p.y, p.z, 1);
    Eigen::Vector3d expected = q.head<3>() / q.w();
    if (j < static_cast<size_t>(kFaceVertices)) expected.y() += 0.5 * gLift;
    for (int i = 0; i < 3; ++i)
      ASSERT_NEAR(draw[3 * j + i], expected[i], 2e-5 * (1 + std::fabs(expected[i]))) << j;
    ASSERT_FLOAT_EQ(uv[2 * j], p.x / kW);
    ASSERT_FLOAT_EQ(uv[2 * j + 1], p.y / kH);
  }
  // The inverse matrix brings a fitted, undeformed point back to its pixel.
  const float* inv = module->inverseMatrix();
  const float* d = &draw[3 * 20];
  const float x = inv[0] * d[0] + inv[4] * d[1] + inv[8] * d[2] + inv[12];
  const float y = inv[1] * d[0] + inv[5] * d[1] + inv[9] * d[2] + inv[13];
  EXPECT_NEAR(kW / 2.0f * (1 - x), tracked.points[20].x, 1e-3);
  EXPECT_NEAR(kH / 2.0f * (1 - y), tracked.points[20].y, 1e-3);

  // Key points: the centroid and the corner of the first triangle; the rest
  // lie in none.
  const auto& keys = module->keypointMap();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.at(0).triangle, 0);
  EXPECT_NEAR(keys.at(0).wa, 1 / 3.0, 1e-4);
  EXPECT_NEAR(keys.at(0).wb, 1 / 3.0, 1e-4);
  EXPECT_NEAR(keys.at(5).wa, 1.0, 1e-5);

  // Weights persist into the model through the frame's re-application.
  EXPECT_EQ(model.getBlendShapeWeight(0, 0, &weight), 0);
  EXPECT_FLOAT_EQ(weight, 0.5f);
}

// The last of the 106 points and the extra points after them are located as
// the first ones are: extra point k is key point 106 + k.
TEST_F(MicroPlasticUpdate, LastAndExtraKeyPointsAreLocated) {
  auto module = Load(true);
  ASSERT_EQ(module->setGroupWeight(0, 0.5f), 0);
  TrackedFace tracked(defaults, keyTriangle);
  const gx_point3f_t &a = tracked.points[size_t(keyTriangle[0])], &b = tracked.points[size_t(keyTriangle[1])],
                     &c = tracked.points[size_t(keyTriangle[2])];
  tracked.face.face106.points_array[0] = {-1000.0f, -1000.0f};
  tracked.face.face106.points_array[5] = {-1000.0f, -1000.0f};
  tracked.face.face106.points_array[105] = {a.x, a.y};
  std::vector<gx_pointf_t> extra{{-1000.0f, -1000.0f}, {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}};
  tracked.face.p_extra_face_points = extra.data();
  tracked.face.extra_face_points_count = int(extra.size());
  ASSERT_EQ(Update(*module, tracked), 0);
  const auto& keys = module->keypointMap();
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(keys.count(105), 1u);
  EXPECT_EQ(keys.at(105).triangle, 0);
  EXPECT_NEAR(keys.at(105).wa, 1.0, 1e-5);
  ASSERT_EQ(keys.count(107), 1u);
  EXPECT_NEAR(keys.at(107).wb, 1 / 3.0, 1e-4);
}

TEST_F(MicroPlasticUpdate, UnusableFramesRequestNoInstance) {
  auto module = Load(false);
  ASSERT_EQ(module->setGroupWeight(0, 1.0f), 0);
  struct Case {
    const char* name;
    int w, h;
    float depth;
    bool badList, emptyList, noPoints;
    int result;
    const char* log;
  } cases[] = {
      {"depth scale 0", kW, kH, 0.0f, false, false, false, -4, "update render mesh failed -4."},
      {"frame width 0", 0, kH, kDepth, false, false, false, -4, "update render mesh failed -4."},
      {"mesh of no points", kW, kH, kDepth, false, false, true, -4, "update render mesh failed -4."},
      {"triangle past the mesh", kW, kH, kDepth, true, false, false, -4,
       "prepare keypoint recalc failed: -4."},
      {"no triangle list", kW, kH, kDepth, false, true, false, -42,
       "needs call du_zadero_effect_set_face_mesh_list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackedFace tracked(defaults, keyTriangle);
    tracked.mesh.inverse_scale = c.depth;
    if (c.noPoints) tracked.mesh.vertex_count = 0;
    const int32_t past[] = {0, 1, tracked.mesh.vertex_count};
    if (c.badList) model.setFaceMeshList(past, 1);
    if (c.emptyList) model.setFaceMeshList(past, 0);
    dztest::LogCapture log(3);
    EXPECT_EQ(Update(*module, tracked, c.w, c.h), c.result);
    EXPECT_TRUE(HasLine(log.Lines(), c.log));
    EXPECT_TRUE(env.render.requests.empty());
    const int32_t good[] = {0, 1, 2};
    model.setFaceMeshList(good, 1);
  }
  // No face mesh in the detection: no state, -4; no face at all: 0.
  TrackedFace bare(defaults, keyTriangle);
  bare.face.p_face_mesh = nullptr;
  dztest::LogCapture log(3);
  EXPECT_EQ(module->updateInstances(&bare.detection), -4);
  EXPECT_TRUE(HasLine(log.Lines(), "face detect result has no face mesh."));
  bare.detection.face_count = 0;
  EXPECT_EQ(module->updateInstances(&bare.detection), 0);
}

TEST_F(MicroPlasticUpdate, InstanceStateFollowsTheFirstFace) {
  auto module = Load(true);
  TrackedFace tracked(defaults, keyTriangle);
  ASSERT_EQ(module->updateInstances(&tracked.detection), 0);
  ASSERT_EQ(module->getInstanceStates().size(), 1u);
  EXPECT_EQ(module->getInstanceStates()[0].targetId, 7);
  EXPECT_EQ(module->getInstanceStates()[0].state, GX_STATE_PLAYING);
  ASSERT_NE(module->findInstanceState(7), nullptr);
  EXPECT_TRUE(module->findInstanceState(7)->isVisible());
  tracked.face.face106.ID = 9;
  ASSERT_EQ(module->updateInstances(&tracked.detection), 0);
  ASSERT_EQ(module->getInstanceStates().size(), 1u);
  EXPECT_EQ(module->getInstanceStates()[0].targetId, 9);
  GXEventList events;
  dztest::LogCapture log(3);
  EXPECT_EQ(module->setInstanceState(GX_STATE_INVISIBLE, nullptr, events, 7), -4);
  EXPECT_TRUE(HasLine(log.Lines(), "no 3d micro plastic instance with id: 7"));
}

TEST_F(MicroPlasticUpdate, ALoadHoldingTheSharedModelSkipsTheFrame) {
  auto module = Load(true);
  TrackedFace tracked(defaults, keyTriangle);
  // The other module's load holds the model on its loader thread.
  std::promise<void> held, done;
  std::thread load([&] {
    std::lock_guard<std::mutex> lock(model.modelMutex());
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_EQ(module->setGroupWeight(0, 0.8f), 0);
  EXPECT_EQ(Update(*module, tracked), 0);
  EXPECT_TRUE(env.render.requests.empty());
  float weight = 0;
  EXPECT_EQ(module->getBlendShapeWeight(0, 0, &weight), -4);
  done.set_value();
  load.join();
  EXPECT_EQ(model.getBlendShapeWeight(0, 0, &weight), 0);
  EXPECT_FLOAT_EQ(weight, 0.0f);  // not told while the load ran
  EXPECT_EQ(Update(*module, tracked), 0);
  EXPECT_EQ(env.render.requests.size(), 1u);
  EXPECT_EQ(model.getBlendShapeWeight(0, 0, &weight), 0);
  EXPECT_FLOAT_EQ(weight, 0.8f);
}

// A second module loads another FBX into the shared model: the first one's
// next frame pairs vertices through the model's new dictionaries, not its
// own stale ones.
TEST_F(MicroPlasticUpdate, AnotherModulesLoadReplacesTheDictionaries) {
  auto first = Load(true);
  env.Load("other", {{"other/face.fbx", micro_test::FaceFbx(defaults, gLift, 20)},
                     {"other/dic.txt", "0:20\n"}});
  auto second = std::make_unique<GX3DMicroPlasticModule>(env.zip.get(), env.manager.get(), &model);
  second->setPackageName("other");
  second->setWaitForMaterial(true);
  ASSERT_EQ(second->parseJson(Json::parse(kDocument), "3.0"), 0);
  ASSERT_EQ(second->getStatus(), 1);
  ASSERT_EQ(model.fbxToObjDictionary().at(0), 20);
  EXPECT_EQ(first->getFbxToObjMap().at(0), 0);
  ASSERT_EQ(first->setGroupWeight(0, 0.5f), 0);
  TrackedFace tracked(defaults, keyTriangle);
  EXPECT_EQ(Update(*first, tracked), 0);
  EXPECT_EQ(first->getFbxToObjMap(), second->getFbxToObjMap());
  EXPECT_EQ(first->getObjToFbxMap(), second->getObjToFbxMap());
  EXPECT_EQ(first->getObjToFbxMap().at(20), std::vector<int32_t>{0});
  EXPECT_TRUE(first->getObjToFbxMap().at(0).empty());
}

// The loader thread against GL-thread weight changes and frames (run once
// under ThreadSanitizer).
TEST_F(MicroPlasticUpdate, LoaderAndGLThreadShareTheModule) {
  auto module = std::make_unique<GX3DMicroPlasticModule>(env.zip.get(), env.manager.get(), &model);
  module->setPackageName("micro");
  TrackedFace tracked(defaults, keyTriangle);
  ASSERT_EQ(module->parseJson(Json::parse(kDocument), "3.0"), 0);
  int frames = 0;
  int loadedFrames = 0;
  while (loadedFrames < 3) {
    if (module->getStatus() != 0) ++loadedFrames;
    module->setGroupWeight(0, 0.25f + 0.01f * static_cast<float>(frames % 10));
    module->detectConfig();
    const int r = Update(*module, tracked);
    EXPECT_EQ(r, 0);
    ++frames;
    std::this_thread::yield();
  }
  EXPECT_EQ(module->getStatus(), 1);
  EXPECT_FALSE(env.render.requests.empty());
}

}  // namespace micro_update_test
