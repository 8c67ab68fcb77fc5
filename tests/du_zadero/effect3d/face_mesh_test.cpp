// The face-mesh effect: key-frame interpolation, loop finish, and the face
// geometry against a transcription in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "effect3d/face3d_modules.h"
#include "effect3d_test_kit.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;
using e3d_test::Detection;
using e3d_test::Env;

// Each row is frame number, alpha, weight. The constant 6 comes back as blendShapeIndex in the
// table below, which tells a sampled key from the fallback index.
std::vector<GXMorphKeyFrame> Keys(std::initializer_list<std::array<float, 3>> rows) {
  std::vector<GXMorphKeyFrame> keys;
  for (const auto& r : rows) keys.push_back({6, static_cast<int32_t>(r[0]), r[1], r[2]});
  return keys;
}

TEST(FaceMesh, KeyFrameTable) {
  // Frame numbers are looked up one higher than the frame passed in: frame 14 becomes 15, halfway
  // from key 10 to key 20, so alpha is 0.2 + 0.5 * 0.4 = 0.4 and weight is 0.4 + 0.5 * 0.6 = 0.7.
  const auto keys = Keys({{0, 0.0f, 0.0f}, {10, 0.2f, 0.4f}, {20, 0.6f, 1.0f}});
  struct Case {
    const char* name;
    std::vector<GXMorphKeyFrame> keys;
    int32_t frame;
    int32_t number;
    float alpha;
    float weight;
    int32_t index;
  } cases[] = {
      {"halfway between 1 and 2", keys, 14, 15, 0.4f, 0.7f, 6},
      {"past the last key: the first key", keys, 25, 26, 0.0f, 0.0f, 6},
      {"between 0 and 1", keys, 4, 5, 0.1f, 0.2f, 6},
      {"before the first key: no interpolation", Keys({{5, 0.3f, 0.9f}, {9, 1.0f, 1.0f}}), 2, 3,
       0.3f, 0.9f, 6},
      {"unsorted keys: the first one", Keys({{8, 0.2f, 0.3f}, {3, 0.6f, 0.6f}}), 5, 6, 0.2f, 0.3f,
       6},
      {"no key frames: neutral", {}, 7, 8, 0.0f, 0.0f, 3},
      {"largest frame saturates", keys, 2147483647, 2147483647, 0.0f, 0.0f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 3 is the fallback shape index, expected back only when there are no keys. The largest
    // frame must keep its number, since adding one to it would overflow int32_t.
    const GXMorphSample s = SampleKeyFrames(c.keys, c.frame, 3);
    EXPECT_EQ(s.frameNumber, c.number);
    EXPECT_NEAR(s.alpha, c.alpha, 1e-6);
    EXPECT_NEAR(s.weight, c.weight, 1e-6);
    EXPECT_EQ(s.blendShapeIndex, c.index);
  }
}

TEST(FaceMesh, MorphAnimationErrorsAndLoopFinish) {
  Env env;
  auto m = env.Make<GX3DFaceMeshStickerModule>(
      R"({"name": "fm", "positionType": 1, "faceSubmeshIndex": 0,
          "animInfo": {"animFrameCount": 3, "animLoopFinish": 1, "animKeyFrames": []}})");
  dztest::LogCapture log(3);
  GXMorphSample sample;
  EXPECT_EQ(m->morphAnimation(1, nullptr), -1);
  // Face 1 has not been reported yet, so the call fails with a code different from the one for a
  // null output. After updateInstances has seen the face, the same call succeeds.
  EXPECT_EQ(m->morphAnimation(1, &sample), -4);
  Detection d;
  d.addFace(1);
  m->updateInstances(d.get());
  EXPECT_EQ(m->morphAnimation(1, &sample), 0);
  // With an empty key-frame list the sample is the neutral one, so success still means weight 0.
  EXPECT_EQ(sample.weight, 0.0f);
  GXPlayingParam once;
  once.loopCount = 1;
  GXEventList events;
  // The last argument picks the face by its ID, so this must come after updateInstances has made
  // an instance for face 1.
  m->setInstanceState(GX_STATE_PLAYING, &once, events, 1);
  int32_t lastState = 0;
  // Eight updates are more than the three frames of the single loop need, so the loop has surely
  // ended.
  for (int frame = 1; frame <= 8; ++frame) {
    m->updateInstances(d.get());
    m->update(frame, 64, 64, d.get(), events, 0, 0.0f);
    lastState = m->findInstanceState(1)->getState();
  }
  // The loop done, the face stays on its last frame instead of vanishing.
  EXPECT_EQ(lastState, GX_STATE_LAST_FRAME);
  // Frame indices start at 0, so index 2 is the last of the three frames.
  EXPECT_EQ(m->findInstanceState(1)->getFrameIndex(), 2);
}

// Under the loop finish a face plays its loops before it stops on the last
// frame: none done yet, it still plays. A count of 0 stops after one loop
// as 1 does; a negative count ends the playing and is not held on the last
// frame.
TEST(FaceMesh, LoopFinishWaitsForTheLoopsToBePlayed) {
  struct Case {
    int32_t loops;
    int frames;
    int32_t state;
  };
  // A loop is three frames long. Two loops need six, so five updates leave the face playing and
  // nine are past the end.
  for (const Case& c : {Case{0, 2, GX_STATE_PLAYING}, Case{0, 8, GX_STATE_LAST_FRAME},
                        Case{1, 2, GX_STATE_PLAYING}, Case{1, 8, GX_STATE_LAST_FRAME},
                        Case{2, 5, GX_STATE_PLAYING}, Case{2, 9, GX_STATE_LAST_FRAME},
                        Case{-1, 9, GX_STATE_INVISIBLE}}) {
    // A new environment and module for each case keep the play state of one case out of the next.
    Env env;
    auto m = env.Make<GX3DFaceMeshStickerModule>(
        R"({"name": "fm", "positionType": 1, "faceSubmeshIndex": 0,
            "animInfo": {"animFrameCount": 3, "animLoopFinish": 1, "animKeyFrames": []}})");
    Detection d;
    d.addFace(1);
    m->updateInstances(d.get());
    GXPlayingParam play;
    play.loopCount = c.loops;
    GXEventList events;
    m->setInstanceState(GX_STATE_PLAYING, &play, events, 1);
    for (int frame = 1; frame <= c.frames; ++frame) {
      m->updateInstances(d.get());
      m->update(frame, 64, 64, d.get(), events, 0, 0.0f);
    }
    EXPECT_EQ(m->findInstanceState(1)->getState(), c.state) << c.loops << " after " << c.frames;
  }
}

// Reference transcription in double: P x (x, y, z, 1) per vertex, and
// N x Q for the projection.
struct Reference {
  // Vertices hold three values per point, already divided by w; texcoords hold two.
  std::vector<double> vertices, texcoords;
  double projection[16];  // row-major
};

Reference Transcribe(const du_zadero_face_mesh_t& mesh, double w, double h) {
  Reference r;
  const float* P = mesh.reference_matrix;
  for (int i = 0; i < mesh.vertex_count; ++i) {
    const double v[4] = {mesh.p_vertices[i].x, mesh.p_vertices[i].y, mesh.p_vertices[i].z, 1.0};
    double out[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) out[row] += double{P[row * 4 + k]} * v[k];
    // The pose may be projective, so x, y and z are divided by the w of the bottom row.
    for (int k = 0; k < 3; ++k) r.vertices.push_back(out[k] / out[3]);
    // Texture coordinates come from the untransformed point in frame pixels: x = 320 in a frame
    // 640 wide gives 0.5. The y axis is not flipped.
    r.texcoords.push_back(v[0] / w);
    r.texcoords.push_back(v[1] / h);
  }
  const double s = mesh.inverse_scale;
  // N maps x to 1 - 2x/w, so in a frame 640 wide 0 goes to 1, 160 to 0.5 and 640 to -1; y works
  // the same way with h. The depth row divides by the inverse scale, which therefore must not be
  // 0.
  const double N[16] = {-2.0 / w, 0, 0, 1, 0, -2.0 / h, 0, 1, 0, 0, -1.0 / s, 0, 0, 0, 0, 1};
  const float* Q = mesh.inverse_reference_matrix;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += N[row * 4 + k] * double{Q[k * 4 + col]};
      r.projection[row * 4 + col] = sum;
    }
  return r;
}

class FaceMeshGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed repeats the same meshes on each run, so a failure can be reproduced.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto* mesh : {&meshA_, &meshB_}) {
      mesh->vertex_count = 40;
      auto& points = mesh == &meshA_ ? pointsA_ : pointsB_;
      points.resize(40);
      for (auto& p : points) p = {200.0f + 100.0f * u(rng), 150.0f + 100.0f * u(rng), 50.0f * u(rng)};
      // The mesh only borrows the points. The fixture's vectors must not be resized after this, or
      // the pointer would dangle.
      mesh->p_vertices = points.data();
      for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal. Noise in the other cells makes a transposed
        // matrix show, and noise in the bottom row makes w differ between vertices.
        mesh->reference_matrix[i] = (i % 5 == 0 ? 1.0f : 0.0f) + 0.01f * u(rng);
        // This is not the true inverse of the reference matrix. Its diagonal near 2 instead of 1
        // exposes code that reads one matrix in place of the other.
        mesh->inverse_reference_matrix[i] = (i % 5 == 0 ? 2.0f : 0.0f) + 0.1f * u(rng);
      }
      mesh->reference_matrix[15] = 1.0f;
      // The result stays between about 0.4 and 0.6, clear of the zero that the degenerate cases
      // test.
      mesh->inverse_scale = 0.5f + 0.1f * u(rng);
    }
  }
  du_zadero_face_mesh_t meshA_{}, meshB_{};
  std::vector<gx_point3f_t> pointsA_, pointsB_;
};

TEST_F(FaceMeshGeometry, MatchesDoubleTranscription) {
  Env env;
  auto m = env.Make<GX3DFaceMeshStickerModule>(
      R"({"name": "fm", "positionType": 1, "faceSubmeshIndex": 1})");
  Detection d;
  d.addFace(1, &meshA_);
  d.addFace(2, &meshB_);
  d.addFace(3);  // no mesh: nothing
  GXEventList events;
  m->updateInstances(d.get());
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events, 1);  // face 2 stays invisible
  m->update(1, 640, 480, d.get(), events, 0, 0.0f);

  std::vector<float> v, t;
  ASSERT_EQ(m->meshPoints(1, v, t), 0);
  const Reference ref = Transcribe(meshA_, 640, 480);
  // The sizes must agree before the loop below uses v's length to index the reference.
  ASSERT_EQ(v.size(), ref.vertices.size());
  // The tolerance grows with the value because the module works in floats: an expected 100 may be
  // off by about 0.001.
  for (size_t i = 0; i < v.size(); ++i)
    EXPECT_NEAR(v[i], ref.vertices[i], 1e-5 * (1 + std::fabs(ref.vertices[i])));
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], ref.texcoords[i], 1e-5);
  Mat4 projection, pose;
  ASSERT_EQ(m->projectionMatrix(1, projection), 0);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_NEAR(projection.at(row, col), ref.projection[row * 4 + col],
                  1e-5 * (1 + std::fabs(ref.projection[row * 4 + col])));
  ASSERT_EQ(m->poseMatrix(1, pose), 0);
  // Row 0, column 1 is element 1 of the row-major input; a transposed read would return element 4.
  // The value is only copied, so it is compared exactly.
  EXPECT_EQ(pose.at(0, 1), meshA_.reference_matrix[1]);
  // An invisible face gets a projection but no vertices.
  EXPECT_EQ(m->meshPoints(2, v, t), -1);
  EXPECT_EQ(m->projectionMatrix(2, projection), 0);
  // Face 3 was added without a mesh, so it has no pose at all, unlike the invisible face 2.
  EXPECT_EQ(m->poseMatrix(3, pose), -1);
}

TEST_F(FaceMeshGeometry, DegenerateFacesAreSkipped) {
  struct Case {
    const char* name;
    // Changes a copy of the healthy mesh. The copy still points at the fixture's vertices, so a
    // spoiler may alter the struct's fields but not the points.
    std::function<void(du_zadero_face_mesh_t&)> spoil;
    int width;
    bool vertices;
    bool projection;
  } cases[] = {
      {"w of 0", [](du_zadero_face_mesh_t& m) { for (int i = 12; i < 16; ++i) m.reference_matrix[i] = 0; }, 640, false, false},
      {"depth scale 0", [](du_zadero_face_mesh_t& m) { m.inverse_scale = 0; }, 640, false, false},
      {"null vertices", [](du_zadero_face_mesh_t& m) { m.p_vertices = nullptr; }, 640, false, false},
      {"negative count", [](du_zadero_face_mesh_t& m) { m.vertex_count = -3; }, 640, false, false},
      {"frame width 0", [](du_zadero_face_mesh_t&) {}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    auto m = env.Make<GX3DFaceMeshStickerModule>(
        R"({"name": "fm", "positionType": 1, "faceSubmeshIndex": 1})");
    du_zadero_face_mesh_t mesh = meshA_;
    c.spoil(mesh);
    Detection d;
    d.addFace(1, &mesh);
    d.addFace(2, &meshB_);
    GXEventList events;
    m->updateInstances(d.get());
    GXPlayingParam play;
    // The -1 starts all faces, so the healthy face 2 is visible and can be checked for vertices
    // too.
    m->setInstanceState(GX_STATE_PLAYING, &play, events, -1);
    m->update(1, c.width, 480, d.get(), events, 0, 0.0f);
    std::vector<float> v, t;
    Mat4 p;
    EXPECT_EQ(m->meshPoints(1, v, t) == 0, c.vertices);
    EXPECT_EQ(m->projectionMatrix(1, p) == 0, c.projection);
    // The healthy face is not affected.
    EXPECT_EQ(m->meshPoints(2, v, t) == 0, c.width > 0);
  }
}

// A vertex the pose sends to infinity fails the whole face: nothing of the
// vertices before it is handed back.
TEST_F(FaceMeshGeometry, VerticesFailingPartWayLeaveNothing) {
  Mat4 pose = Mat4::FromRowMajor(meshA_.reference_matrix);
  // w = x - x1: zero at the second vertex only.
  const float bottom[4] = {1.0f, 0.0f, 0.0f, -pointsA_[1].x};
  // Mat4 stores columns one after another, so c * 4 + 3 is the bottom row of column c.
  for (int c = 0; c < 4; ++c) pose.m[size_t(c * 4 + 3)] = bottom[c];
  // If the first two x values were equal, the first vertex would fail already and the test would
  // not reach a failure part way.
  ASSERT_NE(pointsA_[0].x, pointsA_[1].x);
  // The vectors start non-empty, so finding them empty proves that the failure cleared them.
  std::vector<float> v{1.0f}, t{1.0f};
  EXPECT_FALSE(FaceMeshVertices(meshA_, pose, 640, 480, v, t));
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(t.empty());
  // A success replaces what the vectors held; a frame one pixel square is a
  // frame.
  v = {1.0f}, t = {1.0f};
  ASSERT_TRUE(FaceMeshVertices(meshA_, Mat4::FromRowMajor(meshA_.reference_matrix), 1, 1, v, t));
  EXPECT_EQ(v.size(), 3u * pointsA_.size());
  ASSERT_EQ(t.size(), 2u * pointsA_.size());
  // Dividing by a frame size of 1 leaves the pixel position as it is, so the comparison can be
  // exact.
  EXPECT_EQ(t[0], pointsA_[0].x);
  EXPECT_EQ(t[1], pointsA_[0].y);
}

// A face that leaves drops its pose: a returning id does not meet it.
TEST_F(FaceMeshGeometry, PosesOfDepartedFacesAreDropped) {
  Env env;
  auto m = env.Make<GX3DFaceMeshStickerModule>(
      R"({"name": "fm", "positionType": 1, "faceSubmeshIndex": 1})");
  GXEventList events;
  // Each round reports one new id, so the face of the round before has left. No face is set
  // playing, which shows that poses are kept for faces that are not playing too.
  for (int id = 1; id <= 50; ++id) {
    Detection d;
    d.addFace(id, &meshA_);
    m->updateInstances(d.get());
    m->update(id, 640, 480, d.get(), events, 0, 0.0f);
  }
  // One pose remains after fifty ids, so the store does not grow with the faces seen over time.
  EXPECT_EQ(m->trackedPoseCount(), 1u);
  Mat4 pose;
  EXPECT_EQ(m->poseMatrix(49, pose), -1);
  EXPECT_EQ(m->poseMatrix(50, pose), 0);
}

}  // namespace
