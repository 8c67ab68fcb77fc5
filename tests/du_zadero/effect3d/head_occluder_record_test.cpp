// The built-in head occluder "3DStickerHead": a closed, outward-wound triangle
// mesh whose first 106 vertices are the face key-point model's points in the
// axes faces are placed in, and, placed by the 3D renderer on a tracked face
// with the real engine, a depth mask that hides what is behind the head and
// nothing in front of it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/render3d_math.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "flat_square_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/shader.h"
#include "gxrender_test_kit.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/pose_calculator.h"
#include "resources/builtin_resource_store.h"

// Named: the suite shares unity batches with the other renderer tests.
namespace head_occluder_test {

using namespace dovoradad::ar::effect;
using Vec3 = std::array<double, 3>;

struct ObjMesh {
  std::vector<Vec3> vertices;
  std::vector<std::array<int, 3>> triangles;  // 0-based
};

// Reads "v x y z" and "f a b c" lines (comments and object names allowed);
// false for anything else, a polygon that is not a triangle or an index out
// of range.
bool ParseObj(const std::string& text, ObjMesh& mesh, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string tag;
    if (!(in >> tag) || tag[0] == '#' || tag == "o") continue;
    if (tag == "v") {
      Vec3 v;
      if (!(in >> v[0] >> v[1] >> v[2])) return error = "bad vertex: " + line, false;
      mesh.vertices.push_back(v);
    } else if (tag == "f") {
      std::array<int, 3> f;
      std::string rest;
      if (!(in >> f[0] >> f[1] >> f[2]) || (in >> rest)) return error = "not a triangle: " + line, false;
      for (int& i : f) --i;
      mesh.triangles.push_back(f);
    } else {
      return error = "unexpected line: " + line, false;
    }
  }
  for (const auto& f : mesh.triangles)
    for (int i : f)
      if (i < 0 || i >= static_cast<int>(mesh.vertices.size()))
        return error = "index out of range: " + std::to_string(i + 1), false;
  return true;
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 ModelPoint(const solve_pose::KeypointModel& model, int i) {
  return {model.basePoints(0, i), model.basePoints(1, i), model.basePoints(2, i)};
}

class HeadOccluderRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ParseObj(dovoradad::GetBuiltinScriptString("3DStickerHead"), head_, error)) << error;
    ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model_));
    ASSERT_GE(model_.basePoints.cols(), 106);
    ASSERT_GT(head_.vertices.size(), 106u);
  }
  ObjMesh head_;
  solve_pose::KeypointModel model_;
};

TEST_F(HeadOccluderRecord, ClosedOutwardSurface) {
  // Each directed edge once and its reverse once: every edge joins exactly
  // two triangles that turn the same way.
  std::map<std::pair<int, int>, int> edges;
  for (const auto& f : head_.triangles) {
    ASSERT_TRUE(f[0] != f[1] && f[1] != f[2] && f[2] != f[0]);
    const Vec3 n = Cross(Sub(head_.vertices[f[1]], head_.vertices[f[0]]),
                         Sub(head_.vertices[f[2]], head_.vertices[f[0]]));
    EXPECT_GT(Dot(n, n), 0.0) << "flat triangle " << f[0] + 1 << " " << f[1] + 1 << " " << f[2] + 1;
    for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
  }
  for (const auto& e : edges) {
    EXPECT_EQ(e.second, 1) << "edge " << e.first.first + 1 << "-" << e.first.second + 1;
    const auto reverse = edges.find({e.first.second, e.first.first});
    EXPECT_TRUE(reverse != edges.end() && reverse->second == 1)
        << "open edge " << e.first.first + 1 << "-" << e.first.second + 1;
  }
  std::vector<bool> used(head_.vertices.size(), false);
  for (const auto& f : head_.triangles)
    for (int i : f) used[i] = true;
  for (size_t i = 0; i < used.size(); ++i) EXPECT_TRUE(used[i]) << "vertex " << i + 1;

  // Counter-clockwise seen from outside: the enclosed volume is positive,
  // and it is a head's (about 2 to 8 litres in metres cubed).
  double volume = 0.0;
  for (const auto& f : head_.triangles)
    volume += Dot(head_.vertices[f[0]], Cross(head_.vertices[f[1]], head_.vertices[f[2]])) / 6.0;
  EXPECT_GT(volume, 0.002);
  EXPECT_LT(volume, 0.008);
}

TEST_F(HeadOccluderRecord, FacePointsOnTheFrontAndTheHeadAroundThem) {
  for (int i = 0; i < 106; ++i) {
    const Vec3 expected = ModelPoint(model_, i);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(head_.vertices[i][c], expected[c], 1e-4) << "point " << i;
  }
  // The head reaches above the brows, behind the face and past the face's
  // sides, and no vertex lies in front of the nose tip (y up, z towards the
  // viewer).
  double top = -1e9, back = 1e9, front = -1e9, side = 0.0, faceSide = 0.0;
  for (const Vec3& v : head_.vertices) {
    top = std::max(top, v[1]);
    back = std::min(back, v[2]);
    front = std::max(front, v[2]);
    side = std::max(side, std::fabs(v[0]));
  }
  for (int i = 0; i <= 32; ++i) faceSide = std::max(faceSide, std::fabs(head_.vertices[i][0]));
  const double brow = ModelPoint(model_, 35)[1], chin = ModelPoint(model_, 16)[1];
  const double nose = ModelPoint(model_, 46)[2];
  EXPECT_GT(top, brow + 0.5 * (brow - chin));
  EXPECT_LT(back, nose - 2.0 * faceSide);
  EXPECT_LE(front, nose + 1e-6);
  EXPECT_GT(side, faceSide);
  EXPECT_LT(side, 1.5 * faceSide);
}

// ---- on the engine ----

class HeadOccluderGL : public dz_test::GLTest {
 protected:
  static constexpr int kSize = 128;
  static constexpr float kDistance = 0.45f;  // of the key-point model's origin from the camera

  void SetUp() override {
    dz_test::GLTest::SetUp();
    ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model_));
    colour_ = gxtest::FlatColourProgram();
    dir_ = gxtest::ScratchDir();
    input_ = dz_test::Pattern(kSize, kSize, 9);
    for (size_t i = 3; i < input_.size(); i += 4) input_[i] = 255;
    in_ = dz_test::RawTexture(kSize, kSize, input_.data());
    out_ = dz_test::RawTexture(kSize, kSize, nullptr);
  }
  void TearDown() override {
    renderer_.reset();
    colour_.reset();
    glDeleteTextures(1, &in_);
    glDeleteTextures(1, &out_);
    dz_test::GLTest::TearDown();
  }

  // A model point of the frontal face seen by the pose service's camera
  // (fovy 60 on a square frame), in pixels with y down.
  std::array<float, 2> Pixel(float x, float y, float z) const {
    const float f = 0.5f * kSize / std::tan(30.0f * 3.14159265f / 180.0f);
    const float depth = kDistance - z;
    return {0.5f * kSize + f * x / depth, 0.5f * kSize - f * y / depth};
  }
  std::array<float, 2> Pixel(int point) const {
    return Pixel(model_.basePoints(0, point), model_.basePoints(1, point), model_.basePoints(2, point));
  }

  // A red square of half side `half` at depth z of the face's model.
  gx_render_object_t* Square(const std::string& name, float half, float z) {
    const float red[4] = {1, 0, 0, 1};
    return gxtest::AddFlatSquare(renderer_->handle(), dir_, name, half, z, colour_.get(), red);
  }

  // One frame of a face-placed square with head occlusion on a frontal face
  // tracked from the model's own points; the output picture.
  std::vector<uint8_t> Render(float half, float z) {
    auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
    renderer_.reset(new Sticker3DRenderer(true, true));
    renderer_->setPoseCalculator(poses);
    e3d_test::Detection detection;
    detection.addFace(5);
    for (int i = 0; i < 106; ++i) {
      const std::array<float, 2> p = Pixel(i);
      detection.faces[0].face106.points_array[i] = {p[0], p[1]};
      detection.faces[0].face106.visibility_array[i] = 1.0f;
    }
    GXRenderFrameContext frame;
    frame.width = frame.height = kSize;
    frame.rotate = 0;
    frame.inputTexture = in_;
    frame.outputTexture = out_;
    frame.frameIndex = 1;
    frame.detection = detection.get();
    poses->updateFaces(frame.detection, 0, kSize, kSize);
    module_ = env_.Make<GXInside3DStickerModule>(R"({"name": "hat", "positionType": "face"})", "2.0");
    module_->setPackageId(8);
    renderer_->sceneOf(8).objects["hat"] = Square("hat", half, z);
    std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module_.get(), 5));
    instance->setTargetId(5);
    renderer_->beginFrame(frame, true);
    // The square stands in for a package's model: no scene set-up places it,
    // so the frame is placed here (occluder first, as the set-up does).
    EXPECT_TRUE(renderer_->prepareOccluder(module_.get()));
    renderer_->placeModels(instance.get(), frame, 0);
    EXPECT_EQ(instance->render(frame), 0);
    return dz_test::ReadTexture(out_, kSize, kSize);
  }

  bool IsRed(const std::vector<uint8_t>& image, const std::array<float, 2>& p) const {
    const uint8_t* px = &image[4 * (size_t(std::lround(p[1])) * kSize + size_t(std::lround(p[0])))];
    return px[0] == 255 && px[1] == 0 && px[2] == 0;
  }
  bool IsInput(const std::vector<uint8_t>& image, const std::array<float, 2>& p) const {
    const size_t at = 4 * (size_t(std::lround(p[1])) * kSize + size_t(std::lround(p[0])));
    for (int c = 0; c < 3; ++c)
      if (std::abs(image[at + c] - input_[at + c]) > 1) return false;
    return true;
  }

  solve_pose::KeypointModel model_;
  e3d_test::Env env_;
  std::unique_ptr<GXInside3DStickerModule> module_;
  std::unique_ptr<Sticker3DRenderer> renderer_;
  std::unique_ptr<gxrender::CShader> colour_;
  std::string dir_;
  std::vector<uint8_t> input_;
  GLuint in_ = 0, out_ = 0;
};

TEST_F(HeadOccluderGL, PlacedHeadLandsOnTheTrackedFace) {
  Render(0.02f, 0.12f);
  gx_render_object_t* head = renderer_->headOccluder();
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(head->visible[0], 1);
  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(ParseObj(dovoradad::GetBuiltinScriptString("3DStickerHead"), mesh, error)) << error;
  const Mat4f pv = MultiplyMat4(renderer_->projection(), renderer_->view());
  Mat4f placed;
  std::memcpy(placed.data(), head->matrices[0].m, sizeof(float) * 16);
  const Mat4f all = MultiplyMat4(pv, placed);
  for (int i = 0; i < 106; ++i) {
    const Vec3& v = mesh.vertices[i];
    float clip[4];
    for (int r = 0; r < 4; ++r)
      clip[r] = all[r] * float(v[0]) + all[4 + r] * float(v[1]) + all[8 + r] * float(v[2]) + all[12 + r];
    ASSERT_GT(clip[3], 0.0f) << i;
    const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * kSize, y = (1.0f - clip[1] / clip[3]) * 0.5f * kSize;
    const std::array<float, 2> expected = Pixel(i);
    EXPECT_NEAR(x, expected[0], 1.0f) << "point " << i;
    EXPECT_NEAR(y, expected[1], 1.0f) << "point " << i;
  }
}

TEST_F(HeadOccluderGL, HidesWhatIsBehindTheHeadOnly) {
  const float brow = model_.basePoints(1, 35), chin = model_.basePoints(1, 16);
  const float side = model_.basePoints(0, 32);
  // A wall behind the head fills the frame: the head cuts its shape out of
  // it, the face and the forehead above the brows, but not the background
  // beside, above or below the head.
  const std::vector<uint8_t> behind = Render(0.6f, -0.3f);
  for (int i : {35, 40, 46, 52, 61, 87, 93, 104, 105})
    EXPECT_TRUE(IsInput(behind, Pixel(i))) << "face point " << i;
  EXPECT_TRUE(IsInput(behind, Pixel(0.0f, brow + 0.04f, 0.03f))) << "forehead";
  EXPECT_TRUE(IsRed(behind, Pixel(0.0f, brow + 0.15f, 0.0f))) << "above the head";
  EXPECT_TRUE(IsRed(behind, Pixel(1.6f * side, 0.0f, 0.0f))) << "right of the head";
  EXPECT_TRUE(IsRed(behind, Pixel(-1.6f * side, 0.0f, 0.0f))) << "left of the head";
  EXPECT_TRUE(IsRed(behind, Pixel(0.0f, chin - 0.09f, 0.0f))) << "below the chin";

  // A card in front of the nose tip, reaching below it, shows whole.
  const float nose = model_.basePoints(2, 46);
  const float half = 0.01f - model_.basePoints(1, 46);
  const std::vector<uint8_t> front = Render(half, nose + 0.03f);
  for (int i : {44, 45, 46, 78, 79, 80, 81})
    EXPECT_TRUE(IsRed(front, Pixel(i))) << "face point " << i;
}

}  // namespace head_occluder_test
