// The package manager's reach into the render manager and into particular
// module kinds (2D sticker, head animation, sparkle), through their
// interfaces.
#include <gtest/gtest.h>

#include <cstring>

#include "head_pose/animal_pose_calc.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/pnp_solver.h"
#include "head_pose/pose_calculator.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::ScriptedKind;
using Lines = std::vector<std::string>;

// Test double that writes each call down as one text line, so that a test can compare the whole
// conversation, order included, with a list of strings.
class RecordingRenderManager : public GXRenderManagerLink {
 public:
  GXRenderInstance* findInstance(int32_t moduleId, int32_t targetId) override {
    calls.push_back("find " + std::to_string(moduleId) + " " + std::to_string(targetId));
    // Stays null unless a test sets it, so a lookup misses and the package manager goes on to
    // create an instance.
    return found;
  }
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override {
    calls.push_back("create " + std::to_string(module->getModuleId()) + " " + std::to_string(targetId));
    return made();
  }
  GXRenderInstance* createCombinedInstance(GXInsideBaseModule* module) override {
    calls.push_back("combined " + std::to_string(module->getModuleId()));
    return made();
  }
  void updateInstances(const GXRenderFrameContext& context) override {
    calls.push_back("frame " + std::to_string(context.frameIndex) + " " +
                    std::to_string(context.width) + "x" + std::to_string(context.height));
    detection = context.detection;
  }
  std::shared_ptr<void> buildSparkleSource(uint32_t texture, int32_t, int32_t, int32_t core,
                                           int32_t surround) override {
    calls.push_back("sparkle " + std::to_string(texture) + " " + std::to_string(core) + " " +
                    std::to_string(surround));
    // The 5 is a marker: HookedModule reads it back through the pointer and notes "source 5",
    // which proves that this very object reached the module.
    return std::make_shared<int>(5);
  }
  // Gives a non-null address to compare with. No real instance stands behind it, so it must never
  // be dereferenced as one.
  GXRenderInstance* made() { return reinterpret_cast<GXRenderInstance*>(&storage); }

  Lines calls;
  GXRenderInstance* found = nullptr;
  const du_zadero_human_action_t* detection = nullptr;
  int storage = 0;
};

// Hands out the same recorder that a test can also pass to the manager directly, so both routes
// write into one log.
class OwnerWithRender : public dz_test::TestOwner {
 public:
  GXRenderManagerLink* ensureRenderManager() override { return &render; }
  RecordingRenderManager render;
};

// A kind implementing every hook interface, noting what it receives.
class HookedModule : public dz_test::ScriptedModule,
                     public GX2DStickerHooks,
                     public GXHeadAnimationHooks,
                     public GXSparkleHooks {
 public:
  HookedModule(int type, const GXModuleArgs& args) : ScriptedModule(type, args) {}
  void setStickerList(const std::vector<du_zadero_face_t>& faces) override {
    notes.push_back("stickers " + std::to_string(faces.size()));
  }
  void setSecondRotation(int32_t rotation) override {
    notes.push_back("rotation2 " + std::to_string(rotation));
  }
  bool hasEntries() override { return entries; }
  void applyToDetection(du_zadero_human_action_t* copy) override { copy->face_count = 0; }
  int32_t coreRadius() override { return 3; }
  int32_t surroundRadius() override { return 9; }
  void setSparkleSource(const std::shared_ptr<void>& source) override {
    // A null source is noted as -1, which keeps it apart from the 5 of a built one.
    notes.push_back("source " + std::to_string(source ? *static_cast<int*>(source.get()) : -1));
  }

  Lines notes;
  bool entries = true;
};

// The type is a template argument because a constructor in the kind table receives only the module
// arguments; each type needs its own function.
template <int Type>
GXInsideBaseModule* MakeHooked(const GXModuleArgs& args) {
  return new HookedModule(Type, args);
}

TEST(ModuleLinksTest, RenderInstancesThroughTheRenderManager) {
  // Declared before the owner and the manager, so it is destroyed after them: the manager deletes
  // its modules while their scripts are still installed.
  dz_test::ScopedScriptedKinds kinds({{0, ScriptedKind{}}});
  OwnerWithRender owner;
  GXPackageManager manager(&owner, nullptr, nullptr);
  GXInsideBaseModule* module = manager.ModuleTypeFactory(0, 1, "p");
  // Type 1 is not scripted here, so the process table's own constructor makes this module. It is
  // expected to get no render instance even with a render manager set.
  GXInsideBaseModule* sound = manager.ModuleTypeFactory(1, 1, "p");
  ASSERT_TRUE(sound);
  // Without a render manager there are no instances.
  EXPECT_EQ(manager.ensureRenderInstance(module, 0), nullptr);
  manager.setRenderManager(&owner.render);
  EXPECT_EQ(manager.ensureRenderInstance(module, 2), owner.render.made());
  EXPECT_EQ(manager.ensureRenderInstance(sound, 0), nullptr);
  EXPECT_EQ(manager.getSharedRenderInstance(module), owner.render.made());
  module->setEnabled(false);
  EXPECT_EQ(manager.ensureRenderInstance(module, 2), nullptr);
  EXPECT_EQ(manager.getSharedRenderInstance(module), nullptr);
  const std::string id = std::to_string(module->getModuleId());
  // The last lookup comes from the disabled module: ensureRenderInstance still looks for an
  // existing instance but creates none, while getSharedRenderInstance makes no call at all. The
  // type 1 module leaves no line either.
  EXPECT_EQ(owner.render.calls, (Lines{"find " + id + " 2", "create " + id + " 2", "combined " + id,
                                       "find " + id + " 2"}));
  // A shared single instance asks for its render instance while visible.
  module->setEnabled(true);
  owner.render.calls.clear();
  manager.prepareModules(nullptr);
  GXPlayingParam play;
  GXEventList events;
  module->setInstanceState(GX_STATE_PLAYING, &play, events, 0);
  module->updateSingleInstance(1, 8, 8, nullptr, events, 0, 40.0f);
  dz_test::Detection detection({});
  manager.updateModules(3, 32, 16, detection.get(), 0, 0, false, 40.0f);
  // One lookup and one creation for target 0, then a single frame call with index 3 and size
  // 32x16. A second creation would show up as an extra line.
  EXPECT_EQ(owner.render.calls, (Lines{"find " + id + " 0", "create " + id + " 0", "frame 3 32x16"}));
  // Compares addresses: the detection reaches the render manager as the caller's own object and
  // not as a copy.
  EXPECT_EQ(owner.render.detection, detection.get());
}

TEST(ModuleLinksTest, KindHooks) {
  dz_test::ScopedScriptedKinds kinds({{0, {}}, {17, {}}, {28, {}}});
  // These replace the scripted constructors just installed. No clean-up is needed here, since the
  // scope above saved the earlier table entries and puts those back.
  ModuleKinds().replace(0, &MakeHooked<0>);
  ModuleKinds().replace(17, &MakeHooked<17>);
  ModuleKinds().replace(28, &MakeHooked<28>);
  OwnerWithRender owner;
  GXPackageManager manager(&owner, nullptr, &owner.render);
  // The casts hold only because the table entries for these types now build HookedModule objects.
  auto* sticker = static_cast<HookedModule*>(manager.ModuleTypeFactory(0, 1, "p"));
  auto* head = static_cast<HookedModule*>(manager.ModuleTypeFactory(17, 1, "p"));
  auto* sparkleA = static_cast<HookedModule*>(manager.ModuleTypeFactory(28, 1, "p"));
  auto* sparkleB = static_cast<HookedModule*>(manager.ModuleTypeFactory(28, 1, "p"));
  manager.passStickerList(std::vector<du_zadero_face_t>(2));
  manager.updateModules(1, 8, 8, nullptr, 0, 3, false, 40.0f);
  // The two faces passed give "stickers 2", and the 3 after the first rotation argument arrives as
  // the second rotation.
  EXPECT_EQ(sticker->notes, (Lines{"stickers 2", "rotation2 3"}));
  EXPECT_TRUE(head->notes.empty());

  dz_test::Detection faces({{1, 0}, {2, 0}});
  // The copy is shallow: it shares the face array with the original but has its own face_count.
  // The hook can set that to 0 while the original keeps its 2.
  du_zadero_human_action_t copy = *faces.get();
  manager.applyHeadAnimations(&copy);
  EXPECT_EQ(copy.face_count, 0);

  // A head module without entries is updated in render order only while
  // materials are awaited.
  head->entries = false;
  dz_test::CallLog().clear();
  manager.updateModulesInRenderOrder(2, 8, 8, faces.get(), &copy, 0, 0, false, 40.0f);
  // Four modules exist. The sticker and the two sparkle modules give three lines, and the head
  // module adds the fourth once materials are awaited. No module was named, so nothing stands
  // before the colon.
  EXPECT_EQ(std::count(dz_test::CallLog().begin(), dz_test::CallLog().end(), ":update"), 3);
  manager.setWaitingMaterialLoaded(true);
  dz_test::CallLog().clear();
  manager.updateModulesInRenderOrder(2, 8, 8, faces.get(), &copy, 0, 0, false, 40.0f);
  EXPECT_EQ(std::count(dz_test::CallLog().begin(), dz_test::CallLog().end(), ":update"), 4);

  owner.render.calls.clear();
  manager.updateSparkleSources(11, 8, 8);
  // Two sparkle modules with the same radii, 3 and 9, lead to one build from texture 11, and both
  // receive its result.
  EXPECT_EQ(owner.render.calls, (Lines{"sparkle 11 3 9"}));
  // The list is exact: although this class implements the sticker hooks too, the sparkle modules
  // were given neither the sticker list nor the second rotation. Those calls depend on the module
  // type.
  EXPECT_EQ(sparkleA->notes, (Lines{"source 5"}));
  EXPECT_EQ(sparkleB->notes, (Lines{"source 5"}));
}

TEST(ModuleLinksTest, FrameEventsAndAnimalFaces) {
  dz_test::ScopedScriptedKinds kinds({{0, ScriptedKind{}}});
  dz_test::TestOwner owner;
  GXPackageManager manager(&owner, nullptr, nullptr);
  GXInsideBaseModule* module = manager.ModuleTypeFactory(0, 1, "p");
  module->setName("fx");
  // With no callback installed the event yields 0.
  EXPECT_EQ(module->fireFrameEvent("spark", 4), 0);
  dz_test::CallbackRecord record;
  dz_test::RecordCallbacks(manager, &record);
  // The 7 is what the recording callback returns, so the callback's answer travels back to the
  // module that fired the event.
  EXPECT_EQ(module->fireFrameEvent("spark", 4), 7);
  EXPECT_EQ(record.lines, (Lines{"frame spark 4"}));
}

// Model points (metres, 3 x N) seen by the pinhole camera of an upright
// 1280 x 720 frame from 0.6 m straight ahead, in the coordinates of the
// 720 x 1280 input that rotation 1 turns upright.
std::vector<gx_pointf_t> SeenTurned(const Eigen::MatrixXf& model) {
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(1280, 720, 40.0f);
  std::vector<gx_pointf_t> points;
  for (Eigen::Index j = 0; j < model.cols(); ++j) {
    // Model y points up and image y down, hence the minus. Model z points towards the camera, so
    // it shortens the distance: a point with z 0.05 lies 0.55 m away.
    const Eigen::Vector3f P(model(0, j), -model(1, j), 0.6f - model(2, j));
    const float x = K(0, 0) * P.x() / P.z() + K(0, 2), y = K(1, 1) * P.y() / P.z() + K(1, 2);
    // Undoes the quarter turn. The upright x runs from the bottom of the input to its top: (0, 0)
    // becomes (0, 1280), and the centre (640, 360) becomes the centre (360, 640).
    points.push_back({y, 1280.0f - x});
  }
  return points;
}

// The manager's pose service is the one the frame steps update: animal faces
// go to it with the frame's rotation and size, face poses come back with the
// roll compensated, projections are set and read through it.
TEST(ModuleLinksTest, PoseServicePassThroughs) {
  GXPackageManager manager(nullptr, nullptr, nullptr);
  // A separate calculator fed with the same input. The manager must give the same numbers as this
  // one, so no expected poses need to be written down.
  dovoradad::GXPoseCalculator reference;
  const int W = 720, H = 1280, rotation = 1;
  float p[3], o[3], rp[3], ro[3];

  // The face record below holds only a raw pointer into this vector, so the vector must stay alive
  // and unchanged while either calculator reads it.
  std::vector<gx_pointf_t> catPoints = SeenTurned(dovoradad::CatReferencePoints());
  gx_animal_face_t cat{};
  cat.id = 7;
  cat.p_key_points = catPoints.data();
  cat.key_points_count = static_cast<int>(catPoints.size());
  // A null array is accepted even with a count of 3; the call still returns 0.
  EXPECT_EQ(manager.updateAnimalFaces(nullptr, 3, rotation, W, H), 0);
  EXPECT_EQ(manager.updateAnimalFaces(&cat, 1, rotation, W, H), 0);
  EXPECT_EQ(manager.getAnimalFaces(), &cat);
  reference.updateAnimalFaces(&cat, 1, rotation, W, H);
  for (const bool ortho : {false, true}) {
    // The cat was given id 7, but its pose is asked for under 100007, which is 100000 above its
    // own id.
    ASSERT_EQ(manager.getPoseCalculator()->getAnimalPose(100007, p, o, ortho, 0, false), 0);
    ASSERT_EQ(reference.getAnimalPose(100007, rp, ro, ortho, 0, false), 0);
    // Compares bits and not values within a tolerance. That is fair because both sides run the
    // same code on the same input.
    EXPECT_EQ(std::memcmp(o, ro, sizeof o), 0);
    EXPECT_EQ(std::memcmp(p, rp, sizeof p), 0);
  }

  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  const std::vector<gx_pointf_t> facePoints = SeenTurned(model.basePoints);
  du_zadero_face_t face{};
  face.face106.ID = 4;
  // Reads the first 106 projected points, so the built-in model must have at least that many
  // columns.
  for (int i = 0; i < 106; ++i) {
    face.face106.points_array[i] = facePoints[i];
    face.face106.visibility_array[i] = 1.0f;
  }
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  // Faces go in through the calculator, yet the poses below are read through the manager, which
  // works only if both use one service.
  manager.getPoseCalculator()->updateFaces(&detection, rotation, W, H);
  reference.updateFaces(&detection, rotation, W, H);
  for (const bool ortho : {false, true}) {
    ASSERT_EQ(manager.getFacePose(4, p, o, ortho), 0);
    // The manager's call has no compensation argument; it must match the reference with the last
    // argument true.
    ASSERT_EQ(reference.getFacePose(4, rp, ro, ortho, true), 0);
    EXPECT_EQ(std::memcmp(o, ro, sizeof o), 0);
    EXPECT_EQ(std::memcmp(p, rp, sizeof p), 0);
    reference.getFacePose(4, rp, ro, ortho, false);
    EXPECT_NE(o[2], ro[2]);  // the quarter turn is taken off the roll
  }

  EXPECT_TRUE(manager.isAutoFov());
  EXPECT_EQ(manager.setPerspectiveProjection(false, 50.0f, 1.5f, 0.1f, 30.0f), 1);
  // The result tells whether anything changed: 1 for new values, 0 when the same ones are set
  // again.
  EXPECT_EQ(manager.setPerspectiveProjection(false, 50.0f, 1.5f, 0.1f, 30.0f), 0);
  EXPECT_FALSE(manager.isAutoFov());
  EXPECT_EQ(manager.setOrthoProjection(-2.0f, 2.0f, -1.0f, 1.0f, -5.0f, 5.0f), 1);
  const dovoradad::ProjectionParams& perspective = manager.getProjection(false);
  const dovoradad::ProjectionParams& ortho = manager.getProjection(true);
  // Equal addresses show that the manager hands out the calculator's own parameters. The
  // perspective and ortho sets are kept side by side, so the ortho call above leaves fovy at 50.
  EXPECT_EQ(&perspective, &manager.getPoseCalculator()->getProjection(false));
  EXPECT_EQ(perspective.fovy, 50.0f);
  EXPECT_EQ(perspective.far, 30.0f);
  EXPECT_EQ(ortho.left, -2.0f);
  EXPECT_EQ(ortho.orthoFar, 5.0f);
}

}  // namespace
