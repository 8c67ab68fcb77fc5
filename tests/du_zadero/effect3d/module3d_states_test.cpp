// Per-target playback states of the 3D kinds: creation, stepping, pruning,
// pending events and the render instances asked for, on hand-built results
// and on the results kit's generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "effect3d/animal3d_sticker_module.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d_test_kit.h"
#include "kit/result_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using e3d_test::Detection;
using e3d_test::Env;

std::set<int> Keys(GXInsideBaseModule& m) {
  std::set<int> keys;
  for (const auto& entry : m.instanceStates()) keys.insert(entry.first);
  return keys;
}

std::set<int> PendingKeys(GXInsideBase3DModule& m) {
  std::set<int> keys;
  for (const auto& entry : m.pendingEvents()) keys.insert(entry.first);
  return keys;
}

// One frame as the engine drives it: states, a transition to playing for
// every target, then the update.
void Frame(GXInsideBaseModule& m, int32_t frame, du_zadero_human_action_t* d,
           GXEventList* events = nullptr, bool play = true) {
  GXEventList local;
  GXEventList& list = events ? *events : local;
  m.updateInstances(d);
  if (play) {
    GXPlayingParam param;
    m.setInstanceState(GX_STATE_PLAYING, &param, list, -1);
  }
  m.update(frame, 640, 480, d, list, 0, 40.0f);
}

TEST(Module3DStates, FacesArriveLeaveAndReturn) {
  Env env;
  auto m = env.Make<GXInside3DStickerModule>(R"({"name": "hat", "positionType": 1})");
  Detection d;
  for (int id = 1; id <= 11; ++id) d.addFace(id);
  GXEventList events;
  Frame(*m, 1, d.get(), &events);
  // Eleven faces: the first ten get states, events and render instances.
  std::set<int> ten;
  for (int id = 1; id <= 10; ++id) ten.insert(id);
  EXPECT_EQ(Keys(*m), ten);
  EXPECT_EQ(PendingKeys(*m), ten);
  EXPECT_EQ(events.size(), 10u);
  for (const auto& e : events) EXPECT_EQ(std::static_pointer_cast<GXAnimeEvent>(e)->moduleId,
                                         m->getModuleId());
  EXPECT_EQ(env.render.targetsOf(m->getModuleId()), ten);
  EXPECT_TRUE(m->isLooping(3));
  EXPECT_FALSE(m->isLooping(11));

  // Face 2 leaves: its state and its pending event go at the end of the
  // frame.
  d.faces.erase(d.faces.begin() + 1);
  Frame(*m, 2, d.get(), nullptr, false);
  EXPECT_EQ(Keys(*m).count(2), 0u);
  EXPECT_EQ(PendingKeys(*m).count(2), 0u);
  EXPECT_EQ(Keys(*m).count(11), 1u);  // now among the first ten

  // It returns invisible, without a stale event.
  du_zadero_face_t back{};
  back.face106.ID = 2;
  d.faces.insert(d.faces.begin(), back);
  m->updateInstances(d.get());
  m->update(3, 640, 480, d.get(), events, 0, 40.0f);
  ASSERT_NE(m->findInstanceState(2), nullptr);
  EXPECT_EQ(m->findInstanceState(2)->getState(), GX_STATE_INVISIBLE);
  EXPECT_EQ(PendingKeys(*m).count(2), 0u);
}

// No result, or a result counting targets without their records: no state
// and no render instance, for every kind of target.
TEST(Module3DStates, FramesWithoutTargetRecordsMakeNoStates) {
  Env env;
  std::vector<std::unique_ptr<GXInsideBase3DModule>> modules;
  modules.push_back(env.Make<GXInside3DStickerModule>(R"({"name": "f", "positionType": 1})"));
  modules.push_back(env.Make<GXInside3DStickerModule>(R"({"name": "h", "positionType": 2048})"));
  modules.push_back(env.Make<GXInside3DShoesModule>(R"({"name": "s", "positionType2": 8})"));
  modules.push_back(env.Make<GXInside3DWristModule>(R"({"name": "w", "positionType2": -2147483648})"));
  du_zadero_human_action_t counted{};
  counted.face_count = counted.hand_count = counted.feet_count = counted.wrist_count = 2;
  for (du_zadero_human_action_t* result : {static_cast<du_zadero_human_action_t*>(nullptr), &counted}) {
    for (auto& m : modules) {
      SCOPED_TRACE(m->getName());
      Frame(*m, 1, result);
      EXPECT_TRUE(m->instanceStates().empty());
    }
    EXPECT_TRUE(env.render.requests.empty());
  }
}

// A target's state plays at the module's frame rate; a rate of 0 has no
// clock (one frame per step). (A sticker's states have none: the engine
// plays its clips.)
TEST(Module3DStates, StatesPlayAtTheModulesFrameRate) {
  Env env;
  Detection d;
  d.addFace(1);
  struct Case {
    const char* json;
    float interval;
  };
  for (const Case& c : {Case{R"({"name": "p", "positionType": 1, "targetFPS": 25})", 40.0f},
                        Case{R"({"name": "p", "positionType": 1, "targetFPS": 0})", 0.0f}}) {
    auto m = env.Make<GXInsideParticleModule>(c.json);
    Frame(*m, 1, d.get());
    ASSERT_NE(m->findInstanceState(1), nullptr) << c.json;
    EXPECT_FLOAT_EQ(m->findInstanceState(1)->getFrameInterval(), c.interval) << c.json;
  }
}

TEST(Module3DStates, AvatarAsksOnlyForTheFirstFace) {
  Env env;
  auto avatar =
      env.Make<GXInsideAvatarModule>(R"({"name": "a", "positionType": 1, "assimpBS": 1})");
  Detection d;
  d.addFace(7);
  d.addFace(8);
  d.addFace(9);
  Frame(*avatar, 1, d.get());
  EXPECT_EQ(Keys(*avatar), (std::set<int>{7, 8, 9}));
  EXPECT_EQ(env.render.targetsOf(avatar->getModuleId()), (std::set<int>{7}));
  // The first face hidden: no render instance at all.
  env.render.requests.clear();
  GXEventList events;
  GXInvisibleParam hide;
  avatar->setInstanceState(GX_STATE_INVISIBLE, &hide, events, 7);
  avatar->update(2, 640, 480, d.get(), events, 0, 40.0f);
  EXPECT_TRUE(env.render.requests.empty());
}

TEST(Module3DStates, HandsNeedTheirGesture) {
  Env env;
  auto gesture = env.Make<GXInside3DStickerModule>(
      R"({"name": "h", "positionType": "hand", "showupTrigger": {"triggerType": 2048}})", "2.0");
  auto anyHand =
      env.Make<GXInside3DStickerModule>(R"({"name": "h2", "positionType": "hand"})", "2.0");
  Detection d;
  d.addHand(1, 0x800);
  d.addHand(2, 0x800 | 0x4000);
  d.addHand(3, 0x4000);
  d.addHand(4, 0x30410000F6FF00ULL);
  Frame(*gesture, 1, d.get());
  Frame(*anyHand, 1, d.get());
  EXPECT_EQ(Keys(*gesture), (std::set<int>{1, 2, 4}));
  EXPECT_EQ(Keys(*anyHand), (std::set<int>{4}));
  // Hand 1 drops the gesture: its state goes at once.
  d.hands[0].hand_action = 0x4000;
  gesture->updateInstances(d.get());
  EXPECT_EQ(Keys(*gesture), (std::set<int>{2, 4}));
  EXPECT_EQ(PendingKeys(*gesture).count(1), 0u);
}

TEST(Module3DStates, FeetWristsAndScreen) {
  Env env;
  auto shoes = env.Make<GXInside3DShoesModule>(R"({"name": "s", "positionType2": 8})");
  auto wrist = env.Make<GXInside3DWristModule>(R"({"name": "w", "positionType2": -2147483648})");
  auto screen = env.Make<GXInsideParticleModule>(R"({"name": "p", "positionType": 0})");
  Detection d;
  d.addFace(1);
  d.addFoot(5);
  d.addFoot(6);
  d.addWrist(9);
  for (auto* m : std::vector<GXInsideBase3DModule*>{shoes.get(), wrist.get(), screen.get()})
    Frame(*m, 1, d.get());
  EXPECT_EQ(Keys(*shoes), (std::set<int>{5, 6}));
  EXPECT_EQ(Keys(*wrist), (std::set<int>{9}));
  EXPECT_EQ(Keys(*screen), (std::set<int>{0}));
  EXPECT_EQ(env.render.targetsOf(screen->getModuleId()), (std::set<int>{0}));
  // A disabled module neither steps nor asks.
  screen->setEnabled(false);
  env.render.requests.clear();
  GXEventList ignored;
  screen->update(2, 640, 480, d.get(), ignored, 0, 40.0f);
  EXPECT_TRUE(env.render.requests.empty());
}

TEST(Module3DStates, CatAndDogFaces) {
  Env env;
  auto cat = env.Make<GX3DCatStickerModule>(R"({"name": "c", "positionType": 1})");
  auto dog = env.Make<GX3DDogStickerModule>(R"({"name": "d", "positionType": 1})");
  std::vector<gx_animal_face_t> faces(12);
  for (int i = 0; i < 12; ++i) {
    faces[static_cast<size_t>(i)].id = i;
    faces[static_cast<size_t>(i)].animal_type = i == 3 || i == 11 ? GX_ANIMAL_DOG : GX_ANIMAL_CAT;
  }
  Detection human;
  for (auto* m : std::vector<GXAnimal3DStickerModule*>{cat.get(), dog.get()}) {
    m->setAnimalFaces(faces.data(), 12);
    Frame(*m, 1, human.get());
    // The stored faces are not kept past the update.
    EXPECT_EQ(m->animalFaces(), nullptr);
  }
  std::set<int> cats;
  for (int i = 0; i < 10; ++i)
    if (i != 3) cats.insert(100000 + i);
  EXPECT_EQ(Keys(*cat), cats);
  EXPECT_EQ(Keys(*dog), (std::set<int>{200003}));  // face 11 is past the first ten records
  EXPECT_EQ(env.render.targetsOf(dog->getModuleId()), (std::set<int>{200003}));

  // Cat 0 not reported: its state goes at the end of the update.
  cat->setAnimalFaces(faces.data() + 1, 11);
  Frame(*cat, 2, human.get());
  EXPECT_EQ(Keys(*cat).count(100000), 0u);
  // Null faces with a positive count give nothing (and prune everything).
  cat->setAnimalFaces(nullptr, 5);
  Frame(*cat, 3, human.get());
  EXPECT_TRUE(Keys(*cat).empty());
}

TEST(Module3DStates, FaceMatteShowsOneFace) {
  Env env;
  auto matte = env.Make<GX3DFaceMatteModule>(R"({"name": "m", "positionType": 1})");
  Detection d;
  d.addFace(5);
  d.addFace(3);
  Frame(*matte, 1, d.get());
  EXPECT_TRUE(matte->findInstanceState(3)->isVisible());
  EXPECT_FALSE(matte->findInstanceState(5)->isVisible());
  EXPECT_EQ(env.render.targetsOf(matte->getModuleId()), (std::set<int>{3}));
  d.faces.pop_back();
  Frame(*matte, 2, d.get());
  Frame(*matte, 3, d.get());
  EXPECT_TRUE(matte->findInstanceState(5)->isVisible());
}

TEST(Module3DStates, EngineAnimationEventRestartsTheTarget) {
  Env env;
  auto m = env.Make<GXInside3DStickerModule>(R"({"name": "hat", "positionType": 1})");
  Detection d;
  d.addFace(4);
  Frame(*m, 1, d.get());
  const int32_t key = 4;
  GXInsideBase3DModule::onEngineAnimationEvent(&key, 2, m.get());
  EXPECT_EQ(m->findInstanceState(4)->getState(), GX_STATE_PLAYING);
  GXInsideBase3DModule::onEngineAnimationEvent(&key, 3, m.get());
  EXPECT_EQ(m->findInstanceState(4)->getState(), GX_STATE_FIRST_FRAME);
  GXInsideBase3DModule::onEngineAnimationEvent(nullptr, 3, m.get());
  GXInsideBase3DModule::onEngineAnimationEvent(&key, 3, nullptr);
}

TEST(Module3DStates, SkyBoxFacesPlayTogether) {
  Env env(true);
  dz_test::Members members;
  for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
    members.push_back({std::string("bear/sky/") + face + "/" + face + "_001.png",
                       dz_test::SolidPng(1, 1)});
  members.push_back({"bear/sky/xp/xp_002.png", dz_test::SolidPng(2, 1)});
  members.push_back({"bear/sky/xp/xp_003.png", dz_test::SolidPng(3, 1)});
  env.Load("bear", members);
  auto sky = env.Make<GXInsideSkyBoxModule>(
      R"({"cubeMapSubPath": "sky", "segBackground": true, "zPosition": 4, "targetFPS": 0})",
      "2.0");
  EXPECT_TRUE(sky->isFront3D());
  EXPECT_EQ(sky->detectConfig(), 0x10000u);
  EXPECT_EQ(sky->neededInputParams(), 1);
  EXPECT_EQ(sky->modelName(), "skybox");
  ASSERT_EQ(sky->faceStates().size(), 6u);
  EXPECT_EQ(sky->faceImageCount(0), 3);
  EXPECT_EQ(sky->faceImageCount(5), 1);
  EXPECT_EQ(sky->getInstanceStates().size(), 1u);
  EXPECT_EQ(sky->getInstanceStates()[0].state, GX_STATE_PLAYING);

  auto widths = [](const std::vector<gx_memory_image_t>& records) {
    std::vector<int> out;
    for (const auto& r : records) out.push_back(r.pixels ? r.width : 0);
    return out;
  };
  std::vector<gx_memory_image_t> records;
  GXEventList stepEvents;
  // Each frame the update steps the face states before the renderer asks.
  sky->update(1, 640, 480, nullptr, stepEvents, 0, 40.0f);
  ASSERT_EQ(sky->cubeFaceFrames(1, records), 1);
  EXPECT_EQ(widths(records), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  sky->update(2, 640, 480, nullptr, stepEvents, 0, 40.0f);
  ASSERT_EQ(sky->cubeFaceFrames(2, records), 1);
  EXPECT_EQ(widths(records), (std::vector<int>{2, 0, 0, 0, 0, 0}));
  sky->update(3, 640, 480, nullptr, stepEvents, 0, 40.0f);
  ASSERT_EQ(sky->cubeFaceFrames(3, records), 1);
  EXPECT_EQ(widths(records), (std::vector<int>{3, 0, 0, 0, 0, 0}));

  GXEventList events;
  GXInvisibleParam hide;
  sky->setInstanceState(GX_STATE_INVISIBLE, &hide, events, 77);
  EXPECT_EQ(events.size(), 6u);
  sky->setEnabled(false);
  sky->update(4, 640, 480, nullptr, events, 0, 40.0f);
  EXPECT_EQ(env.render.targetsOf(sky->getModuleId()), (std::set<int>{0}));

  // Without a frame rate the faces step one image per update, whatever time
  // the updates say passed.
  auto still = env.Make<GXInsideSkyBoxModule>(R"({"cubeMapSubPath": "sky", "targetFPS": 0})", "2.0");
  for (int frame = 1; frame <= 3; ++frame) {
    still->update(frame, 640, 480, nullptr, stepEvents, 0, 5.0f);
    ASSERT_EQ(still->cubeFaceFrames(frame, records), 1);
    EXPECT_EQ(widths(records)[0], frame);
  }

  auto skyTag = env.Make<GXInsideSkyBoxModule>(R"({"positionType": "sky"})", "2.0");
  EXPECT_TRUE(skyTag->isSky());
  EXPECT_EQ(skyTag->detectConfig(), 0x1000000000000000ULL);
  // Before its description a sky box has no faces and no instance.
  GXInsideSkyBoxModule bare(env.zip.get(), env.manager.get(), "bear");
  EXPECT_TRUE(bare.getInstanceStates().empty());
  EXPECT_EQ(bare.cubeFaceFrames(1, records), 0);
  EXPECT_TRUE(records.empty());
  // A face whose image cannot be decoded holds the whole cube back: no
  // faces are handed and none steps on.
  dz_test::Members broken;
  for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
    broken.push_back({std::string("cave/sky/") + face + "/" + face + "_001.png",
                      std::string(face) == "yn" ? std::string("not an image") : dz_test::SolidPng(1, 1)});
  env.Load("cave", broken);
  auto cave = env.Make<GXInsideSkyBoxModule>(R"({"cubeMapSubPath": "sky", "targetFPS": 0})", "2.0", nullptr, "cave");
  cave->update(1, 640, 480, nullptr, stepEvents, 0, 40.0f);
  EXPECT_EQ(cave->cubeFaceFrames(1, records), 0);
  // Only a face-placed sky box turns into the figure's background.
  auto skySegmented = env.Make<GXInsideSkyBoxModule>(R"({"positionType": "sky", "segBackground": true})", "2.0");
  EXPECT_TRUE(skySegmented->isSky());
}

// A sky box is one instance, target 0, of its module, whatever its position;
// only the segmentation positions ask for detection, and its faces keep the
// module's frame rate and frame-skipping switch.
TEST(Module3DStates, SkyBoxIsTargetZeroAndItsFacesKeepTheSkippingSwitch) {
  Env env(true);
  for (const bool discard : {false, true}) {
    auto sky = env.Make<GXInsideSkyBoxModule>(
        discard ? R"({"cubeMapSubPath": "sky", "targetFPS": 25})"
                : R"({"cubeMapSubPath": "sky", "targetFPS": 25, "allowDiscardFrame": false})",
        "2.0");
    EXPECT_EQ(sky->positionType(), FACE);
    EXPECT_EQ(sky->detectConfig(), 0u);
    ASSERT_EQ(sky->faceStates().size(), 6u);
    for (const auto& state : sky->faceStates()) {
      EXPECT_EQ(state.allowsDiscardFrame(), discard);
      EXPECT_FLOAT_EQ(state.getFrameInterval(), 40.0f);  // 25 frames a second
    }
    const auto states = sky->getInstanceStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].moduleId, sky->getModuleId());
    EXPECT_EQ(states[0].targetId, 0);
    EXPECT_EQ(states[0].positionType, 1u);
    env.render.requests.clear();
    GXEventList events;
    sky->update(1, 640, 480, nullptr, events, 0, 40.0f);
    EXPECT_EQ(env.render.targetsOf(sky->getModuleId()), (std::set<int>{0}));
    // A pause armed for a frame later is stepped in by the updates: one
    // event per face, each of the sky box's module.
    GXPauseParam pause;
    pause.delayFrames = 1;
    sky->setInstanceState(GX_STATE_PAUSED, &pause, events, 0);
    events.clear();
    for (int frame = 2; frame <= 3; ++frame) sky->update(frame, 640, 480, nullptr, events, 0, 40.0f);
    ASSERT_EQ(events.size(), 6u);
    for (const auto& e : events) EXPECT_EQ(std::static_pointer_cast<GXAnimeEvent>(e)->moduleId, sky->getModuleId());
  }
}

// Generated results with every kind of target: after each update the states
// are exactly the targets of the frame, pending events only belong to live
// targets, and render instances are asked for the visible ones.
TEST(Module3DStates, GeneratedResultsKeepStatesInStepWithTargets) {
  Env env;
  dztest::ResultOptions options;
  options.max_faces = 12;
  options.max_hands = 4;
  options.max_feet = 3;
  options.max_wrists = 3;
  dztest::ResultGenerator generator(94, options);
  std::vector<std::unique_ptr<GXInsideBase3DModule>> modules;
  modules.push_back(env.Make<GXInside3DStickerModule>(R"({"name": "f", "positionType": 1})"));
  modules.push_back(env.Make<GXInside3DStickerModule>(R"({"name": "h", "positionType": 2048})"));
  modules.push_back(env.Make<GXInside3DShoesModule>(R"({"name": "s", "positionType2": 8})"));
  modules.push_back(env.Make<GXInside3DWristModule>(
      R"({"name": "w", "positionType2": -2147483648})"));
  modules.push_back(env.Make<GXInsideParticleModule>(R"({"name": "p", "positionType": 0})"));
  modules.push_back(env.Make<GX3DFaceMatteModule>(R"({"name": "m", "positionType": 1})"));
  for (int frame = 1; frame <= 40; ++frame) {
    du_zadero_human_action_t* r = generator.Next();
    std::set<int> faces, hands, feet, wrists;
    for (int i = 0; i < std::min(r->face_count, 10); ++i) faces.insert(r->p_face[i].face106.ID);
    for (int i = 0; i < r->hand_count; ++i)
      if (r->p_hand[i].hand_action & 0x800) hands.insert(r->p_hand[i].id);
    for (int i = 0; i < r->feet_count; ++i) feet.insert(r->p_feet[i].id);
    for (int i = 0; i < r->wrist_count; ++i) wrists.insert(r->p_wrist[i].id);
    const std::set<int> expected[] = {faces, hands, feet, wrists, {0}, faces};
    for (size_t k = 0; k < modules.size(); ++k) {
      SCOPED_TRACE("module " + std::to_string(k) + " frame " + std::to_string(frame));
      env.render.requests.clear();
      // Every other frame nothing is played: states keep what they had.
      Frame(*modules[k], frame, r, nullptr, frame % 2 == 1);
      EXPECT_EQ(Keys(*modules[k]), expected[k]);
      for (const int key : PendingKeys(*modules[k])) EXPECT_EQ(expected[k].count(key), 1u);
      std::set<int> visible;
      for (const auto& entry : modules[k]->instanceStates())
        if (entry.second.isVisible()) visible.insert(entry.first);
      EXPECT_EQ(env.render.targetsOf(modules[k]->getModuleId()), visible);
    }
  }
}

}  // namespace
