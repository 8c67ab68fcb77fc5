// The face-mesh model's GPU pass on a 5 x 5 grid face over a 64 x 64 frame:
// model space is image space (A = identity, depth scale 1), so the bake at
// zero weights must give the frame back, and a shape that moves the middle
// vertex must carry a marked block of texels to where the CPU puts it. The
// key points and mesh points follow.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "effect/module/inside_base_module.h"
#include "effect/render/render_manager.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_instance.h"
#include "face_mesh_test_kit.h"
#include "gl_test_fixture.h"
#include "log_capture.h"

namespace dovoradad {
namespace ar {
namespace effect {
namespace {

using Access = FaceMeshModelTestAccess;

constexpr int kSize = 64;
constexpr int kGrid = 5;
constexpr int kMiddle = 12;                 // grid vertex (2, 2) at pixel (32, 32)
constexpr float kShift[2] = {6.0f, 4.0f};   // the shape's move of the middle vertex
const uint8_t kMark[4] = {255, 0, 255, 255};

float GridCoord(int i) { return 8.0f + 12.0f * static_cast<float>(i); }

// The module's side as the render instance reads it.
class FakeMicroModule : public GXInsideBaseModule, public GXMicroPlasticFrameSource {
 public:
  FakeMicroModule() : GXInsideBaseModule(nullptr, nullptr) {}
  int moduleType() override { return 22; }
  FaceMeshModel* faceMeshModel() const override { return model; }
  const std::vector<float>& drawPositions() const override { return positions; }
  const std::vector<float>& drawTexcoords() const override { return texcoords; }
  const float* inverseMatrix() const override { return inverse; }
  const std::map<int32_t, GXKeypointTriangle>& keypointMap() const override { return keypoints; }

  FaceMeshModel* model = nullptr;
  std::vector<float> positions, texcoords;
  // Model (= image) space to the bake's clip space: R x S with S = diag(1/W, 1/H, 1, 1).
  float inverse[16] = {-2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0,
                       0, 0, -1, 0, 1, 1, 0, 1};
  std::map<int32_t, GXKeypointTriangle> keypoints;
};

class FaceMeshRender : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // The tracked grid, its triangles and the face sub-mesh with one shape.
    FaceSubMesh face;
    face.name = "face";
    for (int r = 0; r < kGrid; ++r)
      for (int c = 0; c < kGrid; ++c) tracked_.insert(tracked_.end(), {GridCoord(c), GridCoord(r), 0.0f});
    for (int r = 0; r + 1 < kGrid; ++r)
      for (int c = 0; c + 1 < kGrid; ++c) {
        const int a = kGrid * r + c;
        triangles_.insert(triangles_.end(), {a, a + 1, a + kGrid + 1, a, a + kGrid + 1, a + kGrid});
      }
    const int V = kGrid * kGrid;
    face.positions = tracked_;
    face.texcoords.assign(size_t(2 * V), 0.0f);
    for (int t : triangles_) face.indices.push_back(uint32_t(t));
    face.positionMatrix = Eigen::MatrixXf::Zero(3 * V, 2);
    face.positionMatrix.col(0) = Eigen::Map<Eigen::VectorXf>(tracked_.data(), 3 * V);
    face.positionMatrix(3 * kMiddle, 1) = kShift[0];
    face.positionMatrix(3 * kMiddle + 1, 1) = kShift[1];
    face.normalMatrix = Eigen::MatrixXf::Zero(3 * V, 2);
    face.columnCount = 2;
    face.weights = Eigen::VectorXf::Zero(1);
    Access::subMeshes(model_).push_back(face);
    ASSERT_EQ(model_.setFaceSubMeshIndex(0), 0);
    for (int j = 0; j < V; ++j) Access::objToFbx(model_)[j] = {j};
    ASSERT_EQ(model_.setFaceMeshList(triangles_.data(), int32_t(triangles_.size() / 3)), 0);
    module_.model = &model_;

    // The frame: a pattern with a 4 x 4 mark round the middle vertex.
    frame_ = dz_test::Pattern(kSize, kSize, 3);
    for (int y = 30; y < 34; ++y)
      for (int x = 30; x < 34; ++x) std::copy(kMark, kMark + 4, &frame_[size_t(4 * (y * kSize + x))]);
    source_ = dz_test::RawTexture(kSize, kSize, frame_.data());
    destination_ = dz_test::RawTexture(kSize, kSize, nullptr);

    // The detection: one face, its mesh record (B = identity: model = image).
    meshPoints_.resize(size_t(V));
    for (int j = 0; j < V; ++j) meshPoints_[size_t(j)] = {tracked_[size_t(3 * j)], tracked_[size_t(3 * j + 1)], 0.0f};
    record_.p_vertices = meshPoints_.data();
    record_.vertex_count = V;
    for (int k = 0; k < 4; ++k) record_.inverse_reference_matrix[5 * k] = 1.0f;
    extra_.assign(10, gx_pointf_t{1.0f, 2.0f});
    face_.p_face_mesh = &record_;
    face_.p_extra_face_points = extra_.data();
    face_.extra_face_points_count = int(extra_.size());
    for (int i = 0; i < 106; ++i) face_.face106.points_array[i] = {float(i), float(i)};
    detection_.p_face = &face_;
    detection_.face_count = 1;
  }
  void TearDown() override {
    glDeleteTextures(1, &source_);
    glDeleteTextures(1, &destination_);
    GLTest::TearDown();
  }

  // The module's per-frame step: fitted positions through the shapes, laid
  // out in default order, texcoords at the tracked points.
  void fitFrame(float weight) {
    ASSERT_EQ(model_.setBlendShapeWeight(0, 0, weight), 0);
    std::vector<float> positions = tracked_;
    std::vector<float> uv;
    for (size_t j = 0; j < tracked_.size() / 3; ++j)
      uv.insert(uv.end(), {tracked_[3 * j] / kSize, tracked_[3 * j + 1] / kSize});
    ASSERT_EQ(model_.updateFaceSubMesh(positions, uv), 0);
    module_.positions = positions;
    module_.texcoords = uv;
  }

  int render(GX3DMicroPlasticInstance& instance) {
    GXRenderFrameContext context;
    context.width = context.height = kSize;
    context.inputTexture = source_;
    context.outputTexture = destination_;
    context.detection = &detection_;
    instance.update(context);
    return instance.render(context);
  }

  static const uint8_t* Pixel(const std::vector<uint8_t>& image, int x, int y) {
    return &image[size_t(4 * (y * kSize + x))];
  }
  static bool IsMark(const uint8_t* p) { return std::equal(kMark, kMark + 4, p); }

  FaceMeshModel model_;
  FakeMicroModule module_;
  std::vector<float> tracked_;
  std::vector<int> triangles_;
  std::vector<uint8_t> frame_;
  GLuint source_ = 0, destination_ = 0;
  std::vector<gx_point3f_t> meshPoints_;
  std::vector<gx_pointf_t> extra_;
  du_zadero_face_mesh_t record_{};
  du_zadero_face_t face_{};
  du_zadero_human_action_t detection_{};
};

TEST_F(FaceMeshRender, BakeAtZeroWeightsGivesTheFrameBack) {
  fitFrame(0.0f);
  GX3DMicroPlasticInstance instance(&module_, &model_);
  ASSERT_EQ(render(instance), 0);
  EXPECT_EQ(instance.subMeshes(), std::vector<int>{0});
  const std::vector<uint8_t> out = dz_test::ReadTexture(destination_, kSize, kSize);
  int worst = 0;
  for (size_t k = 0; k < out.size(); ++k) worst = std::max(worst, std::abs(int(out[k]) - int(frame_[k])));
  EXPECT_LE(worst, 1);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE) << "later passes draw without depth";
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(dz_test::GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0) << "later draws index from memory";
}

TEST_F(FaceMeshRender, ShapeCarriesTheMarkWhereTheCpuPutsTheVertex) {
  fitFrame(1.0f);
  const float* moved = &model_.subMesh(0)->positions[3 * kMiddle];
  // The CPU's image position of the moved vertex: W/2 - W/2 X for X of invMatrix x p.
  const float X = module_.inverse[0] * moved[0] + module_.inverse[12];
  const float Y = module_.inverse[5] * moved[1] + module_.inverse[13];
  const float ix = kSize / 2.0f - kSize / 2.0f * X, iy = kSize / 2.0f - kSize / 2.0f * Y;
  ASSERT_NEAR(ix, 32.0f + kShift[0], 1e-4);
  ASSERT_NEAR(iy, 32.0f + kShift[1], 1e-4);
  GX3DMicroPlasticInstance instance(&module_, &model_);
  ASSERT_EQ(render(instance), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(destination_, kSize, kSize);
  EXPECT_TRUE(IsMark(Pixel(out, int(ix), int(iy))));
  EXPECT_TRUE(IsMark(Pixel(out, int(ix) - 1, int(iy) - 1)));
  EXPECT_FALSE(IsMark(Pixel(out, 31, 31))) << "the mark left its tracked place";
  // Outside the grid the frame is untouched.
  EXPECT_TRUE(std::equal(Pixel(out, 2, 60), Pixel(out, 2, 60) + 4, Pixel(frame_, 2, 60)));
}

TEST_F(FaceMeshRender, KeyPointsAndMeshPointsFollowTheReshape) {
  fitFrame(1.0f);
  // Triangle 20 is (12, 13, 18) of the grid; triangle 0 does not move.
  const int t = 20;
  ASSERT_EQ(triangles_[3 * t], kMiddle);
  module_.keypoints[5] = {t, 0.5f, 0.25f, 0.25f};
  module_.keypoints[110] = {0, 0.2f, 0.3f, 0.5f};  // extra point 4
  module_.keypoints[200] = {t, 1.0f, 0.0f, 0.0f};  // past the 116 points: ignored
  GX3DMicroPlasticInstance instance(&module_, &model_);
  ASSERT_EQ(render(instance), 0);

  auto image = [&](int v) {
    const float* p = &model_.subMesh(0)->positions[3 * size_t(v)];
    return std::array<double, 2>{p[0], p[1]};  // model space is image space here
  };
  const int* tri = &triangles_[3 * t];
  double ex = 0, ey = 0;
  const double w[3] = {0.5, 0.25, 0.25};
  for (int k = 0; k < 3; ++k) {
    ex += w[k] * image(tri[k])[0];
    ey += w[k] * image(tri[k])[1];
  }
  EXPECT_NEAR(face_.face106.points_array[5].x, ex, 0.05);
  EXPECT_NEAR(face_.face106.points_array[5].y, ey, 0.05);
  const double x110 = 0.2 * image(0)[0] + 0.3 * image(1)[0] + 0.5 * image(6)[0];
  EXPECT_NEAR(extra_[4].x, x110, 0.05);
  EXPECT_EQ(face_.face106.points_array[7].x, 7.0f) << "a point without a triangle stays";
  EXPECT_NEAR(meshPoints_[kMiddle].x, 32.0f + kShift[0], 0.05);
  EXPECT_NEAR(meshPoints_[kMiddle].y, 32.0f + kShift[1], 0.05);
  EXPECT_NEAR(meshPoints_[0].x, 8.0f, 0.05);
}

// The first and last of the 106 points follow like any other, on the last
// triangle too; a triangle corner without a face vertex is its tracked mesh
// point, vertex 0 included; mesh points go back to the image through the
// whole affine record.
TEST_F(FaceMeshRender, EdgeKeyPointsUntrackedCornersAndAGeneralRecord) {
  fitFrame(1.0f);
  const float B[12] = {1.0f, 0.25f, 0.5f, 3.0f, -0.25f, 1.0f, 0.75f, -2.0f, 0.1f, 0.2f, 1.0f, 0.5f};
  std::copy(B, B + 12, record_.inverse_reference_matrix);
  Access::objToFbx(model_).erase(0);
  const int t = 20;  // (12, 13, 18)
  module_.keypoints[0] = {t, 1.0f, 0.0f, 0.0f};
  module_.keypoints[105] = {t, 0.0f, 1.0f, 0.0f};
  module_.keypoints[6] = {0, 1.0f, 0.0f, 0.0f};  // triangle 0 = (0, 1, 6)
  ASSERT_EQ(triangles_[0], 0);
  const int last = int(triangles_.size() / 3) - 1;  // (18, 24, 23)
  ASSERT_EQ(triangles_[3 * size_t(last) + 2], 23);
  module_.keypoints[7] = {last, 0.0f, 0.0f, 1.0f};
  GX3DMicroPlasticInstance instance(&module_, &model_);
  ASSERT_EQ(render(instance), 0);
  // Vertex 12 moved by the shape to (38, 36); vertex 13 unmoved at (44, 32).
  ASSERT_EQ(triangles_[3 * t], kMiddle);
  ASSERT_EQ(triangles_[3 * t + 1], kMiddle + 1);
  EXPECT_NEAR(face_.face106.points_array[0].x, 32.0f + kShift[0], 0.05);
  EXPECT_NEAR(face_.face106.points_array[0].y, 32.0f + kShift[1], 0.05);
  EXPECT_NEAR(face_.face106.points_array[105].x, 44.0f, 0.05);
  EXPECT_NEAR(face_.face106.points_array[105].y, 32.0f, 0.05);
  EXPECT_NEAR(face_.face106.points_array[6].x, 8.0f, 0.05) << "vertex 0 at its tracked point";
  EXPECT_NEAR(face_.face106.points_array[6].y, 8.0f, 0.05);
  EXPECT_NEAR(face_.face106.points_array[7].x, 44.0f, 0.05) << "the last triangle";
  EXPECT_NEAR(face_.face106.points_array[7].y, 56.0f, 0.05);
  const double x = 32.0 + kShift[0], y = 32.0 + kShift[1];
  EXPECT_NEAR(meshPoints_[kMiddle].x, 1.0 * x + 0.25 * y + 3.0, 1e-3);
  EXPECT_NEAR(meshPoints_[kMiddle].y, -0.25 * x + 1.0 * y - 2.0, 1e-3);
  EXPECT_NEAR(meshPoints_[kMiddle].z, 0.1 * x + 0.2 * y + 0.5, 1e-3);
  EXPECT_EQ(meshPoints_[0].x, 8.0f) << "no face vertex: stays as tracked";
}

TEST_F(FaceMeshRender, ListNamingPointsPastTheMeshIsRefusedForTheFrame) {
  fitFrame(1.0f);
  std::vector<int> bad = triangles_;
  bad[4] = kGrid * kGrid;  // one past the mesh points
  ASSERT_EQ(model_.setFaceMeshList(bad.data(), int32_t(bad.size() / 3)), 0);
  module_.keypoints[5] = {10, 0.5f, 0.25f, 0.25f};
  GX3DMicroPlasticInstance instance(&module_, &model_);
  std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(render(instance), 0); });
  EXPECT_NE(log.find("outside the 25 mesh points"), std::string::npos) << log;
  const std::vector<uint8_t> out = dz_test::ReadTexture(destination_, kSize, kSize);
  EXPECT_EQ(out, frame_) << "the plain copy";
  EXPECT_EQ(face_.face106.points_array[5].x, 5.0f);
  EXPECT_EQ(meshPoints_[kMiddle].x, 32.0f);
}

TEST_F(FaceMeshRender, NoDetectionDrawsAndLeavesPointsAlone) {
  fitFrame(1.0f);
  GX3DMicroPlasticInstance instance(&module_, &model_);
  GXRenderFrameContext context;
  context.width = context.height = kSize;
  context.inputTexture = source_;
  context.outputTexture = destination_;
  instance.update(context);
  EXPECT_EQ(instance.render(context), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(destination_, kSize, kSize);
  EXPECT_TRUE(IsMark(Pixel(out, 38, 36)));

  GX3DMicroPlasticInstance orphan(&module_, nullptr);
  std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(orphan.render(context), -4); });
  EXPECT_NE(log.find("no valid facemesh renderer available render"), std::string::npos);
}

// Without the application's list the face is drawn in its own topology from
// its deformed positions and the frame's texcoords.
TEST_F(FaceMeshRender, EmptyListDrawsTheFaceInItsOwnTopology) {
  fitFrame(1.0f);
  ASSERT_EQ(model_.setFaceMeshList(triangles_.data(), 0), 0);
  module_.keypoints[5] = {20, 1.0f, 0.0f, 0.0f};
  GX3DMicroPlasticInstance instance(&module_, &model_);
  ASSERT_EQ(render(instance), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(destination_, kSize, kSize);
  EXPECT_TRUE(IsMark(Pixel(out, 38, 36)));
  EXPECT_EQ(face_.face106.points_array[5].x, 5.0f) << "no list, no triangle to follow";
  EXPECT_NEAR(meshPoints_[kMiddle].x, 32.0f + kShift[0], 0.05);
}

// While a load holds the model (on another thread) the frame is only copied.
TEST_F(FaceMeshRender, FrameDuringALoadIsCopiedUnchanged) {
  fitFrame(1.0f);
  std::mutex gate;
  std::condition_variable changed;
  bool held = false, release = false;
  std::thread loader([&] {
    std::lock_guard<std::mutex> load(model_.modelMutex());
    std::unique_lock<std::mutex> lock(gate);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(gate);
    changed.wait(lock, [&] { return held; });
  }
  GX3DMicroPlasticInstance instance(&module_, &model_);
  EXPECT_EQ(render(instance), 0);
  {
    std::lock_guard<std::mutex> lock(gate);
    release = true;
  }
  changed.notify_all();
  loader.join();
  EXPECT_EQ(dz_test::ReadTexture(destination_, kSize, kSize), frame_);
  EXPECT_EQ(meshPoints_[kMiddle].x, 32.0f);
}

// The render manager owns one model as the renderer of type 22: the
// application's triangle list reaches it, and instances of the kind draw
// through it.
TEST_F(FaceMeshRender, RenderManagerHoldsTheModelAndPassesTheList) {
  RenderKindRegistry kinds;
  ASSERT_TRUE(kinds.add(22, &MakeFaceMeshModel, -1, true));
  FakeMicroModule module;  // outlives the manager's instances
  GXRenderManager manager(0, kinds);
  auto* model = dynamic_cast<FaceMeshModel*>(manager.getRenderer(22));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->defaultVertices().size(), 3u * 2530u);
  const int32_t list[3] = {0, 1, 2};
  EXPECT_EQ(manager.updateFaceMeshList(list, 1), 0);
  EXPECT_EQ(model->faceTriangleList(), (std::vector<int>{0, 1, 2}));
  module.model = model;
  GXRenderInstance* instance = manager.createInstance(&module, 7);
  ASSERT_NE(dynamic_cast<GX3DMicroPlasticInstance*>(instance), nullptr);
  EXPECT_EQ(static_cast<GX3DMicroPlasticInstance*>(instance)->model(), model);
}

}  // namespace
}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
