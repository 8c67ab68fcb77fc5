// The sticker engine on a surfaceless GL context: its clock, the empty
// frame, argument checks, camera smoothing, animal conversion, package
// operations and a scripted package driven by generated detections through
// transitions, package callbacks and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/module/module_hooks.h"
#include "effect/module/module_kinds.h"
#include "effect/sticker/sticker_manager.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/pnp_solver.h"
#include "head_pose/pose_calculator.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "module_test_kit.h"
#include "render_kit.h"

namespace {

using namespace dovoradad::ar::effect;

constexpr int kSize = 16;

class StickerManagerTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    input_ = dz_test::Pattern(kSize, kSize, 4);
    for (size_t i = 0; i < input_.size(); ++i) input_[i] = (i % 4 == 3) ? 255 : input_[i] % 100;
    in_ = dz_test::RawTexture(kSize, kSize, input_.data());
    const std::vector<uint8_t> junk = dz_test::Pattern(kSize, kSize, 7);
    out_ = dz_test::RawTexture(kSize, kSize, junk.data());
  }
  void TearDown() override {
    glDeleteTextures(1, &in_);
    glDeleteTextures(1, &out_);
    GLTest::TearDown();
  }
  int frame(GXStickerManager& manager, const du_zadero_human_action_t* detection,
            const du_zadero_input_params* input = nullptr) {
    return manager.processFrame(in_, kSize, kSize, 0, 0, false, detection, input, out_, nullptr,
                                nullptr);
  }
  std::vector<uint8_t> output() { return dz_test::ReadTexture(out_, kSize, kSize); }

  std::vector<uint8_t> input_;
  GLuint in_ = 0, out_ = 0;
};

TEST_F(StickerManagerTest, EmptyFrameCopiesTheInputAndCountsFrames) {
  GXStickerManager manager;
  du_zadero_human_action_t none{};
  EXPECT_EQ(frame(manager, &none), 0);
  EXPECT_EQ(output(), input_);
  EXPECT_EQ(manager.getFrameIndex(), 1);
  EXPECT_EQ(manager.getElapsedMs(), 0.0);
  EXPECT_EQ(frame(manager, &none), 0);
  EXPECT_EQ(manager.getFrameIndex(), 2);
  EXPECT_GE(manager.getElapsedMs(), 0.0);

  // The caller's clock, once set, holds for the frames after it.
  manager.setFrameTime(40, 1000.0);
  manager.setFrameTime(41, 1033.0);
  EXPECT_EQ(frame(manager, &none), 0);
  EXPECT_EQ(frame(manager, &none), 0);
  EXPECT_EQ(manager.getFrameIndex(), 41);
  EXPECT_DOUBLE_EQ(manager.getElapsedMs(), 33.0);

  // The caller's first time is where its clock starts: no time has passed.
  GXStickerManager fresh;
  fresh.setFrameTime(5, 2000.0);
  EXPECT_EQ(fresh.getElapsedMs(), 0.0);
  fresh.setFrameTime(6, 2040.0);
  EXPECT_DOUBLE_EQ(fresh.getElapsedMs(), 40.0);
}

TEST_F(StickerManagerTest, BadSizesAndReadBackArgumentsAreRefused) {
  GXStickerManager manager;
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  struct Case {
    int width, height;
  } sizes[] = {{0, kSize}, {kSize, 0}, {-3, kSize}, {kSize, -1}};
  for (const Case& c : sizes) {
    EXPECT_EQ(manager.processFrame(in_, c.width, c.height, 0, 0, false, nullptr, nullptr, out_,
                                   nullptr, nullptr),
              -1);
    EXPECT_EQ(manager.render(in_, c.width, c.height, 0, 0, false, nullptr, nullptr, out_, nullptr,
                             nullptr, nullptr),
              -1);
    EXPECT_EQ(manager.readPixels(out_, c.width, c.height, pixels.data(), 6), -1);
    EXPECT_EQ(manager.UpdateMask(nullptr, nullptr, c.width, c.height, 0), -1);
  }
  EXPECT_EQ(manager.readPixels(0, kSize, kSize, pixels.data(), 6), -1);
  EXPECT_EQ(manager.readPixels(out_, kSize, kSize, nullptr, 6), -1);
  EXPECT_EQ(manager.getFrameIndex(), 0);
  EXPECT_EQ(manager.readPixels(in_, kSize, kSize, pixels.data(), 6), 0);
  EXPECT_EQ(pixels, input_);
}

TEST(CameraSmoothing, Steps) {
  const float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float s = std::sqrt(0.5f);
  const float q[4] = {0.0f, s, 0.0f, s};
  const float minusP[4] = {0.0f, 0.0f, 0.0f, -1.0f};
  float out[4];
  // n = 1: the input itself.
  SlerpCameraQuaternion(p, q, 1, out);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q[i], 1e-6f);
  // Equal unit quaternions stay.
  SlerpCameraQuaternion(q, q, 4, out);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q[i], 1e-6f);
  // d = -1: linear weights with b negated: 0.75 p - 0.25 (-p) = p.
  SlerpCameraQuaternion(p, minusP, 4, out);
  EXPECT_NEAR(out[3], 1.0f, 1e-6f);
  // A quarter of the way along a 90-degree arc.
  SlerpCameraQuaternion(p, q, 4, out);
  const double theta = std::acos(static_cast<double>(s));
  EXPECT_NEAR(out[1], std::sin(0.25 * theta) / std::sin(theta) * s, 1e-6);
}

TEST(AnimalConversion, KindsAndShortFaces) {
  std::vector<gx_pointf_t> points(120);
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = {static_cast<float>(i), static_cast<float>(2 * i)};
  struct Case {
    int kind, count;
    int id;            // expected: face 2 past its kind's offset
    float p16x, p74x;  // expected x of face points 16 and 74
  } cases[] = {
      {0, 14, 100002, 0.0f, 9.5f},     // cat: key 0, midpoint of 9 and 10
      {10, 61, 200002, 8.0f, 37.0f},   // dog: key 8, midpoint of 34 and 40
      {10, 20, 200002, 8.0f, 74.0f},   // short dog face: 74 keeps its zero-filled value
      {3, 120, 0, 16.0f, 74.0f},       // other kind: copied points only
      {0, 10, 100002, 0.0f, 0.0f},     // short cat face: 74 not reachable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 1000 + c.count);
    gx_animal_face_t face{};
    face.id = 2;
    face.animal_type = c.kind;
    face.p_key_points = points.data();
    face.key_points_count = c.count;
    face.yaw = 7.0f;
    du_zadero_106_t out{};
    ASSERT_TRUE(ConvertAnimalFace(&face, &out));
    EXPECT_FLOAT_EQ(out.points_array[16].x, c.p16x);
    const float expected74 = c.count <= 74 && c.p74x == 74.0f ? 0.0f : c.p74x;
    EXPECT_FLOAT_EQ(out.points_array[74].x, expected74);
    EXPECT_EQ(out.points_array[106 - 1].x, c.count >= 106 ? 105.0f : 0.0f);
    EXPECT_EQ(out.yaw, 7.0f);
    EXPECT_EQ(out.ID, c.id);
  }
  // A whole cat face: every mapped point, the eye distance between points 74
  // and 77 as converted, and the face's own values.
  gx_animal_face_t cat{};
  cat.animal_type = 0;
  cat.p_key_points = points.data();
  cat.key_points_count = 14;
  cat.score = 0.75f;
  cat.rect = {1, 2, 30, 40};
  cat.pitch = 3.0f;
  cat.roll = -4.0f;
  du_zadero_106_t out{};
  ASSERT_TRUE(ConvertAnimalFace(&cat, &out));
  const struct {
    int point;
    float x;
  } mapped[] = {{0, 1.0f}, {16, 0.0f}, {32, 8.0f}, {46, 13.0f}, {74, 9.5f}, {77, 11.5f}};
  for (const auto& m : mapped) {
    EXPECT_FLOAT_EQ(out.points_array[m.point].x, m.x) << m.point;
    EXPECT_FLOAT_EQ(out.points_array[m.point].y, 2 * m.x) << m.point;
  }
  EXPECT_FLOAT_EQ(out.eye_dist, std::sqrt(2.0f * 2.0f + 4.0f * 4.0f));
  EXPECT_EQ(out.score, 0.75f);
  EXPECT_EQ(out.rect.left, 1);
  EXPECT_EQ(out.rect.bottom, 40);
  EXPECT_EQ(out.pitch, 3.0f);
  EXPECT_EQ(out.roll, -4.0f);
  // A cat face of 8 key points has no key 8: point 32 stays unfilled.
  cat.key_points_count = 8;
  out = du_zadero_106_t{};
  ASSERT_TRUE(ConvertAnimalFace(&cat, &out));
  EXPECT_EQ(out.points_array[32].x, 0.0f);
  EXPECT_FALSE(ConvertAnimalFace(nullptr, nullptr));

  // The engine converts exactly the faces of the count it is given; a
  // negative count or a missing list is no face.
  std::vector<gx_animal_face_t> faces(2, cat);
  faces[1].animal_type = 10;
  faces[1].id = 3;
  GXStickerManager manager;
  manager.setAnimalFaces(faces.data(), 2);
  ASSERT_EQ(manager.getConvertedAnimalFaces().size(), 2u);
  EXPECT_EQ(manager.getConvertedAnimalFaces()[0].face106.ID, 100000);
  EXPECT_EQ(manager.getConvertedAnimalFaces()[1].face106.ID, 200003);
  manager.setAnimalFaces(faces.data(), -1);
  EXPECT_TRUE(manager.getConvertedAnimalFaces().empty());
  manager.setAnimalFaces(nullptr, 2);
  EXPECT_TRUE(manager.getConvertedAnimalFaces().empty());
}

TEST_F(StickerManagerTest, PackageOperationsAndArguments) {
  GXStickerManager manager;
  int32_t id = 7;
  const char few[4] = {'P', 'K', 3, 4};
  EXPECT_EQ(manager.addPackage("", few, 4, &id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(manager.addPackage("", few, -5, &id), -1);
  EXPECT_EQ(manager.changePackage(nullptr, few, 3, &id), -1);
  EXPECT_EQ(manager.changePackage(nullptr, nullptr, 0, &id), 0);
  EXPECT_EQ(manager.changePackage("/nonexistent/pkg.zip", nullptr, 0, &id), -7);

  const std::string zip = dz_test::ZipOf(
      {{"a/a.json", R"({"version":"3.0","parts":{"s":{}}})"}});
  dz_test::ScopedScriptedKinds kinds({{0, dz_test::ScriptedKind{}}});
  ASSERT_EQ(manager.addPackage("", zip.data(), static_cast<int64_t>(zip.size()), &id), 0);
  EXPECT_TRUE(manager.hasPackage(id));
  EXPECT_EQ(manager.getPackageName(id), "a");
  // The same name again: refused by the store.
  EXPECT_EQ(manager.addPackage("", zip.data(), static_cast<int64_t>(zip.size()), nullptr), -33);

  const int32_t module = manager.findModuleInPackage(id, "s");
  ASSERT_GE(module, 0);
  struct ParamCase {
    int32_t moduleId, type, value;
    int result;
  } params[] = {{module, 0, 300, 0},   {module, 5, 1, -1},    {module, -2, 1, -1},
                {-99, 150, 1, -1},     {module, 150, 1, 0},   {module, 200, 9, 0}};
  for (const ParamCase& c : params) EXPECT_EQ(manager.setParamInt(c.moduleId, c.type, c.value), c.result);
  EXPECT_FLOAT_EQ(manager.getZipManager()->GetMemoryBudget(), 300.0f);
  EXPECT_EQ(manager.setParamStr(0, 6, "done"), 0);
  EXPECT_EQ(manager.setParamStr(0, 7, "x"), -1);
  int bits = -1;
  EXPECT_EQ(manager.getNeededInputParams(nullptr), -1);
  EXPECT_EQ(manager.getNeededInputParams(&bits), 0);

  manager.protectPackage(id);
  manager.removeAllPackages();
  EXPECT_TRUE(manager.hasPackage(id));
  manager.unprotectPackage(id);
  // Removal lists wait for a render manager.
  EXPECT_EQ(manager.ClearRemovedResources(), 0);
  manager.removeAllPackages();
  EXPECT_FALSE(manager.hasPackage(id));
  EXPECT_EQ(manager.getPackageCount(), 0);
  du_zadero_human_action_t none{};
  EXPECT_EQ(frame(manager, &none), 0);
}

std::vector<std::string>& PackageLines() {
  static std::vector<std::string> lines;
  return lines;
}

void OnPackage(void*, const char* name, int, int state, int) {
  PackageLines().push_back(std::string(name) + " " + std::to_string(state));
}

TEST_F(StickerManagerTest, ScriptedPackageFollowsTheDetections) {
  // A sticker that plays on a blink of its face and draws +9 while visible.
  dz_test::ScriptedKind sticker;
  sticker.perFace = true;
  sticker.frames = 100;
  sticker.onUpdate = [](GXInsideBaseModule& module) {
    for (const auto& entry : module.instanceStates())
      if (entry.second.isVisible())
        module.getPackageManager()->ensureRenderInstance(&module, entry.first);
  };
  dz_test::ScopedScriptedKinds kinds({{0, sticker}});
  RenderKinds().replace(0, &dz_test::MakeAddRenderer);

  GXStickerManager manager;
  manager.setParamPtr(9, ToAnyCallback(&OnPackage));
  PackageLines().clear();
  const std::string zip = dz_test::ZipOf(
      {{"blink/blink.json",
        R"({"version":"3.0","parts":{"s":{}},"transitions":{"1":{"triggers":"H.eye_blink.appear",)"
        R"("targetPart":"s","targetState":"playing","loop":0}}})"}});
  int32_t id = -1;
  ASSERT_EQ(manager.changePackage(nullptr, zip.data(), static_cast<int64_t>(zip.size()), &id), 0);
  EXPECT_EQ(manager.getTriggerConfig(), 0x2u);
  const int32_t module = manager.findModuleInPackage(id, "s");
  dz_test::Steps()[module] = dz_test::Step{9, false, false};

  dz_test::Detection still({{4, 0x1}});
  dz_test::Detection blinking({{4, 0x3}});
  EXPECT_EQ(frame(manager, still.get()), 0);
  EXPECT_EQ(output(), input_);
  EXPECT_EQ(frame(manager, blinking.get()), 0);
  std::vector<uint8_t> expected = input_;
  for (size_t i = 0; i < expected.size(); ++i)
    if (i % 4 != 3) expected[i] = static_cast<uint8_t>(expected[i] + 9);
  EXPECT_EQ(output(), expected);
  ASSERT_FALSE(PackageLines().empty());
  EXPECT_EQ(PackageLines().back(), "blink 1");
  // The context carries the mirror flag and, with no input record, the
  // default camera.
  EXPECT_EQ(dz_test::LastContext().cameraQuaternion[3], 1.0f);
  EXPECT_EQ(dz_test::LastContext().cameraFlag, 1);
  EXPECT_EQ(dz_test::LastContext().frameIndex, manager.getFrameIndex());

  // Camera smoothing over two frames: a non-finite quaternion (in any of
  // its four places) is drawn with but not kept, so the finite one stays
  // the reference.
  const auto drawnCamera = [&] {
    const float* q = dz_test::LastContext().cameraQuaternion;
    return std::vector<float>(q, q + 4);
  };
  const auto near = [](const std::vector<float>& got, const std::vector<float>& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
  };
  manager.setCameraSmoothingFrames(2);
  du_zadero_input_params camera{};
  camera.camera_quaternion[1] = 1.0f;
  camera.camera_flag = 3;
  EXPECT_EQ(frame(manager, blinking.get(), &camera), 0);
  EXPECT_EQ(dz_test::LastContext().cameraFlag, 3);
  for (int place = 0; place < 4; ++place) {
    for (const float bad : {NAN, INFINITY}) {
      SCOPED_TRACE(std::to_string(place) + " " + std::to_string(bad));
      du_zadero_input_params odd = camera;
      odd.camera_quaternion[place] = bad;
      EXPECT_EQ(frame(manager, blinking.get(), &odd), 0);
      EXPECT_FALSE(std::isfinite(drawnCamera()[place]));
      EXPECT_EQ(frame(manager, blinking.get(), &camera), 0);
      near(drawnCamera(), {0.0f, 1.0f, 0.0f, 0.0f});
    }
  }
  // Halfway (two frames) from no turn to a quarter turn about y is the
  // eighth turn about y; switching the smoothing off, by 0 or a negative
  // count, lets the next quaternion start afresh.
  const float s = std::sqrt(0.5f);
  for (const int off : {0, -3}) {
    SCOPED_TRACE(off);
    manager.setCameraSmoothingFrames(off);
    manager.setCameraSmoothingFrames(2);
    du_zadero_input_params turn{};
    turn.camera_quaternion[3] = 1.0f;
    EXPECT_EQ(frame(manager, blinking.get(), &turn), 0);
    near(drawnCamera(), {0.0f, 0.0f, 0.0f, 1.0f});
    turn.camera_quaternion[1] = turn.camera_quaternion[3] = s;
    EXPECT_EQ(frame(manager, blinking.get(), &turn), 0);
    near(drawnCamera(), {0.0f, 0.38268343f, 0.0f, 0.92387953f});  // sin, cos of pi / 8
  }

  // The package goes; its GL resources are released at the next frame.
  manager.removePackage(id);
  EXPECT_EQ(PackageLines().back(), "blink 2");
  EXPECT_EQ(frame(manager, blinking.get()), 0);
  EXPECT_EQ(output(), input_);
  EXPECT_EQ(dz_test::MadeRenderers().back()->released, std::vector<int32_t>{module});
  RenderKinds().replace(0, nullptr);
}

// A head animation that moves the first key point of every face of the
// engine's copy 5 px to the right.
class StickerHeadShift : public dz_test::ScriptedModule, public GXHeadAnimationHooks {
 public:
  explicit StickerHeadShift(const GXModuleArgs& args) : ScriptedModule(17, args) {}
  bool hasEntries() override { return true; }
  void applyToDetection(du_zadero_human_action_t* copy) override {
    for (int i = 0; i < copy->face_count; ++i) copy->p_face[i].face106.points_array[0].x += 5.0f;
  }
};

GXInsideBaseModule* MakeStickerHeadShift(const GXModuleArgs& args) {
  return new StickerHeadShift(args);
}

TEST_F(StickerManagerTest, RenderDrawsWithTheHeadAnimatedFaces) {
  dz_test::ScriptedKind sticker;
  sticker.onUpdate = [](GXInsideBaseModule& module) {
    for (const auto& entry : module.instanceStates())
      module.getPackageManager()->ensureRenderInstance(&module, entry.first);
  };
  dz_test::ScopedScriptedKinds kinds({{0, sticker}, {17, dz_test::ScriptedKind{}}});
  ModuleKinds().replace(17, &MakeStickerHeadShift);
  RenderKinds().replace(0, &dz_test::MakeAddRenderer);

  GXStickerManager manager;
  const std::string zip = dz_test::ZipOf(
      {{"head/head.json",
        R"({"version":"3.0","parts":{"s":{}},"headAnimationParts":{"h":{}}})"}});
  int32_t id = -1;
  ASSERT_EQ(manager.changePackage(nullptr, zip.data(), static_cast<int64_t>(zip.size()), &id), 0);
  dz_test::Steps()[manager.findModuleInPackage(id, "s")] = dz_test::Step{0, false, false};
  dz_test::Detection caller({{4, 0}});
  caller.faceRecords[0].face106.points_array[0].x = 10.0f;
  const du_zadero_human_action_t* constCaller = caller.get();

  // The engine's own frame: drawn with the moved faces, the caller's
  // record untouched.
  dz_test::FirstFaceXAtRender() = NAN;
  EXPECT_EQ(frame(manager, constCaller), 0);
  EXPECT_EQ(dz_test::FirstFaceXAtRender(), 15.0f);
  EXPECT_EQ(caller.faceRecords[0].face106.points_array[0].x, 10.0f);

  // With an output record the caller gives, that record receives the moved
  // faces and is the one drawn with.
  dz_test::Detection out({});
  ASSERT_EQ(manager.updateFrame(kSize, kSize, 0, 0, false, constCaller, nullptr, nullptr), 0);
  EXPECT_EQ(manager.render(in_, kSize, kSize, 0, 0, false, constCaller, nullptr, out_, nullptr,
                           nullptr, out.get()),
            0);
  EXPECT_EQ(dz_test::FirstFaceXAtRender(), 15.0f);
  ASSERT_EQ(out.get()->face_count, 1);
  EXPECT_EQ(out.get()->p_face[0].face106.points_array[0].x, 15.0f);
  du_zadero_human_action_delete(out.get());

  manager.removePackage(id);
  RenderKinds().replace(0, nullptr);
}

TEST_F(StickerManagerTest, FrameUpdatePosesTheFacesInUse) {
  // The package manager's pose service follows the frame's faces before any
  // module is updated, so a 3D part placed in this frame sees this frame's
  // pose.
  GXStickerManager manager;
  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  du_zadero_face_t face{};
  face.face106.ID = 4;
  // The standard face 0.6 m in front of the camera of an upright 1280 x 720
  // frame.
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(1280, 720, 40.0f);
  for (int i = 0; i < 106; ++i) {
    const Eigen::Vector3f P(model.basePoints(0, i), -model.basePoints(1, i),
                            0.6f - model.basePoints(2, i));
    face.face106.points_array[i] = {K(0, 0) * P.x() / P.z() + K(0, 2),
                                    K(1, 1) * P.y() / P.z() + K(1, 2)};
    face.face106.visibility_array[i] = 1.0f;
  }
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  float position[3], orientation[3];
  const auto& poses = manager.getPackageManager()->getPoseCalculator();
  ASSERT_TRUE(poses);
  EXPECT_NE(poses->getFacePose(4, position, orientation, false, false), 0);
  ASSERT_EQ(manager.updateFrame(1280, 720, 0, 0, false, &detection, nullptr, nullptr), 0);
  EXPECT_EQ(poses->getFacePose(4, position, orientation, false, false), 0);
  // The render manager hands the same service to the 3D renderer.
  ASSERT_TRUE(manager.getRenderManager(false));
}

}  // namespace
