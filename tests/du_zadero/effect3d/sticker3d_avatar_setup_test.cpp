// The avatar through the 3D renderer over the real engine: made from its
// package's metascene with its blend shapes and separate eyes, its head rig
// looked up, its background texture from the module's or the package's
// record, a failing creation remembered, and the whole driving path from a
// tracked face: the fit, the head placed by the rig, the eyes turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Face3DSupport/face3d_support.h"
#include "avatar_package_kit.h"
#include "de3rido/bones_clips.h"
#include "effect/render/render_manager.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"
#include "head_pose/pose_calculator.h"
#include "../human_action/log_capture.h"
#include "de3rido/de3rido_avatar.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_group.h"

// The engine's avatar fit, wrapped (-Wl,--wrap) to record the codes it
// returns, or to refuse with a given code.
struct AvatarFitRecord {
  int calls = 0;
  int failures = 0;
  int refuseWith = 0;
  const gx_render_object_t* refuseOnly = nullptr;  // else every avatar's fit
};
AvatarFitRecord g_avatar_fits;

extern "C" {
int __real__Z19gx_fit_avatar_modelP18gx_render_handle_tiP18gx_render_object_tiPKfPfi(
    gx_render_handle_t*, int, gx_render_object_t*, int, const float*, float*, int);
int __wrap__Z19gx_fit_avatar_modelP18gx_render_handle_tiP18gx_render_object_tiPKfPfi(
    gx_render_handle_t* handle, int slot, gx_render_object_t* avatar, int applyHeadPose, const float* headPose,
    float* coefficients, int mode) {
  if (g_avatar_fits.refuseWith != 0 && (!g_avatar_fits.refuseOnly || g_avatar_fits.refuseOnly == avatar)) {
    ++g_avatar_fits.calls;
    ++g_avatar_fits.failures;
    return g_avatar_fits.refuseWith;
  }
  const int code = __real__Z19gx_fit_avatar_modelP18gx_render_handle_tiP18gx_render_object_tiPKfPfi(
      handle, slot, avatar, applyHeadPose, headPose, coefficients, mode);
  ++g_avatar_fits.calls;
  if (code != 0) ++g_avatar_fits.failures;
  return code;
}
}

namespace {

using namespace dovoradad::ar::effect;

std::string Png(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  const std::vector<uint8_t> bytes = gxtest::EncodePNG(w, h, 4, gxtest::Solid(w, h, r, g, b, 255));
  return std::string(bytes.begin(), bytes.end());
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class AvatarSetupGL : public dz_test::GLTest {
 protected:
  void TearDown() override {
    instances_.clear();
    renderer_.reset();
    modules_.clear();
    packages_.clear();
    dz_test::GLTest::TearDown();
  }
  // Loads package `name` (its avatar members plus `extra`) with the parts3d
  // keys `parts3d` (a leading comma included).
  GX3DPackage* Package(const std::string& name, const std::string& parts3d = "",
                       const dz_test::Members& extra = {}) {
    env_.Load(name, avatar_test::AvatarPackage(name, 0.1f, extra));
    packages_.emplace_back(new GX3DPackage(env_.zip.get(), name, true));
    packages_.back()->parseScene(Json::parse(avatar_test::AvatarParts3d(parts3d)));
    return packages_.back().get();
  }
  // The avatar module of the part text in the package, its instance on
  // target `key`.
  GXInsideAvatarModule* Avatar(GX3DPackage* package, int32_t id, const std::string& part, int32_t key = 0) {
    modules_.push_back(env_.Make<GXInsideAvatarModule>(part, "2.0", nullptr, package->packageName()));
    GXInsideAvatarModule* module = modules_.back().get();
    module->setPackageId(id);
    module->set3DPackage(package);
    instances_.emplace_back(renderer_->createInstance(module, key));
    instances_.back()->setTargetId(key);
    return module;
  }
  bool SetUpScene(const GXRenderFrameContext& frame = GXRenderFrameContext()) {
    return renderer_->setupScene(instances_.back().get(), frame);
  }

  avatar_test::SceneModelLoaderScope models_;
  e3d_test::Env env_{true};  // packages read at once, as the renderer waits for them
  std::unique_ptr<Sticker3DRenderer> renderer_{new Sticker3DRenderer(true, false)};
  std::vector<std::unique_ptr<GX3DPackage>> packages_;
  std::vector<std::unique_ptr<GXInsideAvatarModule>> modules_;
  std::vector<std::unique_ptr<GXRenderInstance>> instances_;
};

TEST_F(AvatarSetupGL, AvatarComesFromTheMetasceneWithItsSeparateEyes) {
  GX3DPackage* package = Package("eyes");
  struct Case {
    int32_t id;
    const char* eyes;
    bool attached;
  };
  const Case cases[] = {{1, R"({"leftEyeName": "eyeL", "rightEyeName": "eyeR"})", true},
                        {2, R"({"leftEyeName": "eyeL", "rightEyeName": "nose"})", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eyes);
    dztest::LogCapture log(3);
    GXInsideAvatarModule* module =
        Avatar(package, c.id, std::string(R"({"name": "head", "bsFilePath": "head.bs", "seperateEyes": )") + c.eyes + "}");
    ASSERT_TRUE(module->hasSeparateEyes());
    ASSERT_TRUE(SetUpScene());
    gx_render_object_t* avatar = renderer_->sceneOf(c.id).objects["head"];
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(renderer_->findRenderObject(module), avatar);
    EXPECT_EQ(avatar->face3d_avatar, 1);
    EXPECT_FALSE(renderer_->avatarHeadRig(avatar));
    // The blend shapes were handed over and the module's copy released.
    EXPECT_EQ(module->resourceManager().getAsset("head.bs").data, nullptr);
    CFace3DSupport* support = Face3DSupportOf(renderer_->handle());
    ASSERT_NE(support, nullptr);
    Face3DComponent* left = support->GetComponent(0, avatar, 0);
    Face3DComponent* right = support->GetComponent(0, avatar, 1);
    EXPECT_EQ(e3d_test::HasLine(log.Lines(), "add seperate eyes to avatar failed"), !c.attached);
    if (c.attached) {
      ASSERT_NE(left, nullptr);
      ASSERT_NE(right, nullptr);
      EXPECT_TRUE(EndsWith(left->object->name, "eyeL")) << left->object->name;
      EXPECT_TRUE(EndsWith(right->object->name, "eyeR")) << right->object->name;
    }
    // Set up again: the stored avatar is reused, not made again.
    ASSERT_TRUE(SetUpScene());
    EXPECT_EQ(renderer_->sceneOf(c.id).objects["head"], avatar);
  }
}

// Each avatar of a scene keeps its own rig: the second one made does not
// stand for the first.
TEST_F(AvatarSetupGL, HeadRigIsLookedUpOnEachCreatedAvatar) {
  GX3DPackage* package = Package("rig");
  Avatar(package, 3, R"({"name": "rigged", "bsFilePath": "head.bs"})");
  ASSERT_TRUE(SetUpScene());
  Avatar(package, 3, R"({"name": "head", "bsFilePath": "head.bs"})");
  ASSERT_TRUE(SetUpScene());
  EXPECT_TRUE(renderer_->avatarHeadRig(renderer_->sceneOf(3).objects["rigged"]));
  EXPECT_FALSE(renderer_->avatarHeadRig(renderer_->sceneOf(3).objects["head"]));
}

TEST_F(AvatarSetupGL, BackgroundTextureFromTheRecordsImageOrItsClampedColour) {
  struct Case {
    const char* package;  // parts3d keys
    const char* module;   // avatar part keys
    int width, height;
    std::vector<uint8_t> first;
  };
  const Case cases[] = {
      {R"(, "background": {"mode": "color", "color": [2, -1, 0.5, 1]})", "", 1, 1, {255, 0, 127, 255}},
      {R"(, "background": {"mode": "image", "imagePath": "bg.png"})", "", 3, 2, {10, 200, 30, 255}},
      // The module's own record wins over the package's.
      {R"(, "background": {"mode": "color", "color": [1, 0, 0, 1]})",
       R"(, "background": {"mode": "image", "imagePath": "own.png"})", 2, 2, {40, 50, 60, 255}},
      // No record anywhere: opaque white.
      {"", "", 1, 1, {255, 255, 255, 255}}};
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + c.module);
    renderer_.reset(new Sticker3DRenderer(true, false));
    GX3DPackage* package = Package("bg" + std::to_string(id), c.package,
                                   {{"bg" + std::to_string(id) + "/bg.png", Png(3, 2, 10, 200, 30)},
                                    {"bg" + std::to_string(id) + "/own.png", Png(2, 2, 40, 50, 60)}});
    Avatar(package, id, std::string(R"({"name": "head", "bsFilePath": "head.bs")") + c.module + "}");
    ++id;
    ASSERT_TRUE(SetUpScene());
    const auto& background = renderer_->avatarBackground();
    ASSERT_NE(background.m_textureId, 0u);
    EXPECT_EQ(background.m_width, c.width);
    EXPECT_EQ(background.m_height, c.height);
    const std::vector<uint8_t> got = dz_test::ReadTexture(background.m_textureId, c.width, c.height);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), c.first);
    // Its texture made, the module's own picture leaves the store's cache too.
    dovoradad::ar::GXImagePtr cached;
    if (*c.module) {
      EXPECT_FALSE(env_.zip->WaitForImage(package->packageName() + "/own.png", cached, 0, -1.0f));
    }
  }
}

TEST_F(AvatarSetupGL, AFailedAvatarIsReportedOnceAndNotMadeAgain) {
  GX3DPackage* package = Package("lost");
  // No blend-shape file and a model without blend shapes of its own.
  Avatar(package, 4, R"({"name": "head", "bsFilePath": "missing.bs"})");
  dztest::LogCapture log(3);
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(SetUpScene());
  EXPECT_EQ(e3d_test::CountLines(log.Lines(), "create avatar object failed"), 1);
  EXPECT_EQ(renderer_->sceneOf(4).objects["head"], nullptr);
  // What the engine made of the node before the face data failed draws in
  // no frame.
  ASSERT_FALSE(renderer_->handle()->render_objects.empty());
  for (gx_render_object_t* object : renderer_->handle()->render_objects)
    for (int s = 0; s < kGxInstanceSlots; ++s) EXPECT_EQ(object->visible[s], 0) << object->name << " slot " << s;
}

TEST_F(AvatarSetupGL, AnAvatarWithTheModelsOwnBlendShapesImportsItsScene) {
  // Its scene is imported with smooth normals generated; the importer
  // refuses (and aborted on) that preset as it was written.
  GX3DPackage* package = Package("own");
  Avatar(package, 5, R"({"name": "head", "assimpBS": 1})");
  dztest::LogCapture log(3);
  EXPECT_FALSE(SetUpScene());  // the square has no blend shapes of its own
  EXPECT_TRUE(e3d_test::HasLine(log.Lines(), "create avatar object failed"));
  gxrender::MetaScene* scene = renderer_->sceneOf(5).metascene;
  ASSERT_NE(scene, nullptr);
  gxrender::GameObject* head = scene->FindGameObject("head");
  ASSERT_NE(head, nullptr);
  ASSERT_NE(head->meshRenderer(), nullptr);
  ASSERT_NE(head->meshRenderer()->meshEntity, nullptr) << "the model was imported";
  EXPECT_TRUE(head->meshRenderer()->meshEntity->mesh()->IsReady());
}

class AvatarSetupAsyncGL : public dz_test::GLTest {};

TEST_F(AvatarSetupAsyncGL, TheModulesOwnBackgroundImageIsWaitedFor) {
  avatar_test::SceneModelLoaderScope models;
  e3d_test::Env env(false);  // images decoded by the store's threads
  env.Load("late", avatar_test::AvatarPackage("late", 0.1f, {{"late/own.png", Png(2, 2, 40, 50, 60)}}));
  GX3DPackage package(env.zip.get(), "late", false);
  package.parseScene(Json::parse(avatar_test::AvatarParts3d()));
  auto module = env.Make<GXInsideAvatarModule>(
      R"({"name": "head", "bsFilePath": "head.bs", "background": {"mode": "image", "imagePath": "own.png"}})", "2.0",
      nullptr, "late");
  module->setPackageId(9);
  module->set3DPackage(&package);
  Sticker3DRenderer renderer(false, false);
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(module.get(), 0));
  bool ready = false;
  for (int frame = 0; frame < 12000 && !ready; ++frame) {
    ready = renderer.setupScene(instance.get(), GXRenderFrameContext());
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ready);
  const auto& background = renderer.avatarBackground();
  ASSERT_EQ(background.m_width, 2);
  EXPECT_EQ(dz_test::ReadTexture(background.m_textureId, 2, 2)[0], 40);
  renderer.releasePackages({9});
}

// The package reader hands a package's 3D part to the render manager's 3D
// renderer as soon as it is read, before any instance exists; removing the
// package lets it go again, drawn or not.
TEST_F(AvatarSetupAsyncGL, ThePackageReaderHandsItsThreeDPartToTheRenderer) {
  e3d_test::Env env(false);
  env.Load("read", avatar_test::AvatarPackage("read", 0.1f));
  GXRenderManager renderManager(0);
  env.manager->setRenderManager(&renderManager);
  auto* renderer = dynamic_cast<Sticker3DRenderer*>(renderManager.getRenderer(7));
  ASSERT_NE(renderer, nullptr);
  const int32_t id = env.manager->PackageReader(
      Json::parse(R"({"version": "2.0", "parts3d": {"metaScenePath": "3d",
                     "modelList": [{"name": "head", "positionType": "FRONT"}]}})"),
      "read");
  ASSERT_GT(id, 0);
  EXPECT_EQ(renderer->retainedPackages(), 1u);
  EXPECT_EQ(renderer->handle(), nullptr) << "no frame was drawn";
  env.manager->removePackage(id);
  EXPECT_EQ(renderer->retainedPackages(), 0u);
  env.manager->setRenderManager(nullptr);
}

// A frontal face on a real pose calculator, with expression coefficients in
// its avatar help buffer.
class AvatarDriveGL : public AvatarSetupGL {
 protected:
  void SetUp() override {
    AvatarSetupGL::SetUp();
    renderer_->setPoseCalculator(poses_);
    dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
    ASSERT_TRUE(model);
    detection_.addFace(3);
    detection_.addFace(8);
    for (auto& face : detection_.faces) {
      e3d_test::SetModelFace(face, model->mean_shape.data(), 64.0f, 64.0f, 3.0f);
      face.p_avatar_help_info = reinterpret_cast<unsigned char*>(help_.data());
      face.avatar_help_info_length = int(help_.size() * sizeof(float));
    }
    help_[0] = 52.0f;
    help_[1 + 1] = 0.5f;  // right eye down
    help_[1 + 9] = 0.3f;  // left eye sideways
    for (int i = 20; i < 52; ++i) help_[1 + i] = 0.01f * float(i % 7);
    frame_.width = frame_.height = 128;
    frame_.detection = detection_.get();
    poses_->updateFaces(frame_.detection, 0, 128, 128);
  }
  // The avatar "name" of a fresh package with the blend shapes made for its
  // mesh, set up, on the target key 8.
  gx_render_object_t* Driven(const std::string& name) {
    GX3DPackage* package = Package("drive" + name);
    const std::string shapes = name == "rigged" ? "rig.bs" : "head.bs";
    module_ = Avatar(package, 6, R"({"name": ")" + name + R"(", "bsFilePath": ")" + shapes + R"(",
                                      "faceDriveOffset": {"x": 0.1, "y": 0.2, "z": 0.3}})",
                     8);
    EXPECT_TRUE(SetUpScene(frame_));
    g_avatar_fits = AvatarFitRecord();
    return renderer_->sceneOf(6).objects[name];
  }
  // The positions of the avatar's one mesh buffer, the one the fit writes.
  static std::vector<std::array<float, 3>> FittedPositions(gx_render_object_t* avatar) {
    std::vector<std::array<float, 3>> positions;
    gxrender::CAssimpMesh* mesh = de3rido::GetFittingMesh(avatar);
    EXPECT_TRUE(mesh && mesh->meshGroup && mesh->meshGroup->meshes.size() == 1u);
    if (!mesh || !mesh->meshGroup || mesh->meshGroup->meshes.size() != 1u) return positions;
    for (const gxrender::Vertex& v : mesh->meshGroup->meshes[0]->vertices)
      positions.push_back({v.position[0], v.position[1], v.position[2]});
    return positions;
  }

  std::shared_ptr<dovoradad::GXPoseCalculator> poses_ = std::make_shared<dovoradad::GXPoseCalculator>();
  e3d_test::Detection detection_;
  std::array<float, 53> help_{};
  GXRenderFrameContext frame_;
  GXInsideAvatarModule* module_ = nullptr;
};

bool AnyNonZero(const std::array<float, 52>& values) {
  for (float v : values)
    if (v != 0.0f) return true;
  return false;
}

TEST_F(AvatarDriveGL, ARiggedAvatarIsFittedPlacedByItsHeadAndTurnsItsEyes) {
  gx_render_object_t* avatar = Driven("rigged");
  ASSERT_NE(avatar, nullptr);
  ASSERT_TRUE(renderer_->avatarHeadRig(avatar));
  const std::array<float, 16> rest = avatar_test::BoneLocal(avatar, "eyeball_p_R");
  const std::vector<std::array<float, 3>> strip = FittedPositions(avatar);
  ASSERT_EQ(strip.size(), 4 * avatar_test::RiggedBones().size());
  // A neutral face, then an expressive one: each fit is taken, and the
  // expression moves the strip against the neutral frame.
  const std::array<float, 53> expressive = help_;
  std::fill(help_.begin() + 1, help_.end(), 0.0f);
  renderer_->placeModels(instances_.back().get(), frame_, 0);
  const std::vector<std::array<float, 3>> neutral = FittedPositions(avatar);
  help_ = expressive;
  renderer_->placeModels(instances_.back().get(), frame_, 0);
  EXPECT_EQ(g_avatar_fits.calls, 2);
  EXPECT_EQ(g_avatar_fits.failures, 0) << "the fit was refused";
  EXPECT_TRUE(AnyNonZero(renderer_->lastAvatarCoefficients()));
  const std::vector<std::array<float, 3>> expressed = FittedPositions(avatar);
  ASSERT_EQ(neutral.size(), strip.size());
  ASSERT_EQ(expressed.size(), strip.size());
  // Every shape moves its vertex along one direction, so in both frames each
  // vertex sits on that line through its imported place: the blend shapes
  // hold the strip's vertices in its own order.
  float moved = 0.0f;
  for (size_t v = 0; v < strip.size(); ++v) {
    for (const auto* frame : {&neutral, &expressed}) {
      const std::array<float, 3>& p = (*frame)[v];
      const float dx = p[0] - strip[v][0];
      EXPECT_NEAR(p[1] - strip[v][1], -2.0f * dx, 1e-5f) << v;
      EXPECT_NEAR(p[2] - strip[v][2], 0.5f * dx, 1e-5f) << v;
    }
    moved = std::max(moved, std::abs(expressed[v][0] - neutral[v][0]));
  }
  EXPECT_GT(moved, 1e-3f);
  // The head: inverse view x the fitted pose of face 0 x the drive offset.
  const bool ortho = module_->projectionType() == 0;
  Mat4f fitted = IdentityMat4();
  poses_->fitPoseModel(3, fitted.data(), 0x111, ortho);
  Mat4f shift = IdentityMat4();
  shift[12] = 0.1f, shift[13] = 0.2f, shift[14] = 0.3f;
  const Mat4f want = MultiplyMat4(MultiplyMat4(renderer_->inverseView(), fitted), shift);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(avatar->matrices[0][i], want[i], 1e-5f) << i;
  // Placed by its rig alone: slot 0 shown, no face slot.
  EXPECT_EQ(avatar->visible[0], 1);
  for (int s = 1; s < kGxInstanceSlots; ++s) EXPECT_EQ(avatar->visible[s], 0) << s;
  // The right eyeball turned on its rest transform, which keeps its place.
  const std::array<float, 16> turned = avatar_test::BoneLocal(avatar, "eyeball_p_R");
  EXPECT_GT(std::abs(turned[5] - rest[5]) + std::abs(turned[6] - rest[6]), 1e-3f);
  for (int i = 12; i < 15; ++i) EXPECT_NEAR(turned[i], rest[i], 1e-6f) << i;
}

TEST_F(AvatarDriveGL, AnAvatarWithoutRigIsFittedAndPlacedLikeAFaceModel) {
  gx_render_object_t* avatar = Driven("head");
  ASSERT_NE(avatar, nullptr);
  ASSERT_FALSE(renderer_->avatarHeadRig(avatar));
  renderer_->placeModels(instances_.back().get(), frame_, 0);
  EXPECT_EQ(g_avatar_fits.calls, 1);
  EXPECT_EQ(g_avatar_fits.failures, 0);
  EXPECT_TRUE(AnyNonZero(renderer_->lastAvatarCoefficients()));
  // Face 8 is the second face: its slot is 1.
  EXPECT_EQ(avatar->visible[1], 1);
  EXPECT_EQ(avatar->instance_ids[1], 8);
  EXPECT_EQ(avatar->visible[0], 0);
}

// A refused fit drives nothing that frame (no head placement, no kept
// coefficients) and is logged once for a run of refusals.
TEST_F(AvatarDriveGL, ARefusedFitSkipsTheDriveAndIsLoggedOnce) {
  gx_render_object_t* avatar = Driven("rigged");
  ASSERT_NE(avatar, nullptr);
  std::array<float, 16> before;
  std::memcpy(before.data(), avatar->matrices[0].m, sizeof(before));
  const std::array<float, 52> kept = renderer_->lastAvatarCoefficients();
  dztest::LogCapture log(3);
  g_avatar_fits.refuseWith = -4;
  for (int f = 0; f < 3; ++f) renderer_->placeModels(instances_.back().get(), frame_, 0);
  g_avatar_fits.refuseWith = 0;
  EXPECT_EQ(g_avatar_fits.calls, 3);
  EXPECT_EQ(e3d_test::CountLines(log.Lines(), "avatar fit refused: -4, avatar not driven."), 1);
  EXPECT_EQ(std::memcmp(before.data(), avatar->matrices[0].m, sizeof(before)), 0);
  EXPECT_EQ(renderer_->lastAvatarCoefficients(), kept);
  renderer_->placeModels(instances_.back().get(), frame_, 0);
  EXPECT_EQ(g_avatar_fits.failures, 3);
  EXPECT_NE(std::memcmp(before.data(), avatar->matrices[0].m, sizeof(before)), 0);
}

// Two avatars, the fit of one refused: the refusal is said once, however
// often the other one's fit is taken in between.
TEST_F(AvatarDriveGL, ARefusedFitIsLoggedOncePerAvatar) {
  GX3DPackage* package = Package("pair");
  Avatar(package, 6, R"({"name": "rigged", "bsFilePath": "rig.bs"})", 8);
  ASSERT_TRUE(SetUpScene(frame_));
  Avatar(package, 6, R"({"name": "head", "bsFilePath": "head.bs"})", 8);
  ASSERT_TRUE(SetUpScene(frame_));
  gx_render_object_t* refused = renderer_->sceneOf(6).objects["head"];
  ASSERT_NE(refused, nullptr);
  g_avatar_fits = AvatarFitRecord();
  g_avatar_fits.refuseWith = -4;
  g_avatar_fits.refuseOnly = refused;
  dztest::LogCapture log(3);
  for (int f = 0; f < 3; ++f)
    for (const auto& instance : instances_) renderer_->placeModels(instance.get(), frame_, 0);
  g_avatar_fits = AvatarFitRecord();
  EXPECT_EQ(e3d_test::CountLines(log.Lines(), "avatar fit refused: -4, avatar not driven."), 1);
}

// A head the head model cannot be fitted to (the faces thrown far off the
// frame for a frame, every point at 1e30, a point that is not a number)
// keeps the place the last sound frame gave it, rather than the bare
// identity in the middle of the frame; the next sound frames place it on
// the face again.
TEST_F(AvatarDriveGL, AHeadThatCannotBeFittedKeepsItsLastPlace) {
  gx_render_object_t* avatar = Driven("rigged");
  ASSERT_NE(avatar, nullptr);
  ASSERT_TRUE(renderer_->avatarHeadRig(avatar));
  const std::vector<du_zadero_face_t> sound = detection_.faces;
  struct Case {
    const char* what;
    void (*spoil)(gx_pointf_t& point, int index);
  };
  const Case cases[] = {
      {"2000 pixels off the frame", [](gx_pointf_t& p, int) { p.x += 2000.0f; }},
      {"every point at 1e30", [](gx_pointf_t& p, int) { p = {1e30f, 1e30f}; }},
      {"a point that is not a number", [](gx_pointf_t& p, int i) { p.y = i == 40 ? std::nanf("") : p.y; }}};
  // One frame of the detection as it stands.
  const auto drawFrame = [&] {
    frame_.detection = detection_.get();
    poses_->updateFaces(frame_.detection, 0, 128, 128);
    renderer_->placeModels(instances_.back().get(), frame_, 0);
  };
  const auto head = [&] {
    std::array<float, 16> m;
    std::memcpy(m.data(), avatar->matrices[0].m, sizeof(m));
    return m;
  };
  drawFrame();
  const std::array<float, 16> placed = head();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::array<float, 16> before = head();
    for (du_zadero_face_t& face : detection_.faces)
      for (int i = 0; i < 106; ++i) c.spoil(face.face106.points_array[i], i);
    drawFrame();
    EXPECT_EQ(head(), before);
    detection_.faces = sound;
    drawFrame();
    const std::array<float, 16> back = head();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[size_t(i)], placed[size_t(i)], 1e-3f) << i;
  }
}

TEST_F(AvatarDriveGL, AHelpBufferOf51CoefficientsIsRefused) {
  gx_render_object_t* avatar = Driven("rigged");
  ASSERT_NE(avatar, nullptr);
  help_[0] = 51.0f;
  std::array<float, 16> before;
  std::memcpy(before.data(), avatar->matrices[0].m, sizeof(before));
  dztest::LogCapture log(3);
  renderer_->placeModels(instances_.back().get(), frame_, 0);
  EXPECT_TRUE(e3d_test::HasLine(log.Lines(), "avatar help info invalid"));
  EXPECT_EQ(g_avatar_fits.calls, 0);
  EXPECT_FALSE(AnyNonZero(renderer_->lastAvatarCoefficients()));
  // No fit and no head placement: the face placement takes the avatar.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(avatar->matrices[0][i], before[size_t(i)]) << i;
  EXPECT_EQ(avatar->visible[1], 1);
}

}  // namespace
