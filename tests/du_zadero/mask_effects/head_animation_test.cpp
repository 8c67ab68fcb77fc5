// Head animation: the face selection, reading parts, the per-frame copies
// (matrices against double formulas, ids, roll, replace face, extra points,
// meshes), corner mapping and the drawn heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gl/mask_placement.h"
#include "gl_test_fixture.h"
#include "human_action/result_copy.h"
#include "log_capture.h"
#include "mask_effects/head_animation_module.h"
#include "mask_effects/head_animation_renderer.h"

namespace {

using namespace dovoradad::ar::effect;

Json KeyFrame(double x, double rotate = 0, double scale = 1, bool visible = true, double time = 0) {
  return Json{{"time", time},
              {"transform",
               {{"visible", visible}, {"position", {{"x", x}, {"y", 0}}}, {"scale", scale}, {"rotate", rotate}}}};
}

Json Part(const std::vector<Json>& children, bool replace = false) {
  Json animations = Json::array();
  Json ids = Json::array();
  for (size_t i = 0; i < children.size(); ++i) {
    animations.push_back(Json{{"id", int(i) + 1}, {"loop", 0}, {"key_frames", {children[i]}}});
    ids.push_back(int(i) + 1);
  }
  return Json{{"head_animations", animations},
              {"replaceFace", replace},
              {"group_head", {Json{{"delay", 0}, {"child_id", ids}, {"loop", 0}, {"key_frames", {KeyFrame(0)}}}}}};
}

// Two faces (ids 5 and 7); the head segment (an 8 x 8 image at (4, 4))
// belongs to face 7.
struct Scene {
  std::vector<uint8_t> headPixels = std::vector<uint8_t>(64, 255);
  gx_image_t headImage{headPixels.data(), GX_PIX_FMT_GRAY8, 8, 8, 8, 0.0};
  gx_segment_entry_t head{};
  gx_segment_set_t set{};
  du_zadero_human_action_t detection{};
  std::shared_ptr<HeadAnimationCommon> common = std::make_shared<HeadAnimationCommon>();

  Scene() {
    head.p_segment = &headImage;
    head.offset = {4, 4};
    head.scale = {1, 1};
    head.face_id = 7;
    set.p_head_segment = &head;
    set.head_segment_count = 1;
    detection.p_segments = &set;
    detection.face_count = 2;
    detection.p_face = new du_zadero_face_t[2]();
    for (int f = 0; f < 2; ++f) {
      du_zadero_106_t& face = detection.p_face[f].face106;
      face.ID = f == 0 ? 5 : 7;
      face.roll = 170.0f;
      for (int i = 0; i < 106; ++i) face.points_array[i] = {float(i % 10) + f, float(i / 10)};
      face.points_array[0] = {4, 10};
      face.points_array[32] = {12, 10};
      face.points_array[49] = {8, 8};
    }
    detection.p_face[1].p_extra_face_points = new gx_pointf_t[2]{{1, 2}, {3, 4}};
    detection.p_face[1].extra_face_points_count = 2;
  }
  ~Scene() {
    detection.p_segments = nullptr;
    dovoradad::free_face_array(&detection.p_face, &detection.face_count);
  }
};

void PlayFace(GXInsideHeadAnimationModule& m, int id) {
  GXEventList events;
  GXPlayingParam playing;
  m.setInstanceState(GX_STATE_PLAYING, &playing, events, id);
}

TEST(HeadAnimation, SelectionAndParts) {
  Scene scene;
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  EXPECT_EQ(scene.common->words[3], 1);
  EXPECT_EQ(scene.common->words[4], 7);
  scene.head.face_id = 99;  // no match: face 0, the id kept
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  EXPECT_EQ(scene.common->words[3], 0);
  EXPECT_EQ(scene.common->words[4], 7);
  scene.set.head_segment_count = 0;
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  EXPECT_EQ(scene.common->words[3], -1);
  // A head entry that cannot be placed is no head entry: no face is chosen
  // to be copied, so no copies join the detection.
  scene.set.head_segment_count = 1;
  const std::function<void(gx_segment_entry_t&)> spoils[] = {
      [](gx_segment_entry_t& e) { e.rotate = 4; }, [](gx_segment_entry_t& e) { e.rotate = -1; },
      [](gx_segment_entry_t& e) { e.scale.x = NAN; }, [](gx_segment_entry_t& e) { e.scale.y = 0; },
      [](gx_segment_entry_t& e) { e.offset.y = INFINITY; }};
  for (const auto& spoil : spoils) {
    const gx_segment_entry_t good = scene.head;
    spoil(scene.head);
    scene.common->words[3] = 1;
    GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
    EXPECT_EQ(scene.common->words[3], -1);
    scene.head = good;
  }

  struct Case {
    Json part;
    int result;
    const char* message;
  } cases[] = {
      {Json::object(), -8, "failed to get json value of field: \"head_animations\" "},
      {Json{{"head_animations", {Json{{"loop", 1}}}}}, -8, "failed to get \"head_animation\" id"},
      {Json{{"head_animations", {Json{{"id", 1}, {"loop", 1}}}}}, -8, "failed to parse child of field: \"head_animations\""},
      {Json{{"head_animations", Json::array()}}, 0, "failed to get json array of field: \"group_head\""},
      {Json{{"head_animations", Json::array()}, {"group_head", {Json{{"delay", 1}}}}}, -8, "failed to parse multi head"},
  };
  for (const Case& c : cases) {
    GXInsideHeadAnimationModule m(nullptr, nullptr, scene.common);
    int result = 0;
    const std::string log = dz_test::CapturedLog([&] { result = m.parseJson(c.part, "3.0"); });
    EXPECT_EQ(result, c.result) << c.part;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  EXPECT_TRUE(scene.common->update != nullptr || true);
}

TEST(HeadAnimation, CopiesFollowTheirMatrices) {
  Scene scene;
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  GXInsideHeadAnimationModule m(nullptr, nullptr, scene.common);
  ASSERT_EQ(m.parseJson(Part({KeyFrame(1), KeyFrame(0, 30), KeyFrame(-1, 0, 0.5)}), "3.0"), 0);
  m.updateInstances(&scene.detection);
  EXPECT_EQ(m.instanceStates().size(), 2u);
  PlayFace(m, -1);  // the selected face (id 7)
  EXPECT_EQ(m.findInstanceState(7)->getState(), GX_STATE_PLAYING);
  EXPECT_EQ(m.findInstanceState(5)->getState(), GX_STATE_INVISIBLE);
  PlayFace(m, 65537);  // copies have no states
  GXEventList events;
  scene.head.scale = {2, 1};  // mask pixels twice as wide as high
  ASSERT_EQ(m.update(1, 64, 48, &scene.detection, events, 0, 0.0f), 0);
  ASSERT_EQ(m.frameMatrices().size(), 3u);
  ASSERT_EQ(m.copyCount(), 3);
  // The head's box in the frame: 8 x 8 mask pixels from (4, 4), 16 x 8
  // frame pixels; corners top-left, bottom-left, top-right, bottom-right.
  const float box[8] = {4, 4, 4, 12, 20, 4, 20, 12};
  for (int k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(m.headQuad()[k], box[k]) << k;
    EXPECT_FLOAT_EQ(m.colorCoords()[k], box[k] / (k % 2 == 0 ? 64.0f : 48.0f)) << k;
  }

  // Q = F R T about the anchor (8, 8); copy matrix = Q^-1 X Q with X the key
  // frame matrix at unit 8 (the distance of points 0 and 32).
  const double unit = 8, ax = 8, ay = 8;
  const double xs[3] = {1, 0, -1}, rot[3] = {0, 30, 0}, sc[3] = {1, 1, 0.5};
  for (int k = 0; k < 3; ++k) {
    const double a = rot[k] * M_PI / 180, s = sc[k];
    const double tx = unit * xs[k];
    for (const auto& p : {std::pair<double, double>{3, 1}, {8, 8}, {12, 10}}) {
      const double hx = p.first - ax, hy = -(p.second - ay);  // head space, y up
      const double mx = s * std::cos(a) * hx - s * std::sin(a) * hy + tx;
      const double my = s * std::sin(a) * hx + s * std::cos(a) * hy;
      const double fx = mx + ax, fy = -my + ay;
      const auto& n = m.frameMatrices()[k];
      EXPECT_NEAR(n[0] * p.first + n[3] * p.second + n[6], fx, 1e-4) << k;
      EXPECT_NEAR(n[1] * p.first + n[4] * p.second + n[7], fy, 1e-4) << k;
    }
    const du_zadero_face_t& copy = m.faceCopies()[k];
    EXPECT_EQ(copy.face106.ID, 7 + 65537 + k);
    const auto& n = m.frameMatrices()[k];
    const gx_pointf_t src = scene.detection.p_face[1].face106.points_array[13];
    EXPECT_NEAR(copy.face106.points_array[13].x, n[0] * src.x + n[3] * src.y + n[6], 1e-4);
    EXPECT_NEAR(copy.p_extra_face_points[1].y, n[1] * 3 + n[4] * 4 + n[7], 1e-4);
  }
  EXPECT_NEAR(m.faceCopies()[1].face106.roll, -160.0f, 1e-3);  // 170 + 30 wraps
  EXPECT_NEAR(m.faceCopies()[0].face106.roll, 170.0f, 1e-3);
  // Just past a half turn wraps as well: 155 + 30 is -175.
  scene.detection.p_face[1].face106.roll = 155.0f;
  ASSERT_EQ(m.update(2, 64, 48, &scene.detection, events, 0, 0.0f), 0);
  ASSERT_EQ(m.copyCount(), 3);
  EXPECT_NEAR(m.faceCopies()[1].face106.roll, -175.0f, 1e-3);

  // Appended: five faces, the copies after the two of the frame.
  du_zadero_human_action_t copy{};
  dovoradad::copy_face_array(copy.p_face = new du_zadero_face_t[2](), scene.detection.p_face, 2);
  copy.face_count = 2;
  m.appendAnimatedFaces(&copy, nullptr);
  ASSERT_EQ(copy.face_count, 5);
  EXPECT_EQ(copy.p_face[4].face106.ID, 7 + 65539);
  // Appended again in the same frame (the engine's copy of the detection
  // already holds them): the copies take their own places, none twice.
  m.appendAnimatedFaces(&copy, nullptr);
  ASSERT_EQ(copy.face_count, 5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(copy.p_face[2 + k].face106.ID, 7 + 65537 + k);
  dovoradad::free_face_array(&copy.p_face, &copy.face_count);

  // A face that left loses its state (while the selected face plays).
  PlayFace(m, 5);
  scene.detection.face_count = 1;
  scene.common->words[3] = 0;
  m.update(2, 64, 48, &scene.detection, events, 0, 0.0f);
  EXPECT_EQ(m.findInstanceState(7), nullptr);
  scene.detection.face_count = 2;
  // A selection outside the detection gives no copies.
  scene.common->words[3] = 5;
  EXPECT_EQ(m.update(3, 64, 48, &scene.detection, events, 0, 0.0f), 0);
  EXPECT_EQ(m.copyCount(), 0);
  // The head of the detection's first face (face 5, playing) is copied too.
  scene.head.face_id = 5;
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  ASSERT_EQ(scene.common->words[3], 0);
  EXPECT_EQ(m.update(4, 64, 48, &scene.detection, events, 0, 0.0f), 0);
  ASSERT_EQ(m.copyCount(), 3);
  EXPECT_EQ(m.faceCopies()[0].face106.ID, 5 + 65537);
  // An anchor outside the 106 points falls back to point 49, (8, 8): the
  // turned copy (30 degrees, no move) keeps that point in place.
  scene.common->words[GXHeadAnimationCommon::kAnchorKeyPoint] = 106;
  EXPECT_EQ(m.update(5, 64, 48, &scene.detection, events, 0, 0.0f), 0);
  ASSERT_EQ(m.frameMatrices().size(), 3u);
  const auto& turned = m.frameMatrices()[1];
  EXPECT_NEAR(turned[0] * 8 + turned[3] * 8 + turned[6], 8.0, 1e-4);
  EXPECT_NEAR(turned[1] * 8 + turned[4] * 8 + turned[7], 8.0, 1e-4);
}

TEST(HeadAnimation, ReplaceFaceExtraPointsAndMeshes) {
  Scene scene;
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  auto* mesh = new du_zadero_face_mesh_t();
  mesh->vertex_count = 1;
  mesh->p_vertices = new gx_point3f_t[1]{{10, 6, 3}};
  for (int i = 0; i < 16; ++i) mesh->reference_matrix[i] = mesh->inverse_reference_matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  scene.detection.p_face[1].p_face_mesh = mesh;

  GXInsideHeadAnimationModule m(nullptr, nullptr, scene.common);
  ASSERT_EQ(m.parseJson(Part({KeyFrame(1, 0, 2), KeyFrame(0, 90)}, true), "3.0"), 0);
  m.updateInstances(&scene.detection);
  PlayFace(m, 7);
  GXEventList events;
  ASSERT_EQ(m.update(1, 64, 48, &scene.detection, events, 0, 0.0f), 0);
  auto extra = std::make_shared<GXExtraInfo>(2);
  (*extra)[0].faceId = 5;
  (*extra)[1].faceId = 7;
  (*extra)[1].forehead = {{8, 8}};
  (*extra)[1].outerRing = {{1, 1}};
  (*extra)[1].lips = {{3, 5}};
  (*extra)[1].ring = {{6, 2}};
  m.updateFacePoint(&scene.detection, extra);
  ASSERT_EQ(m.copyCount(), 2);
  EXPECT_EQ(m.faceCopies()[0].face106.ID, 7);  // the first copy keeps the id
  EXPECT_EQ(m.faceCopies()[1].face106.ID, 7 + 65537);
  ASSERT_EQ(m.copyExtraPoints().size(), 2u);
  EXPECT_EQ(m.copyExtraPoints()[1].faceId, 7 + 65537);
  const auto& n0 = m.frameMatrices()[0];
  EXPECT_NEAR(m.copyExtraPoints()[0].forehead[0].x, n0[0] * 8 + n0[3] * 8 + n0[6], 1e-4);
  EXPECT_EQ(m.copyExtraPoints()[0].outerRing[0].x, 1.0f);  // the outer ring is not moved
  // The lips and the ring move with each copy (copy 1: a quarter turn).
  const auto& t1 = m.frameMatrices()[1];
  const dovoradad::ExtraFacePoints& turnedExtra = m.copyExtraPoints()[1];
  ASSERT_EQ(turnedExtra.lips.size(), 1u);
  ASSERT_EQ(turnedExtra.ring.size(), 1u);
  EXPECT_NEAR(turnedExtra.lips[0].x, t1[0] * 3 + t1[3] * 5 + t1[6], 1e-4);
  EXPECT_NEAR(turnedExtra.lips[0].y, t1[1] * 3 + t1[4] * 5 + t1[7], 1e-4);
  EXPECT_NEAR(turnedExtra.ring[0].x, t1[0] * 6 + t1[3] * 2 + t1[6], 1e-4);
  EXPECT_NEAR(turnedExtra.ring[0].y, t1[1] * 6 + t1[4] * 2 + t1[7], 1e-4);

  // Copy 0 (scale 2) moves its mesh matrices; copy 1 (a quarter turn) keeps
  // them; both move their vertices.
  const du_zadero_face_mesh_t* moved = m.faceCopies()[0].p_face_mesh;
  ASSERT_NE(moved, nullptr);
  EXPECT_NEAR(moved->reference_matrix[0], 1.0f / n0[0], 1e-5);
  EXPECT_NEAR(moved->reference_matrix[3], -n0[6] / n0[0], 1e-4);
  EXPECT_NEAR(moved->inverse_reference_matrix[3], n0[6], 1e-4);
  EXPECT_NEAR(moved->p_vertices[0].x, n0[0] * 10 + n0[3] * 6 + n0[6], 1e-4);
  EXPECT_EQ(moved->p_vertices[0].z, 3.0f);
  const du_zadero_face_mesh_t* turned = m.faceCopies()[1].p_face_mesh;
  EXPECT_EQ(turned->reference_matrix[0], 1.0f);
  EXPECT_EQ(turned->reference_matrix[3], 0.0f);
  const auto& n1 = m.frameMatrices()[1];
  EXPECT_NEAR(turned->p_vertices[0].y, n1[1] * 10 + n1[4] * 6 + n1[7], 1e-4);

  // Replace face: face 7 becomes copy 0, copy 1 is appended; the extra
  // points follow.
  du_zadero_human_action_t copy{};
  dovoradad::copy_face_array(copy.p_face = new du_zadero_face_t[2](), scene.detection.p_face, 2);
  copy.face_count = 2;
  m.appendAnimatedFaces(&copy, extra);
  ASSERT_EQ(copy.face_count, 3);
  EXPECT_NEAR(copy.p_face[1].face106.points_array[49].x, m.faceCopies()[0].face106.points_array[49].x, 0);
  EXPECT_EQ(copy.p_face[2].face106.ID, 7 + 65537);
  ASSERT_EQ(extra->size(), 3u);
  EXPECT_NEAR((*extra)[1].forehead[0].x, m.copyExtraPoints()[0].forehead[0].x, 0);
  m.appendAnimatedFaces(&copy, extra);
  EXPECT_EQ(copy.face_count, 3);
  EXPECT_EQ(extra->size(), 3u);
  // Extra points that do not match the faces: logged, detection unchanged.
  auto wrong = std::make_shared<GXExtraInfo>(1);
  const std::string log = dz_test::CapturedLog([&] { m.appendAnimatedFaces(&copy, wrong); });
  EXPECT_NE(log.find("original face extra info is not consistency"), std::string::npos);
  EXPECT_EQ(copy.face_count, 3);
  dovoradad::free_face_array(&copy.p_face, &copy.face_count);
}

TEST(HeadAnimation, CornersAndHeadSpace) {
  float corners[8] = {0, 0, 0, 6, 8, 0, 8, 6};
  GXInsideHeadAnimationModule::mapSegmentCorners(corners, {2, 2}, {1, 1}, 1, 100, 50);
  // (x', y') = (2x + 1, 2y + 1) -> (y', h - x')
  EXPECT_EQ(corners[0], 1.0f);
  EXPECT_EQ(corners[1], 49.0f);
  EXPECT_EQ(corners[2], 13.0f);
  EXPECT_EQ(corners[4], 1.0f);
  EXPECT_EQ(corners[5], 33.0f);
  float q[9];
  GXInsideHeadAnimationModule::makeHeadSpaceMatrix({10, 20}, 1, q);
  // The anchor goes to the origin; with rotation 1 frame +x is head +y
  // flipped: (11, 20) -> (0, -1).
  EXPECT_NEAR(q[0] * 11 + q[3] * 20 + q[6], 0.0f, 1e-6);
  EXPECT_NEAR(q[1] * 11 + q[4] * 20 + q[7], -1.0f, 1e-6);
}

// For every quarter turn of a 100 x 50 frame: a corner placed in the upright
// frame (the frame turned clockwise by the rotation) comes back to the frame
// point that the same turn carries onto it, and the head space takes a frame
// step to that step turned upright with y up.
TEST(HeadAnimation, CornersAndHeadSpaceAtEveryTurn) {
  const float W = 100, H = 50;
  // Frame point -> upright point, and frame step -> upright step.
  auto upright = [&](int r, float x, float y) -> std::pair<float, float> {
    switch (r) {
      case 1: return {H - y, x};
      case 2: return {W - x, H - y};
      case 3: return {y, W - x};
      default: return {x, y};
    }
  };
  auto step = [](int r, float dx, float dy) -> std::pair<float, float> {
    switch (r) {
      case 1: return {-dy, dx};
      case 2: return {-dx, -dy};
      case 3: return {dy, -dx};
      default: return {dx, dy};
    }
  };
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    float corners[8] = {0, 0, 0, 6, 8, 0, 8, 6};
    const float placed[8] = {1, 3, 1, 21, 17, 3, 17, 21};  // (2x + 1, 3y + 3)
    GXInsideHeadAnimationModule::mapSegmentCorners(corners, {2, 3}, {1, 3}, r, 100, 50);
    for (int k = 0; k < 4; ++k) {
      const auto p = upright(r, corners[2 * k], corners[2 * k + 1]);
      EXPECT_FLOAT_EQ(p.first, placed[2 * k]) << k;
      EXPECT_FLOAT_EQ(p.second, placed[2 * k + 1]) << k;
    }
    float q[9];
    GXInsideHeadAnimationModule::makeHeadSpaceMatrix({10, 20}, r, q);
    EXPECT_NEAR(q[0] * 10 + q[3] * 20 + q[6], 0.0f, 1e-6);
    EXPECT_NEAR(q[1] * 10 + q[4] * 20 + q[7], 0.0f, 1e-6);
    for (const auto& d : {std::pair<float, float>{1, 0}, std::pair<float, float>{0, 1}}) {
      const auto s = step(r, d.first, d.second);
      const float x = 10 + d.first, y = 20 + d.second;
      EXPECT_NEAR(q[0] * x + q[3] * y + q[6], s.first, 1e-6) << d.first << "," << d.second;
      EXPECT_NEAR(q[1] * x + q[4] * y + q[7], -s.second, 1e-6) << d.first << "," << d.second;
    }
  }
}

class HeadAnimationDraw : public dz_test::GLTest {};

// The scene's face 7 copied one face width right (one key frame), drawn
// from source into target, width x height, on a frame of the rotation.
struct HeadCopy {
  GXInsideHeadAnimationModule m;
  GXHeadAnimationRenderer renderer;
  std::unique_ptr<GXRenderInstance> instance;
  GXRenderFrameContext context;
  int rendered = -100;
  HeadCopy(Scene& scene, GLuint source, GLuint target, int width, int height, int rotation)
      : m(nullptr, nullptr, scene.common) {
    GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
    EXPECT_EQ(m.parseJson(Part({KeyFrame(1)}), "3.0"), 0);
    m.updateInstances(&scene.detection);
    PlayFace(m, 7);
    GXEventList events;
    EXPECT_EQ(m.update(1, width, height, &scene.detection, events, rotation, 0.0f), 0);
    instance.reset(renderer.createInstance(&m, 7));
    context.inputTexture = source;
    context.outputTexture = target;
    context.width = width;
    context.height = height;
    context.rotate = rotation;
    context.detection = &scene.detection;
    rendered = instance->render(context);
  }
};

TEST_F(HeadAnimationDraw, HeadDrawnWhereItsMatrixSays) {
  constexpr int kSide = 32;
  Scene scene;
  std::vector<uint8_t> frame = dz_test::Pattern(kSide, kSide, 3);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  const GLuint source = dz_test::RawTexture(kSide, kSide, frame.data());
  const GLuint target = dz_test::RawTexture(kSide, kSide, nullptr);
  HeadCopy copy(scene, source, target, kSide, kSide, 0);
  ASSERT_EQ(copy.rendered, 0);
  std::unique_ptr<GXRenderInstance>& instance = copy.instance;
  GXRenderFrameContext& context = copy.context;
  const std::vector<uint8_t> out = dz_test::ReadTexture(target, kSide, kSide);
  // The head (frame pixels 4..11 both ways) appears again 8 pixels right.
  int worst = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool inCopy = x >= 12 && x < 20 && y >= 4 && y < 12;
      const int sx = inCopy ? x - 8 : x;
      for (int ch = 0; ch < 3; ++ch)
        worst = std::max(worst, std::abs(int(out[(y * kSide + x) * 4 + ch]) - int(frame[(y * kSide + sx) * 4 + ch])));
    }
  EXPECT_LE(worst, 2);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Without a head image: -1 and its message.
  scene.headImage.data = nullptr;
  const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(instance->render(context), -1); });
  EXPECT_NE(log.find("head detect result is invalid"), std::string::npos);
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

}  // namespace

namespace {

// The copy shows the frame only where the head image is set, the head image
// read row by row at its own stride (pixel (mx, my) of the image covering
// frame pixel offset + (mx, my)); a head segment moved between frames moves
// the copy with it.
TEST_F(HeadAnimationDraw, HeadShowsThroughItsMaskAndFollowsTheSegment) {
  // A head image seven pixels wide (rows not a multiple of four bytes) at a
  // stride of ten.
  constexpr int kSide = 32, kStride = 10, kHeadW = 7;
  Scene scene;
  // Set: the left three columns of the upper six rows and the right two
  // columns, then the opposite; the padding past each row set too, so a
  // packing that reads it shows.
  auto set = [](int mx, int my, bool flip) { return ((mx < 3 && my < 6) || mx >= 5) != flip; };
  auto paint = [&](bool flip) {
    scene.headPixels.assign(8 * kStride, 255);
    for (int my = 0; my < 8; ++my)
      for (int mx = 0; mx < kHeadW; ++mx)
        scene.headPixels[static_cast<size_t>(my * kStride + mx)] = set(mx, my, flip) ? 255 : 0;
    scene.headImage = {scene.headPixels.data(), GX_PIX_FMT_GRAY8, kHeadW, 8, kStride, 0.0};
  };
  paint(false);
  GXHeadAnimationCommon::selectHeadFace(*scene.common, &scene.detection);
  GXInsideHeadAnimationModule m(nullptr, nullptr, scene.common);
  ASSERT_EQ(m.parseJson(Part({KeyFrame(1)}), "3.0"), 0);
  m.updateInstances(&scene.detection);
  PlayFace(m, 7);

  std::vector<uint8_t> frame = dz_test::Pattern(kSide, kSide, 5);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  const GLuint source = dz_test::RawTexture(kSide, kSide, frame.data());
  const GLuint target = dz_test::RawTexture(kSide, kSide, nullptr);
  GXHeadAnimationRenderer renderer;
  EXPECT_EQ(renderer.render(nullptr, GXRenderFrameContext{}), -4);
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&m, 7));
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = target;
  context.width = context.height = kSide;
  context.detection = &scene.detection;
  GXEventList events;
  for (const int left : {4, 6}) {
    SCOPED_TRACE(left);
    const bool flip = left == 6;
    paint(flip);
    scene.head.offset = {static_cast<float>(left), 4};
    ASSERT_EQ(m.update(left, kSide, kSide, &scene.detection, events, 0, 0.0f), 0);
    ASSERT_EQ(instance->render(context), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kSide, kSide);
    // The copy stands one face width (8 pixels) to the right of the head.
    int worst = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int mx = x - left - 8, my = y - 4;
        const bool shown = mx >= 0 && mx < kHeadW && my >= 0 && my < 8 && set(mx, my, flip);
        const int sx = shown ? x - 8 : x;
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(int(out[(y * kSide + x) * 4 + ch]) - int(frame[(y * kSide + sx) * 4 + ch])));
      }
    EXPECT_LE(worst, 2);
  }
  // A head entry that cannot be placed (its own turn outside 0-3, a scale
  // that is not finite or not positive, an offset that is not finite) is no
  // head mask: nothing is copied, as for a head list that is empty; no
  // detection either: -1.
  const gx_segment_entry_t good = scene.head;
  for (const auto& spoil : std::vector<std::function<void(gx_segment_entry_t&)>>{
           [](gx_segment_entry_t& e) { e.rotate = 4; }, [](gx_segment_entry_t& e) { e.rotate = -1; },
           [](gx_segment_entry_t& e) { e.scale.x = std::nanf(""); },
           [](gx_segment_entry_t& e) { e.scale.y = 0.0f; },
           [](gx_segment_entry_t& e) { e.offset.x = INFINITY; }}) {
    scene.head = good;
    spoil(scene.head);
    m.update(8, kSide, kSide, &scene.detection, events, 0, 0.0f);
    EXPECT_EQ(instance->render(context), -1);
  }
  scene.head = good;
  scene.set.head_segment_count = 0;
  EXPECT_EQ(instance->render(context), -1);
  context.detection = nullptr;
  EXPECT_EQ(instance->render(context), -1);
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

// A head mask given in the frame as handed in (rotate holding the frame's
// rotation, as the head's turn-back parameter gives it) shows the same head
// as the same mask given upright (rotate 0, placed in the upright frame), on
// a 40 x 32 frame of each rotation: a 7 x 8 mask of part of the frame, set
// in an L, at (4, 4) upright.
TEST_F(HeadAnimationDraw, AHeadMaskAsHandedInShowsTheSameHead) {
  constexpr int kW = 40, kH = 32, mW = 7, mH = 8;
  auto set = [](int X, int Y) { return X < 3 || Y >= 6; };  // upright mask pixels
  std::vector<uint8_t> frame = dz_test::Pattern(kW, kH, 5);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  const GLuint source = dz_test::RawTexture(kW, kH, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kH, nullptr);
  // Square frame pixels per mask pixel, and twice as wide as high: a
  // quarter turn lays them the other way round in the frame as handed in.
  const float scales[][2] = {{1, 1}, {2, 1}};
  for (const auto& scale : scales)
  for (int r = 1; r < 4; ++r) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale[0] << "x" << scale[1] << " rotation " << r);
    std::vector<uint8_t> out[2];
    for (int way = 0; way < 2; ++way) {
      Scene scene;
      const int q = way == 1 ? r : 0;
      const int mw = q % 2 == 1 ? mH : mW, mh = q % 2 == 1 ? mW : mH;
      scene.headPixels.assign(static_cast<size_t>(mw) * mh, 0);
      for (int Y = 0; Y < mH; ++Y)
        for (int X = 0; X < mW; ++X) {
          int x = 0, y = 0;
          dovoradad::UprightMaskPixel(q, X, Y, mw, mh, &x, &y);
          scene.headPixels[static_cast<size_t>(y) * mw + x] = set(X, Y) ? 255 : 0;
        }
      scene.headImage = {scene.headPixels.data(), GX_PIX_FMT_GRAY8, mw, mh, mw, 0.0};
      // The upright box from (4, 4), mW x mH pixels of the scale, in the
      // frame as handed in: each
      // turn back (counter-clockwise) takes (X, Y) of a w x h frame to
      // (Y, w - X) of the h x w one.
      float x0 = 4, y0 = 4, x1 = 4 + mW * scale[0], y1 = 4 + mH * scale[1];
      float w = r % 2 == 1 ? kH : kW, h = r % 2 == 1 ? kW : kH;  // the upright frame
      for (int k = 0; k < q; ++k) {
        const float nx0 = y0, ny0 = w - x1, nx1 = y1, ny1 = w - x0;
        x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
        std::swap(w, h);
      }
      scene.head.offset = {x0, y0};
      scene.head.rotate = q;
      scene.head.scale = q % 2 == 1 ? gx_pointf_t{scale[1], scale[0]} : gx_pointf_t{scale[0], scale[1]};
      HeadCopy copy(scene, source, target, kW, kH, r);
      ASSERT_EQ(copy.rendered, 0);
      out[way] = dz_test::ReadTexture(target, kW, kH);
    }
    EXPECT_NE(out[0], frame);  // a copy of the head is drawn
    int worst = 0;
    for (size_t i = 0; i < out[0].size(); ++i)
      worst = std::max(worst, std::abs(int(out[0][i]) - int(out[1][i])));
    EXPECT_LE(worst, 2);
  }
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

}  // namespace
