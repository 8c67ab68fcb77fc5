// Part descriptions of the 3D module kinds: the shared keys (both format
// versions), then each kind's own keys and failures.
#include <gtest/gtest.h>

#include <cfloat>

#include "effect3d/animal3d_sticker_module.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d_test_kit.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;
using e3d_test::CountLines;
using e3d_test::Env;
using e3d_test::HasLine;


// Each row is parsed as a particle part and compared on type, bits, tracking flags and log line.
// The rows cover both ways of giving a position: integers in "3.0" and a tag string in "2.0",
// including values of the wrong type and absent keys.
TEST(Module3DParse, SharedKeys) {
  struct Case {
    const char* name;
    const char* version;
    const char* part;
    int32_t type;
    // positionType fills the low 32 bits and positionType2 the high 32. For the sky row, 268435456
    // is 0x10000000, and shifted up by 32 it gives 0x1000000000000000; for the foot row, 8 becomes
    // 0x800000000.
    uint64_t bits;
    // One hex digit per tracked component, 1 when on. Translation is the lowest digit, so
    // switching it off gives 0x110; switching rotation and scale off leaves 0x001.
    int32_t track;
    // An empty string means the log is not checked for that row, not that nothing may be logged.
    const char* log;
  } cases[] = {
      {"no track key", "3.0", R"({"positionType": 1})", FACE, 0x1, 0x111, ""},
      {"translation off", "3.0", R"({"positionType": 1, "transformTrack": {"translation": false}})",
       FACE, 0x1, 0x110, ""},
      {"rotation and scale off", "3.0",
       R"({"positionType": 1, "transformTrack": {"rotation": false, "scale": false}})", FACE, 0x1,
       0x001, ""},
      {"track of a wrong type", "3.0", R"({"positionType": 1, "transformTrack": 5})", FACE, 0x1,
       0x111, ""},
      {"bits 0: front", "3.0", R"({"positionType": 0})", FRONT, 0, 0x111, ""},
      {"absent bits: front", "3.0", R"({})", FRONT, 0, 0x111, ""},
      {"bits of a wrong type read as 0", "3.0", R"({"positionType": "face"})", FRONT, 0, 0x111, ""},
      {"sky in the high word", "3.0", R"({"positionType": 0, "positionType2": 268435456})", SKY,
       0x1000000000000000ULL, 0x111, ""},
      {"background segment", "3.0", R"({"positionType": 65536})", FRONT3D, 0x10000, 0x111, ""},
      {"foot", "3.0", R"({"positionType2": 8})", FOOT, 0x800000000ULL, 0x111, ""},
      {"negative low word stays low", "3.0", R"({"positionType": -1})", FRONT3D, 0xFFFFFFFFULL, 0x111,
       ""},
      {"negative high word: bit 63", "3.0", R"({"positionType2": -2147483648})", WRIST,
       0x8000000000000000ULL, 0x111, ""},
      {"unknown bits kept", "3.0", R"({"positionType2": 1})", FACE, 0x100000000ULL, 0x111,
       "unkown position bits: 100000000, default to face"},
      {"hand bits", "3.0", R"({"positionType": 2048})", HAND, 0x800, 0x111, ""},
      {"tag hand with trigger", "2.0",
       R"({"positionType": "hand", "showupTrigger": {"triggerType": 2048}})", HAND, 0x800, 0x111,
       ""},
      {"tag hand without trigger", "2.0", R"({"positionType": "HAND"})", HAND,
       0x30410000F6FF00ULL, 0x111, ""},
      {"trigger without a hand bit", "2.0",
       R"({"positionType": "hand", "showupTrigger": {"triggerType": 1}})", HAND,
       0x30410000F6FF00ULL, 0x111, ""},
      {"negative trigger stays in the low word", "2.0",
       R"({"positionType": "hand", "showupTrigger": {"triggerType": -256}})", HAND, 0xFFFFFF00ULL,
       0x111, ""},
      {"tag front3d", "2.0", R"({"positionType": "Front3D"})", FRONT3D, 0x10000, 0x111, ""},
      {"tag sky", "2.0", R"({"positionType": "sky"})", SKY, 0x1000000000000000ULL, 0x111, ""},
      {"tag wrist", "2.0", R"({"positionType": "wrist"})", WRIST, 0x8000000000000000ULL, 0x111, ""},
      {"tag foot", "2.0", R"({"positionType": "foot"})", FOOT, 0x800000000ULL, 0x111, ""},
      {"tag body", "2.0", R"({"positionType": "body"})", FACE, 0x1, 0x111,
       "unkown postion type: 3, default to face"},
      {"unknown tag", "2.0", R"({"positionType": "nose"})", FACE, 0x1, 0x111,
       "unkown align tag: nose, cast to #FACE#"},
      {"absent tag", "2.0", R"({})", FACE, 0x1, 0x111, "unkown align tag: , cast to #FACE#"},
  };
  Env env;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture per row, so that a line logged by an earlier row cannot satisfy this row's
    // check.
    dztest::LogCapture log(3);
    // Starts at a value no row expects, so a result that was never written fails the check below.
    int result = -99;
    auto m = env.Make<GXInsideParticleModule>(c.part, c.version, &result);
    // Unknown tags, unknown bits and wrong types are not errors: every row parses with 0 and falls
    // back to a default.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m->positionType(), c.type);
    EXPECT_EQ(m->positionBits(), c.bits);
    // A particle part asks for exactly its position bits; the sticker, face mesh and avatar kinds
    // below report something else for theirs.
    EXPECT_EQ(m->detectConfig(), c.bits);
    EXPECT_EQ(m->transformTrack(), c.track);
    if (*c.log) {
      EXPECT_TRUE(HasLine(log.Lines(), c.log));
    }
  }
}

// Covers the keys outside the position group, first with usable values and then with wrong types,
// along with the fixed properties of the particle kind.
TEST(Module3DParse, NameShadowOcclusionAndDefaults) {
  Env env;
  auto m = env.Make<GXInsideParticleModule>(
      R"({"name": "fire", "needShadowMap": 2, "positionOcclusion": false})");
  EXPECT_EQ(m->moduleType(), 8);
  EXPECT_EQ(m->modelName(), "fire");
  EXPECT_EQ(m->getName(), "fire");
  EXPECT_EQ(m->resourceManager().moduleName(), "fire");
  // Any non-zero number counts as true here: the part gives 2. The string "yes" in the plain part
  // further down reads as false.
  EXPECT_TRUE(m->needShadowMap());
  EXPECT_FALSE(m->isOcclusionEnabled());
  EXPECT_TRUE(m->getAllowDiscardFrame());
  EXPECT_EQ(m->projectionType(), 1);
  EXPECT_EQ(m->maxTargets(), 10);
  // 3D parts draw in the range that starts at 5000 (screen stickers take 8000).
  EXPECT_GE(m->getRenderIndex(), 5000);
  EXPECT_LT(m->getRenderIndex(), 8000);
  // Its one instance (a screen part) waits hidden for a trigger.
  m->updateInstances(nullptr);
  const std::vector<GXModuleStateInfo> states = m->getInstanceStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].state, GX_STATE_INVISIBLE);
  // A wrong type acts like a missing key: the numeric name becomes an empty string and the shadow
  // map stays off. Occlusion is on because positionOcclusion is absent.
  auto plain = env.Make<GXInsideParticleModule>(R"({"needShadowMap": "yes", "name": 3})");
  EXPECT_FALSE(plain->needShadowMap());
  EXPECT_TRUE(plain->isOcclusionEnabled());
  EXPECT_EQ(plain->modelName(), "");
}

// A sticker finds its model either by name or, in the legacy form, by fileName. The legacy part is
// checked with its files loaded, then the named form, a part with neither, and the shoes and wrist
// kinds.
TEST(Module3DParse, StickerLegacyModelAndKeys) {
  Env env(true);
  // Archive paths start with the package folder, while the paths in the part are relative to it:
  // "model/bear.fbx" is found as "bear/model/bear.fbx".
  env.Load("bear", {{"bear/model/bear.fbx", "FBX"}, {"bear/tex/a.png", dz_test::SolidPng(2, 2)}});
  dztest::LogCapture log(3);
  int result = -99;
  auto legacy = env.Make<GXInside3DStickerModule>(
      R"({"positionType": 1, "fileName": "model/bear.fbx", "textureSubPath": "tex",
          "projectionType": 2, "trousersOccluder": "legs", "customOccluder": "hat",
          "hasSkinAnimation": true, "texAnimNodeName": "screen"})",
      "3.0", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(legacy->moduleType(), 7);
  EXPECT_TRUE(legacy->isLegacyModel());
  // Without a name key, the legacy file path doubles as the model name.
  EXPECT_EQ(legacy->modelName(), "model/bear.fbx");
  EXPECT_EQ(legacy->modelFileName(), "model/bear.fbx");
  // Projection 2 is not supported, so it is logged and replaced by 1 instead of failing the parse.
  // The named part below shows that 0 is accepted as it is.
  EXPECT_EQ(legacy->projectionType(), 1);
  EXPECT_TRUE(HasLine(log.Lines(), "unsupported projection type in json. Use perjective instead."));
  // Bit 0 comes from positionType 1. Bit 36 is extra: the named part below, whose trousersOccluder
  // is empty and which has no positionType, reports 0.
  EXPECT_EQ(legacy->detectConfig(), 0x1000000001ULL);
  EXPECT_EQ(legacy->customOccluderName(), "hat");
  EXPECT_TRUE(legacy->hasSkinAnimation());
  EXPECT_EQ(legacy->texAnimNodeName(), "screen");
  EXPECT_EQ(legacy->getMemoryMB(), 70.0f);
  const auto& pak = legacy->resourceManager().memoryPak();
  EXPECT_NE(pak.scene_data, nullptr);
  // Images are keyed by the full archive path, package folder included, not by the path relative
  // to textureSubPath.
  EXPECT_EQ(pak.images.count("bear/tex/a.png"), 1u);

  // The numeric fileName is ignored rather than rejected, so the part is not legacy and its file
  // name is empty.
  auto named = env.Make<GXInside3DStickerModule>(
      R"({"name": "head", "fileName": 7, "projectionType": 0, "trousersOccluder": ""})");
  EXPECT_FALSE(named->isLegacyModel());
  EXPECT_EQ(named->modelFileName(), "");
  EXPECT_EQ(named->projectionType(), 0);
  EXPECT_EQ(named->detectConfig(), 0u);
  // Without an image sequence the count is 1, not 0.
  EXPECT_EQ(named->frameCount(), 1);

  int failed = 0;
  // With neither a name nor a fileName there is no model to show, so the parse fails with -1 even
  // though a texture folder is given.
  env.Make<GXInside3DStickerModule>(R"({"textureSubPath": "tex"})", "3.0", &failed);
  EXPECT_EQ(failed, -1);

  auto shoes = env.Make<GXInside3DShoesModule>(R"({"name": "s", "positionType2": 8})");
  auto wrist = env.Make<GXInside3DWristModule>(R"({"name": "w"})");
  EXPECT_EQ(shoes->moduleType(), 26);
  EXPECT_EQ(shoes->positionType(), FOOT);
  EXPECT_EQ(wrist->moduleType(), 27);
  EXPECT_EQ(wrist->neededInputParams(), 2);
  EXPECT_EQ(named->neededInputParams(), 0);
}

// Follows a sequence from loading to playback: the images become the frame count, a tracked face
// supplies the instance, and playing it steps through the images.
TEST(Module3DParse, StickerSequencePlaysOneImagePerCall) {
  Env env;
  dz_test::Members frames;
  for (int i = 1; i <= 12; ++i) {
    char name[64];
    // Zero padding keeps name order equal to numeric order past 9, so anim_010 sorts after
    // anim_009.
    std::snprintf(name, sizeof name, "bear/anim/anim_%03d.png", i);
    // Image i is i pixels wide and one high, so the width alone tells which image was returned.
    frames.push_back({name, dz_test::SolidPng(i, 1)});
  }
  env.Load("bear", frames);
  auto m = env.Make<GXInside3DStickerModule>(
      R"({"name": "tv", "positionType": 1, "sequenceTexSubPath": "anim"})");
  ASSERT_EQ(m->sequenceLength(), 12);
  EXPECT_EQ(m->frameCount(), 12);
  // Building a state does not register it with the module: the sequenceFrame call for the same id
  // 4 below still fails.
  const GXModuleInstanceState fresh = m->makeInstanceState(4);
  EXPECT_EQ(fresh.getFrameCount(), 12);
  EXPECT_EQ(fresh.getFrameInterval(), 0.0f);
  EXPECT_EQ(fresh.getState(), GX_STATE_INVISIBLE);

  gx_memory_image_t image;
  EXPECT_FALSE(m->sequenceFrame(1, 4, image));  // no state yet
  e3d_test::Detection d;
  d.addFace(4);
  // This creates the state for face 4 that setInstanceState needs next. A state starts invisible,
  // so it has to be set to playing before images are asked for.
  m->updateInstances(d.get());
  dovoradad::ar::effect::GXPlayingParam play;
  GXEventList events;
  m->setInstanceState(GX_STATE_PLAYING, &play, events, 4);
  for (int call = 0; call < 3; ++call) {
    ASSERT_TRUE(m->sequenceFrame(call, 4, image));
    // The first successful call gives the first image, so the failed call above used up no frame.
    EXPECT_EQ(image.width, call + 1);
    // Four bytes per pixel at height 1: the third image is 3 pixels wide and takes 12 bytes.
    EXPECT_EQ(image.size, static_cast<uint64_t>(call + 1) * 4u);
  }
}

// Checks the kinds tied to a face: the animal stickers, the matte and the face mesh sticker with
// its key frame animation.
TEST(Module3DParse, AnimalFaceMatteAndFaceMesh) {
  Env env;
  auto cat = env.Make<GX3DCatStickerModule>(R"({"name": "c", "positionType": 0})");
  auto dog = env.Make<GX3DDogStickerModule>(R"({"name": "d", "positionType": 2048})");
  EXPECT_EQ(cat->moduleType(), 24);
  EXPECT_EQ(dog->moduleType(), 25);
  // Animal stickers are face parts whatever their bits say. The same values, 0 and 2048, give
  // FRONT and HAND in SharedKeys.
  EXPECT_EQ(cat->positionType(), FACE);
  EXPECT_EQ(dog->positionType(), FACE);
  EXPECT_EQ(dog->detectConfig(), 0x800u);  // the bits stay as read
  EXPECT_TRUE(cat->needsAnimalFaces());
  EXPECT_EQ(cat->animalDetectConfig(), 1u);
  EXPECT_EQ(dog->animalDetectConfig(), 16u);

  auto matte = env.Make<GX3DFaceMatteModule>(R"({"name": "m", "occlusionMesh": "skull"})");
  EXPECT_EQ(matte->moduleType(), 18);
  EXPECT_EQ(matte->occlusionMesh(), "skull");
  // Naming an occlusion mesh turns the ordinary occlusion off; the part without one keeps it on.
  EXPECT_FALSE(matte->isOcclusionEnabled());
  auto open = env.Make<GX3DFaceMatteModule>(R"({"name": "m"})");
  EXPECT_TRUE(open->isOcclusionEnabled());

  dztest::LogCapture log(3);
  int result = 0;
  // A name alone is not enough for this kind, which fails with -8.
  env.Make<GX3DFaceMeshStickerModule>(R"({"name": "f"})", "3.0", &result);
  EXPECT_EQ(result, -8);
  EXPECT_TRUE(HasLine(log.Lines(), "no face mesh specified in json."));

  auto mesh = env.Make<GX3DFaceMeshStickerModule>(
      R"({"name": "f", "positionType": 1, "faceSubmeshIndex": 2, "animInfo": {
           "animBlendshapeIndex": 5, "animFrameCount": 30, "animFPS": 12.5, "animLoopFinish": 1,
           "animKeyFrames": [{"frame_index": 3, "frame_alpha": 0.5, "blendshape_weight": 0.25},
                             {"frame_index": 9},
                             {"frame_alpha": "x", "blendshape_weight": 1}]}})",
      "3.0", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(mesh->moduleType(), 23);
  EXPECT_EQ(mesh->faceSubmeshIndex(), 2);
  EXPECT_EQ(mesh->frameCount(), 30);
  EXPECT_EQ(mesh->animFPS(), 12.5f);
  EXPECT_EQ(mesh->animLoopFinish(), 1);
  // The request is bits 24 and 54. Bit 0 of the part's positionType 1 does not appear in it.
  EXPECT_EQ(mesh->detectConfig(), 0x40000001000000ULL);
  const auto& keys = mesh->keyFrames();
  ASSERT_EQ(keys.size(), 3u);
  // Missing keys keep the previous element's value; a wrong type reads 0.
  EXPECT_EQ(keys[1].frameIndex, 9);
  EXPECT_EQ(keys[1].alpha, 0.5f);
  EXPECT_EQ(keys[1].weight, 0.25f);
  // The third element has no frame_index, so it carries on the 9 of the second. Its alpha is
  // present but a string, so it becomes 0 instead of keeping 0.5.
  EXPECT_EQ(keys[2].frameIndex, 9);
  EXPECT_EQ(keys[2].alpha, 0.0f);
  EXPECT_EQ(keys[2].weight, 1.0f);
  // The blend shape index is given once for the whole animation and copied into each key.
  for (const auto& k : keys) EXPECT_EQ(k.blendShapeIndex, 5);
  const GXModuleInstanceState state = mesh->makeInstanceState(1);
  EXPECT_EQ(state.getFrameCount(), 30);
  // The interval is in milliseconds, 1000 / 12.5 = 80.
  EXPECT_FLOAT_EQ(state.getFrameInterval(), 80.0f);
}

// An avatar needs a blend shape source. The parts go from none, through assimpBS alone, to a full
// description, then to out-of-range numbers and an incomplete eye pair.
TEST(Module3DParse, Avatar) {
  Env env(true);
  env.Load("bear", {{"bear/avatar.bs", "BLENDSHAPES"}, {"bear/bg.png", dz_test::SolidPng(2, 2)}});
  dztest::LogCapture log(3);
  int result = 0;
  env.Make<GXInsideAvatarModule>(R"({"name": "a"})", "3.0", &result);
  EXPECT_EQ(result, -8);
  EXPECT_TRUE(HasLine(log.Lines(), "avatar json invalid, #bsFilePath# missing"));

  // With assimpBS set, the missing bsFilePath is no longer an error, and no file is read into the
  // pak.
  auto model = env.Make<GXInsideAvatarModule>(R"({"name": "a", "assimpBS": 1})", "3.0", &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(model->resourceManager().memoryPak().files.empty());
  EXPECT_EQ(model->faceDriveOffset(), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(model->avatarBackground().tag, "AnAvatar");
  EXPECT_EQ(model->avatarBackground().blendMode, 1);
  EXPECT_EQ(model->postBSVersion(), 1);
  EXPECT_FALSE(model->hasSeparateEyes());

  auto full = env.Make<GXInsideAvatarModule>(
      R"({"name": "a", "positionType": 1, "bsFilePath": "avatar.bs", "headDepth": 0.3,
          "IsDrivingBody": true, "faceDriveOffset": {"x": 0.2}, "postBSVersion": 2,
          "seperateEyes": {"leftEyeName": "L", "rightEyeName": "R"}, "eyesRotationOrder": 2,
          "neckCirclePoints": [1, 2.5], "skinDiffuseObjects": ["skin", 4],
          "blendMode": 3, "tag": "T", "projectionType": 0,
          "background": {"mode": "image", "imagePath": "bg.png"}})",
      "3.0", &result);
  EXPECT_EQ(result, 0);
  // The defaults depend on whether the object is there. Given only x, the missing y and z become
  // -1.5 and -0.05, whereas the part above, without the key, gets all zeros.
  EXPECT_EQ(full->faceDriveOffset(), (std::array<float, 3>{0.2f, -1.5f, -0.05f}));
  // Bit 0 is the part's positionType. The oneEye part below, which has no positionType, background
  // or IsDrivingBody, reports only the middle value.
  EXPECT_EQ(full->detectConfig(), 0x1ULL | 0x800000000000ULL | 0x10000ULL);
  EXPECT_TRUE(full->hasHeadDepth());
  EXPECT_FLOAT_EQ(full->headDepth(), 0.3f);
  EXPECT_TRUE(full->hasSeparateEyes());
  EXPECT_EQ(full->leftEyeName(), "L");
  EXPECT_EQ(full->eyesRotationOrder(), 2);
  EXPECT_EQ(full->postBSVersion(), 2);
  EXPECT_EQ(full->projectionType(), 0);
  EXPECT_EQ(full->neckCirclePoints(), (std::vector<float>{1.0f, 2.5f}));
  // An element of the wrong type becomes an empty string and is not dropped, so later entries
  // would keep their index.
  EXPECT_EQ(full->skinDiffuseObjects(), (std::vector<std::string>{"skin", ""}));
  EXPECT_EQ(full->avatarBackground().kind, GX_BACKGROUND_IMAGE);
  EXPECT_EQ(full->avatarBackground().blendMode, 3);
  EXPECT_EQ(full->avatarBackground().tag, "T");
  // The size is that of the text "BLENDSHAPES", 11 bytes. The asset is asked for by its path
  // relative to the package, unlike the image key below.
  EXPECT_EQ(full->resourceManager().getAsset("avatar.bs").size, 11u);
  EXPECT_EQ(full->resourceManager().memoryPak().images.count("bear/bg.png"), 1u);

  // Numbers beyond the float range saturate.
  auto huge = env.Make<GXInsideAvatarModule>(
      R"({"name": "a", "assimpBS": 1, "headDepth": 1e300, "neckCirclePoints": [-1e300]})");
  // 1e300 fits a double but not a float, so it is clamped to the largest finite value instead of
  // becoming infinity; the array elements are clamped the same way, sign kept.
  EXPECT_EQ(huge->headDepth(), FLT_MAX);
  EXPECT_EQ(huge->neckCirclePoints(), (std::vector<float>{-FLT_MAX}));

  // Separate eyes need both names. With only the left one the part falls back to joined eyes.
  auto oneEye = env.Make<GXInsideAvatarModule>(
      R"({"name": "a", "bsFilePath": "avatar.bs", "seperateEyes": {"leftEyeName": "L"}})");
  EXPECT_FALSE(oneEye->hasSeparateEyes());
  EXPECT_EQ(oneEye->detectConfig(), 0x800000000000ULL);  // bits 0 (front) plus face parts
}

}  // namespace
