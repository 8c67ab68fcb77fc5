// The 3D renderer over the real engine on the GL fixture: the handle made by
// the first frame with 3D content, output = input while a model is missing,
// a quad model covering its projected centre (upright and at rotation 1 on
// 64 x 128), release keeping the handle, placement of faces, hands, wrists
// and unmatched targets, and degenerate projections kept out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "effect3d/gx3d_package.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "flat_square_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/shader.h"
#include "gxrender_test_kit.h"
#include "head_pose/pose_calculator.h"
#include "scene_gl_kit.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;
using Image = std::vector<uint8_t>;

// Shared state for the tests below: a renderer, the flat red program its squares are drawn with,
// and the textures made along the way. A test can swap in a renderer with other constructor flags.
// With true as the second flag the handle exists right after construction, otherwise it comes with
// later calls.
class Sticker3DRendererGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    dir_ = gxtest::ScratchDir();
    colour_ = gxtest::FlatColourProgram();
  }
  void TearDown() override {
    // The order matters: the renderer goes before the program its squares draw with, and both go
    // before the base fixture is torn down, because GL objects can be deleted only while a context
    // is current.
    renderer_.reset();
    colour_.reset();
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    dz_test::GLTest::TearDown();
  }
  // The name is kept in textures_ and deleted in TearDown, so callers must not delete it. Null
  // pixels give a texture with undefined contents, fit for an output that a test then expects to
  // be written in full.
  GLuint Texture(int w, int h, const void* pixels) {
    textures_.push_back(dz_test::RawTexture(w, h, pixels));
    return textures_.back();
  }
  // The package id is set by hand and has to match the id given to sceneOf, since that is how the
  // renderer finds the module's objects: Module(json, 5) goes with sceneOf(5).
  std::unique_ptr<GXInside3DStickerModule> Module(const std::string& json, int32_t package) {
    auto module = env_.Make<GXInside3DStickerModule>(json, "2.0");
    module->setPackageId(package);
    return module;
  }
  // A red square of half side `half` at z = 0, drawn by a flat program.
  gx_render_object_t* Square(const char* name, float half) {
    // Needs a renderer whose handle already exists. The engine lists the new object in
    // handle->render_objects, so the returned pointer is borrowed and goes stale once the object's
    // package is released or the renderer is reset.
    const float red[4] = {1, 0, 0, 1};
    return gxtest::AddFlatSquare(renderer_->handle(), dir_, name, half, 0.0f, colour_.get(), red);
  }
  // Each call takes the next frame index, so two contexts made here count as different frames even
  // when their other values agree. Reuse one context to stay on the same frame.
  GXRenderFrameContext Frame(int w, int h, int rotation, GLuint in, GLuint out) {
    GXRenderFrameContext c;
    c.width = w, c.height = h, c.rotate = rotation, c.inputTexture = in, c.outputTexture = out;
    c.frameIndex = frame_++;
    return c;
  }

  e3d_test::Env env_;
  // Built with the fixture object, before SetUp has run. With false as the second flag no handle
  // is made at this point; tests that want one at once reset the renderer inside their own body.
  std::unique_ptr<Sticker3DRenderer> renderer_{new Sticker3DRenderer(true, false)};
  std::unique_ptr<gxrender::CShader> colour_;
  std::vector<GLuint> textures_;
  std::string dir_;
  int frame_ = 0;
};

// Pixels are four bytes each, in rows of w: for w = 64 the pixel (32, 64) starts at byte 4 * (64 *
// 64 + 32) = 16512. There is no range check, so x and y must lie inside the image.
const uint8_t* At(const Image& image, int w, int x, int y) { return &image[4 * (size_t(y) * w + x)]; }

// Allows a difference of one per channel for rounding on the way through the GPU. The bytes are
// promoted to int before the subtraction, so a negative difference does not wrap.
bool Near(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(a[c] - b[c]) > 1) return false;
  return true;
}

TEST_F(Sticker3DRendererGL, HandleComesWithTheFirstFrameWithContentAndMissingModelsCopy) {
  const int w = 32, h = 32;
  const Image input = dz_test::Pattern(w, h, 4);
  const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
  GXRenderFrameContext frame = Frame(w, h, 0, in, out);
  // A frame without 3D content must not pay for an engine: the handle stays null until beginFrame
  // is told that there is content.
  renderer_->beginFrame(frame, false);
  EXPECT_EQ(renderer_->handle(), nullptr);
  renderer_->beginFrame(frame, true);
  ASSERT_NE(renderer_->handle(), nullptr);
  auto module = Module(R"({"name": "hat", "positionType": "front"})", 3);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  ASSERT_NE(instance, nullptr);
  // Nothing has put a "hat" into scene 3, so there is no model to draw. Render still reports
  // success and must fill the output, which was created without pixels, with an exact copy of the
  // input.
  EXPECT_EQ(instance->render(frame), 0);
  EXPECT_EQ(dz_test::ReadTexture(out, w, h), input);
}

TEST_F(Sticker3DRendererGL, SquareCoversItsProjectedCentreUprightAndTurned) {
  // The flat input shows whether the frame was kept or turned: rows differ.
  for (const int rotation : {0, 1}) {
    const int w = 64, h = 128;
    Image input(4 * w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Red stays 0 so that the square stands out, while green encodes the row and blue the
        // column. The largest values are 2 * 127 = 254 and 4 * 63 = 252, so neither overflows a
        // byte.
        uint8_t* p = &input[4 * (y * w + x)];
        p[0] = 0, p[1] = uint8_t(2 * y), p[2] = uint8_t(4 * x), p[3] = 255;
      }
    const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
    // A new renderer for each rotation means a new handle and empty scenes, so the square of the
    // upright pass cannot be what the turned pass draws.
    renderer_.reset(new Sticker3DRenderer(true, false));
    GXRenderFrameContext frame = Frame(w, h, rotation, in, out);
    renderer_->beginFrame(frame, true);
    ASSERT_NE(renderer_->handle(), nullptr);
    auto module = Module(R"({"name": "hat", "positionType": "front"})", 5);
    // The model is put straight into the package's scene under the module's name, which is the key
    // render looks it up by. This skips setupScene and keeps model loading out of the test.
    renderer_->sceneOf(5).objects["hat"] = Square("hat", 0.05f);
    std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
    ASSERT_EQ(instance->render(frame), 0);
    const Image got = dz_test::ReadTexture(out, w, h);
    const uint8_t red[4] = {255, 0, 0, 255};
    EXPECT_TRUE(Near(At(got, w, w / 2, h / 2), red)) << "rotation " << rotation;
    // Two pixels in from each corner the square must not reach and the input must show through at
    // the same place. The input is {0, 4, 8, 255} at (2, 2) and {0, 250, 244, 255} at (61, 125),
    // so a flipped or turned copy would miss by far more than the tolerance.
    for (const auto& corner : {std::pair<int, int>{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}})
      EXPECT_TRUE(Near(At(got, w, corner.first, corner.second), At(input, w, corner.first, corner.second)))
          << "rotation " << rotation << " at " << corner.first << "," << corner.second;
  }
}

TEST_F(Sticker3DRendererGL, ReleaseRemovesObjectsAndKeepsTheHandle) {
  renderer_.reset(new Sticker3DRenderer(false, true));
  ASSERT_NE(renderer_->handle(), nullptr);
  gx_render_handle_t* handle = renderer_->handle();
  // Three cases are set up here: package 1 has a scene and retained resources, package 2 a scene
  // alone, and package 9, below, retained resources alone. Releasing 1 and 9 together must cope
  // with both and leave 2 as it was.
  renderer_->sceneOf(1).objects["a"] = Square("a", 0.1f);
  renderer_->sceneOf(2).objects["b"] = Square("b", 0.1f);
  // An object in the engine that no package names goes with the last package.
  Square("stray", 0.1f);
  renderer_->retainPackageResources(1, std::make_shared<GX3DResourceManager>(env_.zip.get(), "bear", true));
  renderer_->retainPackageResources(9, std::make_shared<GX3DResourceManager>(env_.zip.get(), "bear", true));
  EXPECT_EQ(renderer_->retainedPackages(), 2u);
  renderer_->releasePackages({1, 9});
  EXPECT_FALSE(renderer_->hasScene(1));
  EXPECT_TRUE(renderer_->hasScene(2));
  EXPECT_EQ(renderer_->retainedPackages(), 0u);
  // Three squares were made and "a" went with package 1. The stray one stays because package 2
  // still has a scene; the sweep of everything left in the engine waits for the last package.
  ASSERT_EQ(handle->render_objects.size(), 2u) << "a package is left: nothing else goes";
  EXPECT_EQ(handle->render_objects[0]->name, "b");
  EXPECT_EQ(handle->render_objects[1]->name, "stray");
  renderer_->releasePackages({2});
  EXPECT_TRUE(handle->render_objects.empty());
  // Even with no package left, the engine handle is the same one as before, so later packages can
  // load without the cost of making it again.
  EXPECT_EQ(renderer_->handle(), handle);
}

TEST_F(Sticker3DRendererGL, PlacementByTargetKind) {
  renderer_.reset(new Sticker3DRenderer(true, true));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_NE(handle, nullptr);
  const int w = 64, h = 64;
  GXRenderFrameContext frame = Frame(w, h, 0, 0, 0);
  e3d_test::Detection detection;
  detection.addHand(21, 0);
  detection.addHand(22, 0);
  // The detection stores bare pointers to this point and to the poses below, so they have to
  // outlive each placeModels call that reads them. Hand 21 gets no key points and so has nothing
  // to anchor to.
  gx_pointf_t centre{32.0f, 32.0f};
  detection.hands[1].p_key_points = &centre;
  detection.hands[1].key_points_count = 1;
  for (int i = 0; i < 3; ++i) detection.addWrist(40 + i);
  du_zadero_pose_t poses[2] = {};
  // A row-major matrix: the last column is the translation (0.1, 0.2, -0.5) and the rotation is
  // identity, which leaves the scale and axis change of wrist placement visible in the result.
  const float rows[16] = {1, 0, 0, 0.1f, 0, 1, 0, 0.2f, 0, 0, 1, -0.5f, 0, 0, 0, 1};
  for (auto& pose : poses) std::memcpy(pose.matrix, rows, sizeof(rows));
  poses[1].flags = 2;  // no pose this frame
  // Three wrists give three cases: 40 has a usable pose, 41 has one flagged as absent, and 42 is
  // given none here. The last two must end up hidden.
  detection.wrists[0].p_pose = &poses[0];
  detection.wrists[1].p_pose = &poses[1];
  frame.detection = detection.get();
  // Anchors are worked out from the key points before any model is placed, because placement of
  // hands takes them from the renderer. Frame size and rotation must be those of the frame that is
  // placed.
  renderer_->updateHandAnchors(frame.detection->p_hand, frame.detection->hand_count, 0, w, h);

  auto hands = Module(R"({"name": "glove", "positionType": "hand"})", 7);
  auto wrists = Module(R"({"name": "watch", "positionType": "wrist"})", 7);
  gx_render_object_t* glove = renderer_->sceneOf(7).objects["glove"] = Square("glove", 0.1f);
  gx_render_object_t* watch = renderer_->sceneOf(7).objects["watch"] = Square("watch", 0.1f);
  ASSERT_EQ(wrists->positionType(), WRIST);
  struct Case {
    GXInside3DStickerModule* module;
    gx_render_object_t* object;
    int32_t key, slot;
    bool shown;
  };
  // The slot is the target's index in its detection list: hand 22 is second, so slot 1. Key 99
  // matches no hand and takes slot 2, the first one after the two hands, where it is still shown.
  // Wrists without a pose keep their slot but are not visible.
  for (const Case& c : {Case{hands.get(), glove, 22, 1, true}, Case{hands.get(), glove, 99, 2, true},
                        Case{wrists.get(), watch, 40, 0, true}, Case{wrists.get(), watch, 41, 1, false},
                        Case{wrists.get(), watch, 42, 2, false}}) {
    std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(c.module, c.key));
    // The key names the instance and the target id says which detection it follows. They are set
    // separately, so both are given the same value here.
    instance->setTargetId(c.key);
    renderer_->placeModels(instance.get(), frame, 0);
    EXPECT_EQ(c.object->visible[c.slot], c.shown ? 1 : 0) << c.key;
    if (c.shown) {
      EXPECT_EQ(c.object->instance_ids[c.slot], c.key);
    }
  }
  // The hand at the frame centre sits 0.1 in front of the eye.
  EXPECT_NEAR(glove->matrices[1][14], 0.9f, 1e-5f);
  // Elements 12 to 14 of the column-major matrix hold the translation. With the eye at z = 1, a
  // hand 0.1 in front of it has z = 1 - 0.1 = 0.9, and a hand in the middle of the picture has x =
  // 0.
  EXPECT_NEAR(glove->matrices[1][12], 0.0f, 1e-5f);
  // A hand without an anchor stays at the origin.
  EXPECT_EQ(glove->matrices[2][14], 0.0f);
  // Wrist: model x goes to world z at the wrist scale (mirrored for the front camera).
  EXPECT_NEAR(std::abs(watch->matrices[0][2]), 14.939867f, 1e-4f);

  // Ten faces and an unmatched key: no slot, nothing shown.
  e3d_test::Detection crowd;
  // Ids 100 to 109, so 555 is not among them. Unlike hand key 99 above, which found a slot after
  // the two hands, this key must leave the model hidden in each slot.
  for (int i = 0; i < 10; ++i) crowd.addFace(100 + i);
  frame.detection = crowd.get();
  auto hat = Module(R"({"name": "hat", "positionType": "face"})", 8);
  gx_render_object_t* hatObject = renderer_->sceneOf(8).objects["hat"] = Square("hat", 0.1f);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(hat.get(), 555));
  instance->setTargetId(555);
  renderer_->placeModels(instance.get(), frame, 0);
  for (int s = 0; s < kGxInstanceSlots; ++s) EXPECT_EQ(hatObject->visible[s], 0) << s;
}

TEST_F(Sticker3DRendererGL, OccludersSharedHeadAndCustomPerPackage) {
  renderer_.reset(new Sticker3DRenderer(false, true));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_NE(handle, nullptr);
  // Two face modules of different packages share the one built-in head.
  auto first = Module(R"({"name": "hat", "positionType": "face"})", 1);
  auto second = Module(R"({"name": "cap", "positionType": "face"})", 2);
  // True means the module has nothing left to wait for. It is also the answer for a module with
  // occlusion switched off, so the count of occluders is checked to tell a load from a no-op.
  EXPECT_TRUE(renderer_->prepareOccluder(first.get()));
  EXPECT_TRUE(renderer_->prepareOccluder(second.get()));
  ASSERT_NE(renderer_->headOccluder(), nullptr);
  EXPECT_EQ(handle->occluders.size(), 1u);
  EXPECT_EQ(renderer_->getOccluder(second.get()), renderer_->headOccluder());
  // Without occlusion nothing loads.
  auto open = Module(R"({"name": "x", "positionType": "face", "positionOcclusion": false})", 1);
  EXPECT_TRUE(renderer_->prepareOccluder(open.get()));
  EXPECT_EQ(handle->occluders.size(), 1u);

  // A custom occluder named by two modules of one package loads once, and
  // goes with its package.
  const std::string ear = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
  env_.Load("bear", {{"bear/ear.obj", ear}});
  std::shared_ptr<GX3DPackageLink> package = MakeGX3DPackage(env_.zip.get(), "bear", true, Json::object());
  auto left = Module(R"({"name": "l", "positionType": "face", "customOccluder": "ear.obj"})", 3);
  auto right = Module(R"({"name": "r", "positionType": "face", "customOccluder": "ear.obj"})", 3);
  // Modules keep a plain pointer to the package, so the shared pointer above has to stay alive
  // while they are in use.
  left->set3DPackage(package.get());
  right->set3DPackage(package.get());
  renderer_->sceneOf(3);
  ASSERT_TRUE(renderer_->prepareOccluder(left.get()));
  ASSERT_TRUE(renderer_->prepareOccluder(right.get()));
  // Two in total: the built-in head from the first part and one ear. The second module finds the
  // ear under its path in the package, the same key that is checked next, and does not load it
  // again.
  EXPECT_EQ(handle->occluders.size(), 2u);
  EXPECT_EQ(renderer_->sceneOf(3).occluderKeys, std::vector<std::string>{"bear/ear.obj"});
  EXPECT_NE(renderer_->getOccluder(right.get()), renderer_->headOccluder());
  // A file the package lacks: reported, nothing loaded.
  auto lost = Module(R"({"name": "q", "positionType": "face", "customOccluder": "none.obj"})", 3);
  lost->set3DPackage(package.get());
  EXPECT_FALSE(renderer_->prepareOccluder(lost.get()));
  // A missing custom occluder gives null and does not fall back to the built-in head, so the model
  // is not hidden by a shape its package did not ask for.
  EXPECT_EQ(renderer_->getOccluder(lost.get()), nullptr);
  renderer_->releasePackages({3});
  // The ear was listed in scene 3 and goes with it. The head belongs to no single package, so it
  // survives the release of one that used face modules.
  ASSERT_EQ(handle->occluders.size(), 1u);
  EXPECT_EQ(handle->occluders[0], renderer_->headOccluder());
}

// Children and scene nodes are indices into the gameobject array, so root is entry 0 and its
// children are entries 1 to 3. Hat and boot share one submesh, which checks that objects are made
// per node and not per mesh: two meshes give three objects.
const char kBearScene[] = R"({"gameobject": [
    {"name": "root", "children": [1, 2, 3]},
    {"name": "hat", "meshrenderer": {"mesh": "two.gltf", "submesh": "left"}},
    {"name": "cap", "meshrenderer": {"mesh": "two.gltf", "submesh": "right"}},
    {"name": "boot", "meshrenderer": {"mesh": "two.gltf", "submesh": "left"}}],
  "scene": {"nodes": [0]}})";

TEST_F(Sticker3DRendererGL, SceneSetUpLoadsOneMetasceneForEveryModuleOfThePackage) {
  renderer_.reset(new Sticker3DRenderer(true, false));
  env_.Load("bear", {{"bear/3d/bear.metascene", kBearScene}, {"bear/3d/two.gltf", gxtest::TwoMeshModel()}});
  GX3DPackage package(env_.zip.get(), "bear", true);
  package.parseScene(Json::parse(R"({"metaScenePath": "3d",
      "modelList": [{"name": "hat"}, {"name": "cap"}, {"name": "boot"}]})"));
  auto hat = Module(R"({"name": "hat", "positionType": "front", "positionOcclusion": false})", 4);
  auto cap = Module(R"({"name": "cap", "positionType": "front", "positionOcclusion": false})", 4);
  hat->set3DPackage(&package);
  cap->set3DPackage(&package);
  std::unique_ptr<GXRenderInstance> first(renderer_->createInstance(hat.get(), 0));
  std::unique_ptr<GXRenderInstance> second(renderer_->createInstance(cap.get(), 0));
  const GXRenderFrameContext frame = Frame(64, 64, 0, 0, 0);
  // One call is enough here, as both the renderer and the package were made with true as their
  // flag. The asynchronous test further down passes false to both and has to poll.
  ASSERT_TRUE(renderer_->setupScene(first.get(), frame));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_NE(handle, nullptr);
  PackageScene& scene = renderer_->sceneOf(4);
  ASSERT_NE(scene.metascene, nullptr);
  // Only the hat's module was set up, yet cap and boot are there too: the metascene is loaded for
  // the whole package at once.
  ASSERT_EQ(scene.objects.size(), 3u);
  for (const auto& entry : scene.objects) {
    ASSERT_NE(entry.second, nullptr) << entry.first;
    // Set-up leaves the objects hidden in each slot. They become visible when placeModels finds a
    // target, so a model does not flash at the origin before it is placed.
    for (int s = 0; s < kGxInstanceSlots; ++s) EXPECT_EQ(entry.second->visible[s], 0) << entry.first;
  }
  // A copy of the map, not a reference, so that the comparison after the second set-up is against
  // the earlier pointers and would notice a reload.
  const auto objects = scene.objects;
  ASSERT_TRUE(renderer_->setupScene(second.get(), frame));
  EXPECT_EQ(handle->scenes.size(), 1u);
  EXPECT_EQ(renderer_->sceneOf(4).objects, objects);
  EXPECT_EQ(renderer_->findRenderObject(cap.get()), objects.at("cap"));

  // A module without a 3D part is never ready.
  auto loose = Module(R"({"name": "hat", "positionType": "front"})", 5);
  std::unique_ptr<GXRenderInstance> third(renderer_->createInstance(loose.get(), 0));
  EXPECT_FALSE(renderer_->setupScene(third.get(), frame));
  // The reference named scene points into what is dropped here, so it must not be used from this
  // line on.
  renderer_->releasePackages({4});
  EXPECT_TRUE(handle->scenes.empty());
  EXPECT_TRUE(handle->render_objects.empty());
}

TEST_F(Sticker3DRendererGL, AsynchronousSetUpPollsUntilReadyAndReleasesTheDataOnce) {
  renderer_.reset(new Sticker3DRenderer(false, false));
  env_.Load("bear", {{"bear/3d/bear.metascene", kBearScene}, {"bear/3d/two.gltf", gxtest::TwoMeshModel()}});
  GX3DPackage package(env_.zip.get(), "bear", false);
  package.parseScene(Json::parse(R"({"metaScenePath": "3d", "modelList": [{"name": "hat"}, {"name": "cap"}]})"));
  auto hat = Module(R"({"name": "hat", "positionType": "front", "positionOcclusion": false})", 4);
  hat->set3DPackage(&package);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(hat.get(), 0));
  // Creating the instance is enough to retain the package's resource manager. No set-up call has
  // run yet.
  EXPECT_EQ(renderer_->retainedPackages(), 1u);
  bool ready = false;
  // Waits at most 12000 * 5 ms = 60 seconds, so a load that never finishes fails the assertion
  // below and does not hang the run.
  for (int frame = 0; frame < 12000 && !ready; ++frame) {
    ready = renderer_->setupScene(instance.get(), Frame(32, 32, 0, 0, 0));
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ready);
  // Ready once every model of the package is: the decoded data go once.
  for (int frame = 0; frame < 12000 && !renderer_->sceneOf(4).dataReleased; ++frame) {
    // The release happens inside setupScene, so the calls must go on after the hat is ready: the
    // cap may still be loading, and its data are needed until then.
    renderer_->setupScene(instance.get(), Frame(32, 32, 0, 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(renderer_->sceneOf(4).dataReleased);
  EXPECT_EQ(package.resourceManager()->memoryPak().scene_data, nullptr);
  // Losing the decoded data must not turn a ready module back into a waiting one, since the engine
  // objects no longer need them.
  EXPECT_TRUE(renderer_->setupScene(instance.get(), Frame(32, 32, 0, 0, 0)));
  renderer_->releasePackages({4});
  EXPECT_EQ(renderer_->retainedPackages(), 0u);
}

TEST_F(Sticker3DRendererGL, LightsTurnWithTheFrameForPackagesWithoutAScene) {
  renderer_.reset(new Sticker3DRenderer(true, false));
  // The package holds just a text file, with no metascene and no model, so the lights have to come
  // from its own light set.
  env_.Load("bear", {{"bear/hat/hat.txt", "x"}});
  GX3DPackage package(env_.zip.get(), "bear", true);
  package.parseScene(Json::parse(R"({"lights": {"light0": {"position": [1, 0, 0.5]}}})"));
  auto hat = Module(R"({"name": "hat", "positionType": "front", "positionOcclusion": false})", 6);
  hat->set3DPackage(&package);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(hat.get(), 0));
  // No model yet: the set-up reports not ready but lights the scene.
  renderer_->setupScene(instance.get(), Frame(32, 32, 1, 0, 0));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_NE(handle, nullptr);
  const float* p = handle->lights[0].position;
  // The expected values come from the parsed light set and not from the JSON text, so this checks
  // the turn alone. A parsed position of (1, 0, 0.5) would become (0, -1, 0.5).
  const GXLight& light = package.lightSet().lights[0];
  // 270 degrees about z: (x, y) -> (y, -x).
  EXPECT_NEAR(p[0], light.position[1], 1e-5f);
  EXPECT_NEAR(p[1], -light.position[0], 1e-5f);
  EXPECT_NEAR(p[2], light.position[2], 1e-5f);
}

TEST_F(Sticker3DRendererGL, FaceModelShowsWithTheHeadOccluderOnItsSlot) {
  auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
  renderer_.reset(new Sticker3DRenderer(true, true));
  renderer_->setPoseCalculator(poses);
  // A frontal face: the head-pose model's mean shape seen from the front.
  dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(model);
  e3d_test::Detection detection;
  detection.addFace(3);
  detection.addFace(8);
  // Both faces get the same shape at the same place, so their poses agree and the ids alone decide
  // which slot is used.
  for (auto& face : detection.faces) e3d_test::SetModelFace(face, model->mean_shape.data(), 64.0f, 64.0f, 3.0f);
  GXRenderFrameContext frame = Frame(128, 128, 0, 0, 0);
  frame.detection = detection.get();
  // The calculator keeps the poses that placeModels later asks for, so it must see the detection
  // first, with the same rotation and size as the frame.
  poses->updateFaces(frame.detection, 0, 128, 128);
  auto hat = Module(R"({"name": "hat", "positionType": "face"})", 8);
  gx_render_object_t* object = renderer_->sceneOf(8).objects["hat"] = Square("hat", 0.1f);
  ASSERT_TRUE(renderer_->prepareOccluder(hat.get()));
  gx_render_object_t* head = renderer_->headOccluder();
  ASSERT_NE(head, nullptr);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(hat.get(), 8));
  instance->setTargetId(8);
  renderer_->placeModels(instance.get(), frame, 0);
  EXPECT_EQ(object->visible[1], 1);
  EXPECT_EQ(object->instance_ids[1], 8);
  EXPECT_EQ(head->visible[1], 1);
  // With full tracking the model and the head take the same face pose, so the matrices must agree
  // element by element.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(head->matrices[1][i], object->matrices[1][i]) << i;
  // Slot 0 belongs to face 3, which this instance does not follow, and slot 2 has no face. The
  // occluder must show neither.
  for (int s : {0, 2}) EXPECT_EQ(head->visible[s], 0) << s;
}

// The head occluder stands for the head whatever the model tracks: a hat
// that follows the face's position only still hides behind a head turned as
// the face is, where a fully tracking hat would be. A hat without occlusion
// shows no occluder.
TEST_F(Sticker3DRendererGL, HeadOccluderTakesTheFullPoseAndNeedsOcclusion) {
  auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
  renderer_.reset(new Sticker3DRenderer(true, true));
  renderer_->setPoseCalculator(poses);
  dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(model);
  // The mean shape rolled by 30 degrees in the picture.
  e3d_test::Detection detection;
  detection.addFace(8);
  // The last argument is the roll in radians: 30 degrees is pi / 6 = 0.5235988.
  e3d_test::SetModelFace(detection.faces[0], model->mean_shape.data(), 64.0f, 64.0f, 3.0f, 0.5235988f);
  GXRenderFrameContext frame = Frame(128, 128, 0, 0, 0);
  frame.detection = detection.get();
  poses->updateFaces(frame.detection, 0, 128, 128);
  struct Case {
    const char* json;
    bool occluded;
  };
  const Case cases[] = {
      {R"({"name": "hat", "positionType": "face"})", true},
      {R"({"name": "hat", "positionType": "face", "transformTrack": {"rotation": false}})", true},
      {R"({"name": "hat", "positionType": "face", "positionOcclusion": false})", false}};
  // Filled by the first case, which tracks the full pose, and used as the reference for the next
  // one. The order of the cases therefore matters.
  std::array<float, 16> full{};
  for (size_t k = 0; k < 3; ++k) {
    auto hat = Module(cases[k].json, 8);
    // A reference to the map's own pointer, so the assignment below stores the square in the
    // scene. It is made in the first pass and reused by the other two.
    gx_render_object_t*& object = renderer_->sceneOf(8).objects["hat"];
    if (!object) object = Square("hat", 0.1f);
    ASSERT_TRUE(renderer_->prepareOccluder(hat.get()) || !cases[k].occluded);
    std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(hat.get(), 8));
    instance->setTargetId(8);
    renderer_->placeModels(instance.get(), frame, 0);
    ASSERT_EQ(object->visible[0], 1) << k;
    if (k == 0)
      for (int i = 0; i < 16; ++i) full[size_t(i)] = object->matrices[0][i];
    gx_render_object_t* head = renderer_->headOccluder();
    ASSERT_NE(head, nullptr);
    // In the last case the head is still loaded and was visible a pass earlier, so placing a hat
    // without occlusion has to clear it actively.
    EXPECT_EQ(head->visible[0], cases[k].occluded ? 1 : 0) << k;
    if (!cases[k].occluded) continue;
    // The largest difference between any element of the hat's matrix and the full pose. It is near
    // 0 for a fully tracking hat. Without rotation the off-diagonal elements lose sin 30 = 0.5 at
    // unit scale, well over the limit of 0.25.
    float apart = 0.0f;
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(head->matrices[0][i], full[size_t(i)], 1e-5f) << k << " " << i;
      apart = std::max(apart, std::abs(object->matrices[0][i] - full[size_t(i)]));
    }
    // Without rotation the hat keeps the engine's axes; the head is rolled.
    EXPECT_EQ(apart > 0.25f, k == 1) << k;
  }
}

// A face model follows the face across the picture under either
// projection: the centre of the drawn square sits over the face's column,
// and the square, 4 cm across in a scene in metres, is drawn 4 cm across on a
// face of 3 pixels a centimetre whichever camera draws it (a head model in
// other units made the orthographic one four times too wide).
TEST_F(Sticker3DRendererGL, FaceModelFollowsTheFaceUnderBothProjections) {
  renderer_.reset(new Sticker3DRenderer(true, true));
  dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(model);
  const int w = 128, h = 128;
  // The input is zero throughout, so a red value above 128 in the output can come from the square
  // alone.
  const Image input(4 * w * h, 0);
  const GLuint in = Texture(w, h, input.data());
  for (const int projection : {0, 1})
    for (const float column : {40.0f, 90.0f}) {
      // A fresh calculator: no smoothing from the other cases.
      auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
      renderer_->setPoseCalculator(poses);
      e3d_test::Detection detection;
      detection.addFace(8);
      e3d_test::SetModelFace(detection.faces[0], model->mean_shape.data(), column, 80.0f, 3.0f);
      const GLuint out = Texture(w, h, nullptr);
      GXRenderFrameContext frame = Frame(w, h, 0, in, out);
      frame.detection = detection.get();
      poses->updateFaces(frame.detection, 0, w, h);
      auto hat = Module(projection == 0
                            ? R"({"name": "hat", "positionType": "face", "projectionType": 0, "positionOcclusion": false})"
                            : R"({"name": "hat", "positionType": "face", "positionOcclusion": false})",
                        8);
      // The second JSON text leaves projectionType out, so this also pins its default as 1.
      ASSERT_EQ(hat->projectionType(), projection);
      gx_render_object_t*& object = renderer_->sceneOf(8).objects["hat"];
      if (!object) object = Square("hat", 0.02f);
      object->projection = projection;  // as the set-up makes it for the module
      std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(hat.get(), 8));
      instance->setTargetId(8);
      renderer_->placeModels(instance.get(), frame, 0);
      ASSERT_EQ(instance->render(frame), 0);
      const Image got = dz_test::ReadTexture(out, w, h);
      // The start values are reversed on purpose: if no red pixel is found, high stays below low
      // and the assertion after the loop stops the case before a meaningless width is judged.
      int low = w, high = -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (At(got, w, x, y)[0] > 128) low = std::min(low, x), high = std::max(high, x);
      ASSERT_GE(high, low) << "projection " << projection << " column " << column;
      // 4 cm at 3 pixels a centimetre is 12 pixels. Both ends are counted, hence the + 1: columns
      // 34 to 45 are 12 wide, and their centre is (34 + 45 + 1) / 2 = 40.
      EXPECT_NEAR(high - low + 1, 12, 3) << "projection " << projection << " column " << column;
      EXPECT_NEAR((low + high + 1) / 2.0f, column, 1.5f) << "projection " << projection;
    }
}

TEST_F(Sticker3DRendererGL, SkyBoxKeepsUnchangedFacesAndRefusesUnequalOnes) {
  renderer_.reset(new Sticker3DRenderer(true, false));
  dz_test::Members members;
  for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
    members.push_back({std::string("bear/sky/") + face + "/" + face + "_001.png", dz_test::SolidPng(2, 2)});
  // Only the first face has more than one image: a second of the same size, and a third of 4 x 4
  // where the other faces are 2 x 2.
  members.push_back({"bear/sky/xp/xp_002.png", dz_test::SolidPng(2, 2)});
  members.push_back({"bear/sky/xp/xp_003.png", dz_test::SolidPng(4, 4)});
  e3d_test::Env env(true);  // faces decoded as they are asked for
  env.Load("bear", members);
  GX3DPackage package(env.zip.get(), "bear", true);
  auto sky = env.Make<GXInsideSkyBoxModule>(R"({"cubeMapSubPath": "sky", "targetFPS": 0})", "2.0");
  sky->setPackageId(11);
  sky->set3DPackage(&package);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(sky.get(), 0));
  GXEventList events;
  // Frame 1 brings all six faces, frame 2 only a new first face (the other
  // five come from the kept images), frame 3 a first face of another size.
  const bool loads[] = {true, true, false};
  for (int f = 1; f <= 3; ++f) {
    // A new capture for each frame, so a line logged by an earlier frame cannot satisfy the check
    // of a later one.
    dztest::LogCapture log(3);
    // The update picks the images for frame f and must come before the set-up that loads them. The
    // context's own index is then overwritten with f so that both speak of the same frame.
    sky->update(f, 64, 64, nullptr, events, 0, 40.0f);
    GXRenderFrameContext frame = Frame(64, 64, 0, 0, 0);
    frame.frameIndex = f;
    EXPECT_EQ(renderer_->setupScene(instance.get(), frame), loads[f - 1]) << "frame " << f;
    EXPECT_EQ(e3d_test::HasLine(log.Lines(), "not one square size"), f == 3) << "frame " << f;
  }
  // The refused third frame does not take away the box that the first two built.
  EXPECT_TRUE(renderer_->sceneOf(11).hasSkyBox);
}

// Under the automatic field of view the sky box is drawn at 60 degrees
// whatever the camera's; other modules, and the sky box otherwise, take the
// camera's. The aspect of the sky box is the frame's.
TEST_F(Sticker3DRendererGL, SkyBoxFieldOfViewUnderAutoFov) {
  auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
  renderer_->setPoseCalculator(poses);
  const int w = 32, h = 16;
  const Image input = dz_test::Pattern(w, h, 2);
  const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
  // Nothing is loaded into this environment, so the sky has no images. The projection is chosen
  // during render all the same, and that is what the test reads.
  e3d_test::Env env(true);
  auto sky = env.Make<GXInsideSkyBoxModule>(R"({"cubeMapSubPath": "sky", "targetFPS": 0})", "2.0");
  sky->setPackageId(11);
  auto hat = Module(R"({"name": "hat", "positionType": "front"})", 3);
  for (const bool automatic : {true, false}) {
    poses->setPerspectiveProjection(automatic, 30.0f, 2.0f, 0.1f, 20.0f);
    for (GXInsideBaseModule* module : {static_cast<GXInsideBaseModule*>(sky.get()),
                                       static_cast<GXInsideBaseModule*>(hat.get())}) {
      const bool is_sky = module == sky.get();
      SCOPED_TRACE(testing::Message() << "auto " << automatic << " sky " << is_sky);
      std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module, 0));
      dztest::LogCapture log(3);
      GXRenderFrameContext frame = Frame(w, h, 0, in, out);
      instance->render(frame);
      const float camera = poses->getProjection(false).fovy;
      ASSERT_NE(camera, 60.0f);  // else the case could not tell the two apart
      const double fovy = is_sky && automatic ? 60.0 : camera;
      // The focal factor is 1 / tan(fovy / 2); dividing by 360 halves the angle while turning
      // degrees into radians. For 60 degrees it is 1 / tan 30 = 1.732, and with an aspect of 2 the
      // sky box has m[0] = 0.866.
      const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
      const Mat4f m = renderer_->projection();
      EXPECT_NEAR(m[5], f, 1e-4 * f);
      if (is_sky) {
        EXPECT_NEAR(m[0], f / 2.0, 1e-4 * f);  // the frame's aspect, 32 / 16
      }
    }
  }
}

TEST_F(Sticker3DRendererGL, DegenerateProjectionKeepsThePreviousOne) {
  auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
  renderer_->setPoseCalculator(poses);
  const int w = 16, h = 16;
  const Image input = dz_test::Pattern(w, h, 2);
  const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
  auto module = Module(R"({"name": "hat", "positionType": "front"})", 3);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  GXRenderFrameContext frame = Frame(w, h, 0, in, out);
  ASSERT_EQ(instance->render(frame), 0);
  // The projection of a normal frame, kept to compare with. It must differ from identity, or a
  // renderer that never set one would pass the check below.
  const Mat4f good = renderer_->projection();
  EXPECT_NE(good, IdentityMat4());
  // A field of view of 0 gives tan 0 = 0 and so an infinite focal factor. The check runs only if
  // the calculator hands the 0 on; if it puts in another value there is no degenerate case to see.
  poses->setPerspectiveProjection(false, 0.0f, 1.0f, 0.1f, 20.0f);
  if (poses->getProjection(false).fovy == 0.0f) {
    ASSERT_EQ(instance->render(frame), 0);
    EXPECT_EQ(renderer_->projection(), good);
  }
  // Frames without pixels copy nothing and draw nothing.
  GXRenderFrameContext empty = Frame(0, 0, 0, in, out);
  EXPECT_EQ(instance->render(empty), 0);
}

}  // namespace

namespace {

// A plain test without the GL fixture: registering the kinds and making a renderer must not need a
// current context.
TEST(Sticker3DRendererKinds, EveryThreeDKindSharesOneRendererMadeWithTheManager) {
  using namespace dovoradad::ar::effect;
  RenderKindRegistry registry;
  RegisterRenderKinds(registry);
  for (const int type : {7, 8, 9, 12, 18, 23, 24, 25, 26, 27}) {
    const RenderKindRow* row = registry.find(type);
    ASSERT_NE(row, nullptr) << type;
    // The same factory and the same slot in each row are what make these kinds share one renderer;
    // a row with another slot would get a renderer, and scenes, of its own.
    EXPECT_EQ(row->make, &MakeSticker3DRenderer) << type;
    EXPECT_EQ(row->rendererSlot, 7) << type;
    EXPECT_TRUE(row->madeWithManager) << type;
  }
  // The made renderer waits for materials as the package manager says.
  GXRenderKindArgs args;
  args.waitingMaterialLoaded = 1;
  // The factory hands over ownership through the base type, so the 3D hooks have to be reachable
  // from it by a cast, as the last check confirms.
  std::unique_ptr<GXKindRenderer> made = MakeSticker3DRenderer(args);
  EXPECT_NE(dynamic_cast<Sticker3DRenderer*>(made.get()), nullptr);
  EXPECT_NE(dynamic_cast<GX3DRendererHooks*>(made.get()), nullptr);
}

}  // namespace
