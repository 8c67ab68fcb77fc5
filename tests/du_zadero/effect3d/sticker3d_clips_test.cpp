// Clip playback and the face-mesh step of placement over the real engine: a pending "playing"
// change starts the model's first clip on the target's slot, "last frame"
// stops it, the frame-skipping switch reaches the clip player, and a module
// removed while its clip plays no longer receives the engine's callback.
#include <gtest/gtest.h>

#include <memory>

#include "chain_model_gltf.h"
#include "effect/module/gx_event.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "gl_test_fixture.h"
#include "de3rido/bones_clips.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/meta_scene.h"
#include "de3rido/render_handle.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;

class Sticker3DClipsGL : public dz_test::GLTest {
 protected:
  gx_render_object_t* Chain() {
    const std::string path = gxtest::ScratchDir() + "/clip_chain.gltf";
    const std::string text = gxtest::ChainModelGltf(3);
    gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    gx_render_object_t* o = nullptr;
    EXPECT_EQ(gx_create_render_object(renderer_->handle(), &o, path.c_str(), "chain", nullptr, 1, 1, 0), 0);
    return o;
  }
  void TearDown() override {
    renderer_.reset();
    dz_test::GLTest::TearDown();
  }

  e3d_test::Env env_;
  std::unique_ptr<Sticker3DRenderer> renderer_{new Sticker3DRenderer(true, true)};
};

int PlayState(gx_render_object_t* object) {
  const gxrender::AnimPlayState* s = object->animated_entity->FindPlayState(0);
  return s ? s->state : -1;
}

TEST_F(Sticker3DClipsGL, PendingChangesStartAndStopTheClipAndRemovalDropsTheCallback) {
  ASSERT_NE(renderer_->handle(), nullptr);
  auto module = env_.Make<GXInside3DStickerModule>(R"({"name": "chain", "positionType": "front"})", "2.0");
  module->setPackageId(4);
  gx_render_object_t* chain = renderer_->sceneOf(4).objects["chain"] = Chain();
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->animated_entity, nullptr);
  ASSERT_GT(gx_get_render_object_animation_count(renderer_->handle(), chain), 0);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  instance->setTargetId(0);
  GXRenderFrameContext frame;
  frame.width = frame.height = 32;

  // Each change is consumed; the module may record a new one from the
  // engine's callback.
  auto pend = [&](int32_t state) {
    auto event = std::make_shared<GXAnimeEvent>(module->getModuleId(), 0, state);
    module->pendingEvents()[0] = event;
    renderer_->placeModels(instance.get(), frame, 0);
    const auto left = module->pendingEvents().find(0);
    EXPECT_TRUE(left == module->pendingEvents().end() || left->second != event) << "state " << state;
  };
  pend(2);
  EXPECT_GE(PlayState(chain), 1) << "playing";
  EXPECT_TRUE(module->pendingEvents().empty());
  pend(4);
  EXPECT_EQ(PlayState(chain), 0) << "stopped at the last frame";
  // The stop reached the module through the callback: it restarts the target.
  EXPECT_EQ(module->pendingEvents().count(0), 1u);
  module->pendingEvents().clear();
  pend(7);  // any other change is only consumed
  EXPECT_EQ(PlayState(chain), 0);
  pend(2);
  ASSERT_GE(PlayState(chain), 1);

  // The module goes while its clip plays: stopping the clip afterwards must
  // not reach it (ASan reports a use after free otherwise).
  instance.reset();
  renderer_->removeModule(module->getModuleId());
  module.reset();
  EXPECT_EQ(gx_stop_render_object_animation(renderer_->handle(), 0, chain, 0), 0);
  EXPECT_EQ(PlayState(chain), 0);
}

// Starts the first clip of the module's model through a pending change on
// target 0; the instance goes again.
void PlayFirstClip(Sticker3DRenderer& renderer, GXInsideBase3DModule* module) {
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(module, 0));
  instance->setTargetId(0);
  GXRenderFrameContext frame;
  frame.width = frame.height = 32;
  module->pendingEvents()[0] = std::make_shared<GXAnimeEvent>(module->getModuleId(), 0, 2);
  renderer.placeModels(instance.get(), frame, 0);
}

TEST_F(Sticker3DClipsGL, ReleasedModulesLoseTheirCallbackToo) {
  auto module = env_.Make<GXInside3DStickerModule>(R"({"name": "chain", "positionType": "front"})", "2.0");
  module->setPackageId(5);
  gx_render_object_t* chain = renderer_->sceneOf(5).objects["chain"] = Chain();
  ASSERT_NE(chain, nullptr);
  PlayFirstClip(*renderer_, module.get());
  ASSERT_GE(PlayState(chain), 1);
  renderer_->releaseRemoved({}, {module->getModuleId()});
  module.reset();
  gx_stop_render_object_animation(renderer_->handle(), 0, chain, 0);
  EXPECT_EQ(PlayState(chain), 0);
}

// A package release that leaves an object in the engine (its metascene
// still loading when the wait gives up) must not leave the object calling
// into the package's freed module. Here the metascene is ready but does not
// own the chain, so the chain outlives the release the same way.
TEST_F(Sticker3DClipsGL, ReleasedPackagesClearTheCallbacksOfObjectsThatStay) {
  auto module =
      env_.Make<GXInside3DStickerModule>(R"({"name": "chain", "positionType": "front"})", "2.0");
  module->setPackageId(7);
  gx_render_object_t* chain = Chain();
  ASSERT_NE(chain, nullptr);
  PackageScene& scene = renderer_->sceneOf(7);
  scene.objects["chain"] = chain;
  scene.metascene = new gxrender::MetaScene();
  scene.metascene->name = "clips_release_scene";
  renderer_->handle()->scenes.push_back(scene.metascene);
  renderer_->sceneOf(8);  // another package keeps the engine's objects
  PlayFirstClip(*renderer_, module.get());
  ASSERT_GE(PlayState(chain), 1);
  renderer_->releasePackages({7});
  ASSERT_FALSE(renderer_->hasScene(7));
  module.reset();
  // ASan reports a use after free here when the callback stayed.
  EXPECT_EQ(gx_stop_render_object_animation(renderer_->handle(), 0, chain, 0), 0);
  EXPECT_EQ(PlayState(chain), 0);
}

// A model without clips (glasses, a hat): a "playing" change has no clip to
// start, and a frame that draws it logs nothing.
TEST_F(Sticker3DClipsGL, PlayingAModelWithoutClipsLogsNothing) {
  auto module = env_.Make<GXInside3DStickerModule>(R"({"name": "square", "positionType": "front"})", "2.0");
  module->setPackageId(9);
  const gxtest::GltfMesh square{"square", {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0},
                                {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, 0};
  const std::string text = gxtest::WriteGltf({square}, {"m"});
  const std::string path = gxtest::ScratchDir() + "/clip_square.gltf";
  gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  gx_render_object_t* object = nullptr;
  ASSERT_EQ(gx_create_render_object(renderer_->handle(), &object, path.c_str(), "square", nullptr, 1, 1, 0), 0);
  renderer_->sceneOf(9).objects["square"] = object;
  ASSERT_EQ(gx_get_render_object_animation_count(renderer_->handle(), object), 0);
  dztest::LogCapture log(3);
  PlayFirstClip(*renderer_, module.get());
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(lines.empty()) << lines.front();
  EXPECT_TRUE(module->pendingEvents().empty());
}

TEST_F(Sticker3DClipsGL, FrameSkippingSwitchReachesTheClipPlayer) {
  gx_render_object_t* chain = Chain();
  ASSERT_NE(chain, nullptr);
  int clip = -1;
  ASSERT_EQ(gx_get_render_object_first_clip_id(renderer_->handle(), chain, &clip), 0);
  ASSERT_EQ(gx_set_render_object_animation(renderer_->handle(), 0, chain, clip, 1, 1, 0.0f), 0);
  gxrender::AssimpSceneAnimator* animator = chain->animated_entity->animator();
  ASSERT_NE(animator, nullptr);
  for (const bool allow : {false, true}) {
    gx_set_render_object_animation_flag(renderer_->handle(), chain, allow ? 1 : 0);
    ASSERT_NE(animator->EvaluatorEntry(0), nullptr);
    EXPECT_EQ(animator->EvaluatorEntry(0)->UseRealTime(), allow);
  }
}

// The face-mesh effect's step of placement: each missing piece stops it with
// its own line, and the engine's refusal of the vertices is reported.
TEST_F(Sticker3DClipsGL, FaceMeshStepReportsEachMissingPiece) {
  auto module = env_.Make<GX3DFaceMeshStickerModule>(
      R"({"name": "chain", "positionType": 1, "faceSubmeshIndex": 0})");
  module->setPackageId(6);
  gx_render_object_t* chain = renderer_->sceneOf(6).objects["chain"] = Chain();
  ASSERT_NE(chain, nullptr);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 1));
  instance->setTargetId(1);
  du_zadero_face_mesh_t mesh{};
  std::vector<gx_point3f_t> points(8, gx_point3f_t{10.0f, 12.0f, 1.0f});
  mesh.vertex_count = 8;
  mesh.p_vertices = points.data();
  for (int i = 0; i < 16; i += 5) mesh.reference_matrix[i] = mesh.inverse_reference_matrix[i] = 1.0f;
  mesh.inverse_scale = 1.0f;
  e3d_test::Detection detection;
  detection.addFace(1, &mesh);
  GXEventList events;
  module->updateInstances(detection.get());
  GXPlayingParam play;
  module->setInstanceState(GX_STATE_PLAYING, &play, events, 1);
  module->update(1, 32, 32, detection.get(), events, 0, 0.0f);

  GXRenderFrameContext frame;
  frame.width = frame.height = 32;
  struct Case {
    const du_zadero_human_action_t* detection;
    int32_t key;
    const char* line;
  };
  for (const Case& c : {Case{nullptr, 1, "no human action for face mesh module"},
                        Case{detection.get(), 5, "face mesh effect get inv mat failed"},
                        Case{detection.get(), 1, "update face mesh pts failed"}}) {
    dztest::LogCapture log(3);
    frame.detection = const_cast<du_zadero_human_action_t*>(c.detection);
    instance->setTargetId(c.key);
    renderer_->placeModels(instance.get(), frame, 0);
    EXPECT_TRUE(e3d_test::HasLine(log.Lines(), c.line)) << c.line;
  }
}

}  // namespace
