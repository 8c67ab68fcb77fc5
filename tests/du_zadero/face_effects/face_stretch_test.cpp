// Face stretch: the grid, the control points (pose, budget, skipped
// entries), the point update against a double transcription, and the grid
// pass on GL (a dot at a control source lands on its destination, the
// frame's finest detail kept where it moves by fractions of a pixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "du_zadero_sticker.h"
#include "face_effects/face_stretch_module.h"
#include "effect/module/module_kinds.h"
#include "effect/sticker/sticker_manager.h"
#include "log_capture.h"
#include "face_effects/face_stretch_renderer.h"
#include "face_effects_kit.h"
#include "gl/frame_edge.h"
#include "gl_test_fixture.h"

namespace {

using namespace dovoradad::ar::effect;

std::vector<float> StandardStretch() {
  std::vector<float> s;
  EXPECT_TRUE(dovoradad::getFaceKeypoints(s));
  return s;
}

TEST(FaceStretchGeometry, GridCounts) {
  StretchGrid g = BuildStretchGrid(720, 1280);
  EXPECT_EQ(g.columns, 72);
  EXPECT_EQ(g.rows, 128);
  EXPECT_EQ(g.positions.size(), 2u * 73 * 129);
  EXPECT_EQ(g.indices.size(), 55296u);
  g = BuildStretchGrid(725, 1280);
  EXPECT_EQ(g.columns, 73);
  // The last column lies on the right edge, the one before it at x = 720.
  EXPECT_FLOAT_EQ(g.positions[2 * 73], 1.0f);
  EXPECT_FLOAT_EQ(g.positions[2 * 72], (720.0f - 362.5f) / 362.5f);
  EXPECT_FLOAT_EQ(g.texCoords[2 * 73], 1.0f);
  uint32_t top = 0;
  for (uint32_t i : g.indices) top = std::max(top, i);
  EXPECT_EQ(top, 74u * 129 - 1);
  // So does the last row on the bottom edge, the one before it at y = 1280.
  g = BuildStretchGrid(720, 1285);
  EXPECT_EQ(g.rows, 129);
  EXPECT_FLOAT_EQ(g.positions.back(), 1.0f);
  EXPECT_FLOAT_EQ(g.positions[g.positions.size() - 1 - 2 * 73], (1280.0f - 642.5f) / 642.5f);
  EXPECT_TRUE(BuildStretchGrid(0, 5).indices.empty());
}

TEST(FaceStretchGeometry, ControlPoints) {
  const std::vector<float> standard = StandardStretch();
  ASSERT_GE(standard.size(), 236u);
  const du_zadero_face_t face = face_effects_kit::PlacedFace(300, 400, 200, 1);
  StretchFace f;
  f.points106 = face.face106.points_array;
  f.forehead = StretchForeheadOf(f.points106, 720, 1280);
  ASSERT_EQ(f.forehead.size(), 17u);
  f.roll = 90.0f;
  const float ell = 40.0f;
  StretchControlTable table;
  // Entry 0: 40 to the right of standard point 46; entry 1: at its standard
  // point; entry 2: index 118 (skipped); entry 3 has no coordinate pair.
  table.indices = {46, 112, 118, 20};
  table.coords = {standard[92] + ell, standard[93], standard[224], standard[225], 0, 0, 5};
  StretchControls out;
  ASSERT_EQ(StretchControlPoints({f}, table, standard, 720, 1280, 256, out), 0);
  ASSERT_EQ(out.sources.size(), 2u + 4u);
  const float s = std::hypot(standard[154] - standard[148], standard[155] - standard[149]);
  const gx_pointf_t* P = face.face106.points_array;
  const float fd = std::hypot(P[77].x - P[74].x, P[77].y - P[74].y);
  EXPECT_FLOAT_EQ(out.standardEyeDistance, s);
  EXPECT_FLOAT_EQ(out.faceEyeDistance, fd);
  // Roll 90: D = S + (0, -ell f / s).
  EXPECT_FLOAT_EQ(out.sources[0].x, P[46].x);
  EXPECT_NEAR(out.destinations[0].x, P[46].x, 1e-3);
  EXPECT_NEAR(out.destinations[0].y, P[46].y - ell * fd / s, 1e-3);
  // At its standard point: unmoved; point 112 is forehead point 8.
  EXPECT_FLOAT_EQ(out.sources[1].x, f.forehead[8].x);
  EXPECT_FLOAT_EQ(out.destinations[1].x, out.sources[1].x);
  EXPECT_FLOAT_EQ(out.destinations[1].y, out.sources[1].y);
  // The corners close both lists.
  EXPECT_FLOAT_EQ(out.sources[5].x, 719.0f);
  EXPECT_FLOAT_EQ(out.destinations[5].y, 1279.0f);
  // A move down the standard face turns the same way: (0, ell) -> (ell f / s, 0).
  StretchControlTable down;
  down.indices = {46};
  down.coords = {standard[92], standard[93] + ell};
  StretchControls turned;
  ASSERT_EQ(StretchControlPoints({f}, down, standard, 720, 1280, 256, turned), 0);
  ASSERT_EQ(turned.sources.size(), 1u + 4u);
  EXPECT_NEAR(turned.destinations[0].x, P[46].x + ell * fd / s, 1e-3);
  EXPECT_NEAR(turned.destinations[0].y, P[46].y, 1e-3);
  // Upright, the move keeps its direction.
  StretchFace upright = f;
  upright.roll = 0.0f;
  ASSERT_EQ(StretchControlPoints({upright}, down, standard, 720, 1280, 256, turned), 0);
  EXPECT_NEAR(turned.destinations[0].x, P[46].x, 1e-3);
  EXPECT_NEAR(turned.destinations[0].y, P[46].y + ell * fd / s, 1e-3);
  // The points after the 106: 106 to 108 midway between P5 and P82, P27
  // and P83, P37 and P38; 116 and 117 midway between P36 and forehead
  // point 10, P39 and forehead point 6.
  StretchControlTable mids;
  for (uint16_t k : {106, 107, 108, 116, 117}) {
    mids.indices.push_back(k);
    mids.coords.insert(mids.coords.end(), {standard[2 * k], standard[2 * k + 1]});
  }
  ASSERT_EQ(StretchControlPoints({f}, mids, standard, 720, 1280, 256, turned), 0);
  ASSERT_EQ(turned.sources.size(), 5u + 4u);
  const gx_pointf_t ends[5][2] = {{P[5], P[82]}, {P[27], P[83]}, {P[37], P[38]},
                                  {P[36], f.forehead[10]}, {P[39], f.forehead[6]}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(turned.sources[k].x, (ends[k][0].x + ends[k][1].x) / 2) << k;
    EXPECT_FLOAT_EQ(turned.sources[k].y, (ends[k][0].y + ends[k][1].y) / 2) << k;
  }

  // The pose turns the direction too (the first two rows of the pose
  // matrix): Rz(-roll) Ry(yaw) Rx(pitch), built here from the three turns.
  struct Pose {
    double yaw, pitch, roll;
  } poses[] = {{30, 0, 0}, {0, 20, 0}, {0, 0, 25}, {30, -20, 15}};
  for (const Pose& pose : poses) {
    SCOPED_TRACE(testing::Message() << "yaw " << pose.yaw << " pitch " << pose.pitch << " roll " << pose.roll);
    const double a = -pose.roll * M_PI / 180, b = pose.yaw * M_PI / 180, c = pose.pitch * M_PI / 180;
    const double z[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    const double y[9] = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const double x[9] = {1, 0, 0, 0, std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c)};
    auto times = [](const double* l, const double* r, double* out) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[3 * i + j] = l[3 * i] * r[j] + l[3 * i + 1] * r[3 + j] + l[3 * i + 2] * r[6 + j];
    };
    double zy[9], want[9];
    times(z, y, zy);
    times(zy, x, want);
    float m[9];
    StretchPoseMatrix(static_cast<float>(pose.yaw), static_cast<float>(pose.pitch), static_cast<float>(pose.roll), m);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], want[i], 1e-6) << i;
  }

  // Empty tables: only the corners. A standard face without an eye distance
  // or with fewer than 118 points refuses.
  ASSERT_EQ(StretchControlPoints({f}, {}, standard, 720, 1280, 256, out), 0);
  EXPECT_EQ(out.sources.size(), 4u);
  std::vector<float> flat = standard;
  flat[154] = flat[148], flat[155] = flat[149];
  EXPECT_EQ(StretchControlPoints({f}, table, flat, 720, 1280, 256, out), -4);
  EXPECT_EQ(StretchControlPoints({f}, table, std::vector<float>(200, 1.0f), 720, 1280, 256, out), -4);
  // Short of 118 points though its eye points are there.
  EXPECT_EQ(StretchControlPoints({f}, table, std::vector<float>(standard.begin(), standard.begin() + 200), 720, 1280,
                                 256, out),
            -4);
}

TEST(FaceStretchGeometry, BudgetCutsFaces) {
  const std::vector<float> standard = StandardStretch();
  std::vector<du_zadero_face_t> faces;
  std::vector<StretchFace> inputs;
  // Widths 150, 210 and 120: the middle face has the widest eyes.
  const float widths[3] = {150, 210, 120};
  for (int i = 0; i < 3; ++i) faces.push_back(face_effects_kit::PlacedFace(100.0f + 200 * i, 300, widths[i], i));
  for (const du_zadero_face_t& face : faces) {
    StretchFace f;
    f.points106 = face.face106.points_array;
    f.forehead = StretchForeheadOf(f.points106, 720, 1280);
    inputs.push_back(f);
  }
  StretchControlTable table;
  for (int j = 0; j < 60; ++j) {
    table.indices.push_back(static_cast<uint16_t>(j));
    table.coords.insert(table.coords.end(), {standard[2 * j] + 3, standard[2 * j + 1]});
  }
  // Face 1: 120 + 60 fit 256; face 2: 240 + 80 do not.
  StretchControls out;
  ASSERT_EQ(StretchControlPoints(inputs, table, standard, 720, 1280, 256, out), 0);
  EXPECT_EQ(out.facesUsed, 2);
  EXPECT_EQ(out.sources.size(), 124u);
  // A budget of exactly 180 still takes face 1; one below it does not.
  ASSERT_EQ(StretchControlPoints(inputs, table, standard, 720, 1280, 180, out), 0);
  EXPECT_EQ(out.facesUsed, 2);
  ASSERT_EQ(StretchControlPoints(inputs, table, standard, 720, 1280, 179, out), 0);
  EXPECT_EQ(out.facesUsed, 1);
  ASSERT_EQ(StretchControlPoints(inputs, table, standard, 720, 1280, 4096, out), 0);
  EXPECT_EQ(out.facesUsed, 3);
  // The reach of the move follows the widest eyes of the faces used.
  const gx_pointf_t* wide = faces[1].face106.points_array;
  EXPECT_FLOAT_EQ(out.largestEyeDistance, std::hypot(wide[77].x - wide[74].x, wide[77].y - wide[74].y));
}

struct P2 {
  double x, y;
};

P2 ReferenceMove(P2 v, const std::vector<P2>& p, const std::vector<P2>& q, double eps) {
  std::vector<double> w(p.size());
  double sw = 0;
  P2 ps{0, 0}, qs{0, 0};
  for (size_t i = 0; i < p.size(); ++i) {
    w[i] = 1.0 / (eps + 0.25 * ((p[i].x - v.x) * (p[i].x - v.x) + (p[i].y - v.y) * (p[i].y - v.y)));
    sw += w[i];
    ps = {ps.x + w[i] * p[i].x, ps.y + w[i] * p[i].y};
    qs = {qs.x + w[i] * q[i].x, qs.y + w[i] * q[i].y};
  }
  ps = {ps.x / sw, ps.y / sw};
  qs = {qs.x / sw, qs.y / sw};
  const P2 d{v.x - ps.x, v.y - ps.y};
  double g = 0, k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2 ph{p[i].x - ps.x, p[i].y - ps.y}, qh{q[i].x - qs.x, q[i].y - qs.y};
    const double dot = d.x * ph.x + d.y * ph.y, cross = d.x * ph.y - d.y * ph.x;
    g += w[i] * (qh.x * dot + qh.y * cross);
    k += w[i] * (qh.y * dot - qh.x * cross);
  }
  const double n = std::hypot(g, k), len = std::hypot(d.x, d.y);
  return {qs.x + len * g / n, qs.y + len * k / n};
}

TEST(FaceStretchGeometry, PointUpdateMatchesDoubleTranscription) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0.0f, 700.0f), shift(-25.0f, 25.0f);
  std::vector<gx_pointf_t> p, q;
  std::vector<P2> pd, qd;
  for (int i = 0; i < 100; ++i) {
    p.push_back({pos(rng), pos(rng)});
    q.push_back({p.back().x + shift(rng), p.back().y + shift(rng)});
    pd.push_back({p.back().x, p.back().y});
    qd.push_back({q.back().x, q.back().y});
  }
  const float eps = StretchEpsilon(720, 1280, 150.0f, 190.0f);
  EXPECT_NEAR(eps, 720.0 * 1280 / 1000500.0 * 500.0 * ((150.0 / 720) / (190.0 / 750)), 1e-3);
  // Even and odd numbers of controls (an odd set's last control counts too).
  for (const size_t count : {size_t{100}, size_t{99}}) {
    SCOPED_TRACE(count);
    const std::vector<gx_pointf_t> pc(p.begin(), p.begin() + count), qc(q.begin(), q.begin() + count);
    const std::vector<P2> pdc(pd.begin(), pd.begin() + count), qdc(qd.begin(), qd.begin() + count);
    for (int k = 0; k < 200; ++k) {
      const gx_pointf_t v{pos(rng), pos(rng)};
      const gx_pointf_t got = StretchMovePoint(v, pc, qc, eps);
      const P2 want = ReferenceMove({v.x, v.y}, pdc, qdc, eps);
      ASSERT_NEAR(got.x, want.x, 0.01);
      ASSERT_NEAR(got.y, want.y, 0.01);
    }
  }
  // Epsilon 0 at a control point, the first, the last or any: its
  // destination. The face scale clamps.
  for (const size_t j : {size_t{0}, size_t{7}, size_t{99}}) {
    const gx_pointf_t at = StretchMovePoint(p[j], p, q, 0.0f);
    EXPECT_EQ(at.x, q[j].x) << j;
    EXPECT_EQ(at.y, q[j].y) << j;
  }
  EXPECT_FLOAT_EQ(StretchEpsilon(100, 100, 1e9f, 1.0f), 100.0f * 100 / 1000500.0f * 500.0f);
  EXPECT_EQ(StretchEpsilon(100, 100, -5.0f, 1.0f), 0.0f);
  // Where the rotation part vanishes (v = p* of a symmetric set): q*.
  const std::vector<gx_pointf_t> sp = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  const std::vector<gx_pointf_t> sq = {{1, 1}, {11, 1}, {1, 11}, {11, 11}};
  const gx_pointf_t centre = StretchMovePoint({5, 5}, sp, sq, 1.0f);
  EXPECT_NEAR(centre.x, 6.0f, 1e-5);
  EXPECT_NEAR(centre.y, 6.0f, 1e-5);
}

// The faces' points go where the grid takes their picture: the rigid map
// near the faces' control points, nothing far from them, and on the frame's
// edge only along it.
TEST(FaceStretchGeometry, FrameMapFadesAwayFromFacesAndKeepsTheBorder) {
  StretchControls c;
  c.sources = {{50, 10}, {60, 30}};
  c.destinations = {{50, 2}, {66, 30}};
  for (const gx_pointf_t corner : {gx_pointf_t{0, 0}, gx_pointf_t{0, 199}, gx_pointf_t{199, 0}, gx_pointf_t{199, 199}}) {
    c.sources.push_back(corner);
    c.destinations.push_back(corner);
  }
  c.largestEyeDistance = 20.0f;
  const StretchFrameMap map(c, 5.0f, 200, 200);
  const StretchReach& reach = map.reach();
  EXPECT_FLOAT_EQ(reach.inner, 10.0f + 8.0f);
  EXPECT_FLOAT_EQ(reach.outer, reach.inner + 24.0f);
  // The largest move counts wherever it stands among the face's controls.
  StretchControls swapped = c;
  std::swap(swapped.sources[0], swapped.sources[1]);
  std::swap(swapped.destinations[0], swapped.destinations[1]);
  EXPECT_FLOAT_EQ(StretchReachOf(swapped).inner, 10.0f + 8.0f);
  // Within the inner reach and away from the edge: the rigid map itself.
  const gx_pointf_t near = map({60, 34});
  const gx_pointf_t rigid = StretchMovePoint({60, 34}, c.sources, c.destinations, 5.0f);
  EXPECT_NEAR(near.x, rigid.x, 1e-4);
  EXPECT_NEAR(near.y, rigid.y, 1e-4);
  EXPECT_GT(std::hypot(near.x - 60, near.y - 34), 3.0f);
  // Beyond the outer reach: unmoved, though the rigid map moves it.
  const gx_pointf_t far = map({150, 150});
  EXPECT_EQ(far.x, 150.0f);
  EXPECT_EQ(far.y, 150.0f);
  EXPECT_GT(std::hypot(StretchMovePoint({150, 150}, c.sources, c.destinations, 5.0f).x - 150.0f, 0.0f), 0.5f);
  // On the top edge and off the frame: no move across the edge.
  EXPECT_EQ(map({50, 0}).y, 0.0f);
  EXPECT_EQ(map({50, -3}).y, -3.0f);
  // Half way through the edge band: half the move across it.
  const gx_pointf_t half = map({50, 0.5f + dovoradad::kFrameEdgeBand / 2});
  const gx_pointf_t full = StretchMovePoint({50, 0.5f + dovoradad::kFrameEdgeBand / 2}, c.sources, c.destinations, 5.0f);
  EXPECT_NEAR(half.y - (0.5f + dovoradad::kFrameEdgeBand / 2), (full.y - (0.5f + dovoradad::kFrameEdgeBand / 2)) / 2, 1e-3);
  EXPECT_NEAR(half.x, full.x, 1e-3);
  // A point well inside that a control drags past the right or the bottom
  // edge stops on that edge.
  const struct {
    gx_pointf_t source, destination, probe;
    bool alongX;
  } pushes[] = {{{170, 100}, {230, 100}, {175, 100}, true}, {{100, 170}, {100, 230}, {100, 175}, false}};
  for (const auto& push : pushes) {
    StretchControls out;
    out.sources = {push.source};
    out.destinations = {push.destination};
    for (const gx_pointf_t corner : {gx_pointf_t{0, 0}, gx_pointf_t{0, 199}, gx_pointf_t{199, 0}, gx_pointf_t{199, 199}}) {
      out.sources.push_back(corner);
      out.destinations.push_back(corner);
    }
    out.largestEyeDistance = 20.0f;
    const gx_pointf_t moved = StretchFrameMap(out, 5.0f, 200, 200)(push.probe);
    EXPECT_EQ(push.alongX ? moved.x : moved.y, 200.0f) << push.alongX;
  }
}

// The sticker's array parameters reach a face stretch module the engine
// made: triples replace its tables; moved points are there only after a
// drawn frame.
TEST(FaceStretchExports, ArrayParametersSetAndGet) {
  // Links the kinds table (a taken type is not added twice).
  RegisterModuleKinds(ModuleKinds());
  du_zadero_sticker_handle_t handle = nullptr;
  ASSERT_EQ(du_zadero_sticker_create(&handle), 0);
  int id = -1;
  ASSERT_EQ(du_zadero_sticker_create_module(handle, 14, 1, &id), 0);
  auto* engine = static_cast<GXStickerManager*>(handle);
  auto* stretch = dynamic_cast<GXInsideFaceStretchModule*>(engine->getPackageManager()->getModule(id));
  ASSERT_NE(stretch, nullptr);
  const float triples[6] = {46.0f, 300.0f, 500.0f, 200.7f, 1.0f, 2.0f};
  ASSERT_EQ(du_zadero_sticker_set_param_array(handle, id, 3, triples, 6), 0);
  EXPECT_EQ(stretch->controlTable().indices, (std::vector<uint16_t>{46, 200}));
  EXPECT_EQ(stretch->controlTable().coords, (std::vector<float>{300, 500, 1, 2}));
  EXPECT_TRUE(stretch->configured());
  float out[4] = {-1, -1, -1, -1};
  const std::string log = dz_test::CapturedLog(
      [&] { EXPECT_EQ(du_zadero_sticker_get_param_array(handle, id, 3, 4, out), 0); });
  EXPECT_NE(log.find("FaceStretch: no new points are available."), std::string::npos);
  EXPECT_EQ(out[0], -1.0f);
  stretch->setOutputPoints({1, 2, 3, 4, 5});
  ASSERT_EQ(du_zadero_sticker_get_param_array(handle, id, 3, 4, out), 0);
  EXPECT_EQ(out[3], 4.0f);
  // The other kinds are made by the engine too.
  for (int type : {4, 10, 11}) EXPECT_EQ(du_zadero_sticker_create_module(handle, type, 1, &id), 0) << type;
  du_zadero_sticker_destroy(handle);
}

class FaceStretchDraw : public dz_test::GLTest {};

struct StretchScene {
  static constexpr int kS = 128;
  std::vector<gx_pointf_t> extras;
  std::vector<du_zadero_face_t> faces;
  du_zadero_human_action_t detection{};
  GLuint input = 0, output = 0;
  std::vector<uint8_t> frame;

  explicit StretchScene(int faceCount, std::vector<uint8_t> picture = {}) {
    for (int i = 0; i < faceCount; ++i)
      faces.push_back(face_effects_kit::PlacedFace(64.5f + 40.0f * i, 64.5f, 60.0f, 10 + i));
    detection.p_face = faces.data();
    detection.face_count = faceCount;
    frame = picture.empty() ? face_effects_kit::DotFrame(kS, kS, 64, 64) : std::move(picture);
    input = dz_test::RawTexture(kS, kS, frame.data());
    output = dz_test::RawTexture(kS, kS, nullptr);
  }
  ~StretchScene() {
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
  }
  int render(FaceStretchRenderer& renderer, GXInsideFaceStretchModule& module, int target) {
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, target));
    instance->setTargetId(target);
    GXRenderFrameContext c = face_effects_kit::Context(input, output, kS, kS, &detection);
    return instance->render(c);
  }
};

TEST_F(FaceStretchDraw, DotMovesToDestination) {
  const std::vector<float> standard = StandardStretch();
  for (int solution : {1, 2}) {
    SCOPED_TRACE(solution);
    GXInsideFaceStretchModule module(nullptr, nullptr);
    Json part = {{"ctrlPointIndexTable", {46}},
                 {"ctrlPointCoordTable", {standard[92] + 60.0f, standard[93] - 80.0f}}};
    ASSERT_EQ(module.parseJson(part, "3.0"), 0);
    module.applyPatch("patch1", Json{{"solution", solution}});
    EXPECT_EQ(module.solution(), solution);
    float before[2];
    EXPECT_FALSE(module.getNewPoints(2, before));
    StretchScene scene(1);
    FaceStretchRenderer renderer;
    ASSERT_EQ(scene.render(renderer, module, 10), 0);
    EXPECT_EQ(renderer.drawCalls(), 2);  // the frame's copy, the grid
    ASSERT_EQ(renderer.controls().sources.size(), 5u);
    const gx_pointf_t D = renderer.controls().destinations[0];
    EXPECT_GT(std::hypot(D.x - 64.5f, D.y - 64.5f), 5.0f);
    const gx_pointf_t dot = face_effects_kit::RedCentroid(dz_test::ReadTexture(scene.output, 128, 128), 128, 128);
    EXPECT_NEAR(dot.x, D.x, 2.0f);
    EXPECT_NEAR(dot.y, D.y, 2.0f);
    // The face's points follow; the moved points are published.
    EXPECT_NEAR(scene.faces[0].face106.points_array[46].x, D.x, 1.0f);
    EXPECT_NEAR(scene.faces[0].face106.points_array[46].y, D.y, 1.0f);
    float published[212];
    ASSERT_TRUE(module.getNewPoints(212, published));
    EXPECT_EQ(published[92], scene.faces[0].face106.points_array[46].x);
    EXPECT_FALSE(module.getNewPoints(213, published));
  }
}

// Mean squared Laplacian of the green channel over a block.
double BlockDetail(const std::vector<uint8_t>& rgba, int x0, int y0, int side) {
  auto g = [&](int x, int y) { return static_cast<double>(rgba[(static_cast<size_t>(y) * 128 + x) * 4 + 1]); };
  double sum = 0.0;
  for (int y = y0; y < y0 + side; ++y)
    for (int x = x0; x < x0 + side; ++x) {
      const double l = g(x - 1, y) + g(x + 1, y) + g(x, y - 1) + g(x, y + 1) - 4 * g(x, y);
      sum += l * l;
    }
  return sum / (side * side);
}

// Fine detail, as skin and hair have: two waves of about a third of a
// cycle per pixel, across each other.
std::vector<uint8_t> FineFrame() {
  std::vector<uint8_t> f(128 * 128 * 4, 255);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const double v = 128 + 55 * std::sin(2 * M_PI * (0.30 * x + 0.11 * y)) +
                       55 * std::sin(2 * M_PI * (-0.12 * x + 0.31 * y));
      for (int c = 0; c < 3; ++c) f[(static_cast<size_t>(y) * 128 + x) * 4 + c] = static_cast<uint8_t>(std::lround(v));
    }
  return f;
}

// Blocks the map moves by fractions of a pixel, without stretching them,
// keep their fine detail: a bilinear tap leaves 40-70 % of it, the Lanczos
// kernel 77 % or more. (Where the map stretches a block, its detail goes
// with the stretch, not with the tap.)
TEST_F(FaceStretchDraw, FrameKeepsItsFinestDetailWhereItMovesALittle) {
  const std::vector<float> standard = StandardStretch();
  GXInsideFaceStretchModule module(nullptr, nullptr);
  Json part = {{"ctrlPointIndexTable", {46}},
               {"ctrlPointCoordTable", {standard[92] + 60.0f, standard[93] - 80.0f}}};
  ASSERT_EQ(module.parseJson(part, "3.0"), 0);
  StretchScene scene(1, FineFrame());
  FaceStretchRenderer renderer;
  ASSERT_EQ(scene.render(renderer, module, 10), 0);
  const StretchControls& c = renderer.controls();
  const StretchFrameMap map(c, StretchEpsilon(128, 128, c.faceEyeDistance, c.standardEyeDistance), 128, 128);
  const std::vector<uint8_t> out = dz_test::ReadTexture(scene.output, 128, 128);
  int moved = 0;
  for (int y0 = 1; y0 + 14 < 128; y0 += 14)
    for (int x0 = 1; x0 + 14 < 128; x0 += 14) {
      // The map's move across the block: nearly one shift, below a pixel.
      const float cx = x0 + 7.0f, cy = y0 + 7.0f;
      const gx_pointf_t m = map({cx, cy});
      if (std::hypot(m.x - cx, m.y - cy) > 1.0f) continue;
      bool even = true;
      for (const gx_pointf_t d : {gx_pointf_t{7, 0}, gx_pointf_t{0, 7}}) {
        const gx_pointf_t a = map({cx + d.x, cy + d.y}), b = map({cx - d.x, cy - d.y});
        even = even && std::hypot(a.x - b.x - 2 * d.x, a.y - b.y - 2 * d.y) < 0.1f * 14;
      }
      if (!even) continue;
      const double before = BlockDetail(scene.frame, x0, y0, 14);
      const double after = BlockDetail(out, x0, y0, 14);
      bool changed = false;
      for (int y = y0; y < y0 + 14 && !changed; ++y)
        changed = !std::equal(&out[(static_cast<size_t>(y) * 128 + x0) * 4],
                              &out[(static_cast<size_t>(y) * 128 + x0 + 14) * 4],
                              &scene.frame[(static_cast<size_t>(y) * 128 + x0) * 4]);
      if (!changed) continue;
      ++moved;
      EXPECT_GE(after, 0.7 * before) << "block at " << x0 << ", " << y0;
    }
  EXPECT_GE(moved, 20);
}

TEST_F(FaceStretchDraw, SecondFaceBudgetAndSolutionPassThrough) {
  GXInsideFaceStretchModule module(nullptr, nullptr);
  // Array parameters: two triples replace the part's tables.
  module.setNewPoints({46, 43}, {300.0f, 500.0f, 310.0f, 400.0f});
  ASSERT_EQ(module.controlTable().indices.size(), 2u);
  EXPECT_TRUE(module.configured());
  {
    // The second face's instance passes the frame through.
    StretchScene scene(2);
    FaceStretchRenderer renderer;
    ASSERT_EQ(scene.render(renderer, module, 11), 0);
    EXPECT_EQ(renderer.drawCalls(), 1);
    EXPECT_EQ(dz_test::ReadTexture(scene.output, 128, 128), scene.frame);
    EXPECT_EQ(scene.faces[0].face106.points_array[46].x, 64.5f);
  }
  // A budget the control points do not fit, and a solution without a
  // program: the frame is copied and the pass refused.
  std::vector<uint16_t> many;
  std::vector<float> coords;
  for (int j = 0; j < 60; ++j) {
    many.push_back(static_cast<uint16_t>(j));
    coords.insert(coords.end(), {100.0f, 100.0f});
  }
  module.setNewPoints(std::vector<int16_t>(many.begin(), many.end()), coords);
  // Each control point takes two vectors: 64 of them (and 8 others) do not
  // fit 100.
  for (int c = 0; c < 3; ++c) {
    StretchScene scene(1);
    FaceStretchRenderer renderer;
    if (c == 0) renderer.setUniformBudget(64);
    if (c == 1) renderer.setUniformBudget(100);
    if (c == 2) module.applyPatch("patch1", Json{{"solution", 3}});
    EXPECT_EQ(scene.render(renderer, module, 10), -4);
    EXPECT_EQ(dz_test::ReadTexture(scene.output, 128, 128), scene.frame);
  }
  // Budget 256 with three faces: the third gets no control points, but the
  // pass draws and every face's points are updated.
  module.applyPatch("patch1", Json{{"solution", 1}});
  StretchScene scene(3);
  FaceStretchRenderer renderer;
  renderer.setUniformBudget(256);
  ASSERT_EQ(scene.render(renderer, module, 10), 0);
  EXPECT_EQ(renderer.controls().facesUsed, 2);
  EXPECT_EQ(renderer.programControlCount(), 124);
}

// Forehead points that travel with the frame stand in for the ones worked
// out from the 106 points; after the pass they, and the ring's, follow the
// picture like the face's own points.
TEST_F(FaceStretchDraw, TravellingForeheadControlsAndFollows) {
  const std::vector<float> standard = StandardStretch();
  GXInsideFaceStretchModule module(nullptr, nullptr);
  // Index 112 is forehead point 8.
  Json part = {{"ctrlPointIndexTable", {112}},
               {"ctrlPointCoordTable", {standard[224] + 60.0f, standard[225] - 80.0f}}};
  ASSERT_EQ(module.parseJson(part, "3.0"), 0);
  StretchScene scene(1);
  auto extra = std::make_shared<GXExtraInfo>(1);
  for (gx_pointf_t p : StretchForeheadOf(scene.faces[0].face106.points_array, StretchScene::kS, StretchScene::kS))
    (*extra)[0].forehead.push_back({p.x + 3.0f, p.y + 2.0f});
  const gx_pointf_t source = (*extra)[0].forehead[8];
  (*extra)[0].ring = {source, {2.0f, 2.0f}};
  // The face's extra points, the first and the last at the control.
  std::vector<gx_pointf_t> extras(134, gx_pointf_t{2.0f, 2.0f});
  extras.front() = extras.back() = source;
  scene.faces[0].p_extra_face_points = extras.data();
  scene.faces[0].extra_face_points_count = 134;
  FaceStretchRenderer renderer;
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 10));
  instance->setTargetId(10);
  GXRenderFrameContext c = face_effects_kit::Context(scene.input, scene.output, StretchScene::kS, StretchScene::kS, &scene.detection);
  c.extraInfo = extra;
  ASSERT_EQ(instance->render(c), 0);
  ASSERT_EQ(renderer.controls().sources.size(), 5u);
  EXPECT_EQ(renderer.controls().sources[0].x, source.x);
  EXPECT_EQ(renderer.controls().sources[0].y, source.y);
  const gx_pointf_t D = renderer.controls().destinations[0];
  EXPECT_GT(std::hypot(D.x - source.x, D.y - source.y), 5.0f);
  for (const gx_pointf_t moved : {(*extra)[0].forehead[8], (*extra)[0].ring[0], extras.front(), extras.back()}) {
    EXPECT_NEAR(moved.x, D.x, 1.0f);
    EXPECT_NEAR(moved.y, D.y, 1.0f);
  }
  // Far from the face's control: where it was.
  EXPECT_EQ((*extra)[0].ring[1].x, 2.0f);
  EXPECT_EQ((*extra)[0].ring[1].y, 2.0f);
  EXPECT_EQ(extras[1].x, 2.0f);
  // A frame without pixels: no grid, the pass refused.
  c.width = 0;
  EXPECT_EQ(instance->render(c), -4);
}

}  // namespace
