// The scene and material document reader: every section's table read back
// from documents the test writes, the linking rules, and malformed documents
// that must end with an error code instead of a crash or a leak.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/dynamic_bone.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/meta_scene_parser.h"
#include "gxrender/particlesystem/particle_system.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender_test_kit.h"

using namespace gxrender;

namespace {

// Feeds JSON text to MetaSceneParser and compares the scene, material or particle system that
// comes back, together with the result code and the captured report lines. Load builds a new
// parser for each document and leaves it and its code in the fixture, so a test can go on to read
// the parser's light list. Smaller helpers wrap a fragment in the least document that reaches the
// wanted reader. The resource cache is shared by the parsers of one test, so a particle system
// registered under a path can be looked up after the load; gtest builds a new fixture, and so a
// new cache, for each test.
class SceneDocumentTest : public ::testing::Test {
 protected:
  // The result code starts at a value the reader must leave alone on success.
  std::unique_ptr<MetaScene> Load(const std::string& text, int* code = nullptr) {
    // Replaced rather than reused, so that what the parser collects, such as lights, belongs to
    // the latest document alone. A scene from an earlier call outlives its parser.
    parser_.reset(new MetaSceneParser(&cache_));
    // Failures in these tests give -4, so a 7 that is still there tells success apart from a
    // failure and also from a reader that writes 0.
    code_ = 7;
    MetaScene* scene = parser_->LoadSceneFromBuffer(text.data(), text.size(), &code_);
    if (code) *code = code_;
    // The caller owns the scene. Pointer and code answer different questions: a scene can come
    // back together with -4 when one of its objects failed, so tests check both.
    return std::unique_ptr<MetaScene>(scene);
  }
  picojson::object Json(const std::string& text) {
    picojson::value v;
    // picojson returns an empty string on success. A broken fragment fails the test here but still
    // gives an empty object, so the call that uses it runs on valid input.
    const std::string err = picojson::parse(v, text);
    EXPECT_EQ(err, "") << text;
    return v.is<picojson::object>() ? v.get<picojson::object>() : picojson::object();
  }
  std::unique_ptr<ParticleSystem> System(const std::string& text) {
    std::unique_ptr<ParticleSystem> system(new ParticleSystem());
    MetaSceneParser parser(&cache_);
    // The parsed object goes straight in, without the scene text reader, so its handling of
    // byte-order marks and nesting depth plays no part in the module tests.
    parser.ParseParticleSystem(Json(text), *system);
    return system;
  }
  LegacyMaterial Material(const std::string& text) {
    std::vector<LegacyMaterial*> list;
    MetaSceneParser parser(&cache_);
    const std::string doc = "{\"materials\": [" + text + "]}";
    // On success the list holds plain pointers that the caller must delete. The record is copied
    // out first, so that the helper can return a value and free the originals.
    EXPECT_TRUE(parser.LoadMaterialsFromBuffer(doc.data(), doc.size(), &list));
    LegacyMaterial out;
    // With any count other than one, a default-built record is returned and list[0] is not
    // touched.
    if (list.size() == 1) out = *list[0];
    for (LegacyMaterial* m : list) delete m;
    return out;
  }
  // One game object (the root) written from its members.
  std::unique_ptr<MetaScene> OneObject(const std::string& members) {
    // Node 0 makes the object a root. An object outside the node list and without a parent would
    // be deleted as dangling, and roots[0] would not exist.
    return Load("{\"gameobject\": [{" + members + "}], \"scene\": {\"nodes\": [0]}}");
  }

  // The first member is destroyed last, so reports made while the parser and the cache go away are
  // still captured.
  gxtest::ReportCapture reports_;
  // Must stand before parser_, which is given its address: members are destroyed in reverse order,
  // so the parser goes first.
  CCacheResourceManager cache_{nullptr};
  std::unique_ptr<MetaSceneParser> parser_;
  int code_ = 0;
};

// ---- root, asset, environment ----

TEST_F(SceneDocumentTest, RootAssetAndEnvironmentTables) {
  int code = 0;
  // The vectors are judged by their leading numbers. [9, 8, 7, 6, "x"] has exactly four and is
  // taken, while lists of three and five leave zeros. The checks below show the slots: unity_SHAr
  // goes to sh[0], unity_SHAg to sh[1], unity_SHBb to sh[5] and unity_SHC to sh[6].
  auto scene = Load(R"({"needMipMap": true,
    "asset": {"generator": "g", "exporterVersion": "1.2", "tag": 3.5},
    "environment": {"ambientMode": 2, "unity_SHAr": [1, 2, 3, 4], "unity_SHAg": [1, 2, 3],
      "unity_SHC": [1, 2, 3, 4, 5], "unity_SHBb": [9, 8, 7, 6, "x"], "lightShadowData": [0.5, 0, 0, 1]}})", &code);
  ASSERT_TRUE(scene);
  EXPECT_EQ(code, 7) << "success leaves the result code alone";
  EXPECT_TRUE(scene->need_mipmap);
  EXPECT_EQ(scene->asset.generator, "g");
  EXPECT_EQ(scene->asset.exporter_version, "1.2");
  EXPECT_DOUBLE_EQ(scene->asset.tag, 3.5);
  EXPECT_EQ(scene->ambient_mode, 2);
  EXPECT_EQ(scene->shadow_distance, 0.0f) << "absent distance is 0, not the ambient mode";
  EXPECT_EQ(scene->sh[0][3], 4.0f);
  EXPECT_EQ(scene->sh[1][0], 0.0f) << "three numbers are not a vector of four";
  EXPECT_EQ(scene->sh[6][0], 0.0f) << "five numbers are not a vector of four";
  EXPECT_EQ(scene->sh[5][0], 9.0f) << "four numbers before a string count";
  EXPECT_EQ(scene->light_shadow_data[3], 1.0f);
  // A document without a scene section loads successfully and has no roots.
  EXPECT_TRUE(scene->roots.empty());

  // A value of the wrong type is no failure: the text in place of a bool and the array in place of
  // the asset object are passed over, and the rest is still read.
  auto typed = Load(R"({"needMipMap": "yes", "asset": [], "environment": {"shadowDistance": 12}})");
  ASSERT_TRUE(typed);
  EXPECT_FALSE(typed->need_mipmap) << "a string is not a bool";
  EXPECT_EQ(typed->shadow_distance, 12.0f);
}

// ---- game objects ----

TEST_F(SceneDocumentTest, GameObjectTransformAndSocketKeys) {
  struct Case {
    const char* members;
    Quat rotation;
    Vec3 scale, translation;
  };
  // A rotation needs exactly four leading numbers, so three, five, or a text as the fourth keep
  // the identity. Scale and translation need three and otherwise keep 1 and 0. A rejected member
  // does not fail the object.
  const Case cases[] = {
      {R"("rotation": [0.5, 0.5, 0.5, 0.5])", Quat(0.5f, 0.5f, 0.5f, 0.5f), Vec3(1, 1, 1), Vec3()},
      {R"("rotation": [0, 0, 1])", Quat(), Vec3(1, 1, 1), Vec3()},
      {R"("rotation": [0, 0, 1, 0, 0])", Quat(), Vec3(1, 1, 1), Vec3()},
      {R"("rotation": [0, 0, 0, "1"])", Quat(), Vec3(1, 1, 1), Vec3()},
      {R"("scale": [2, 3, 4], "translation": [5, 6, 7])", Quat(), Vec3(2, 3, 4), Vec3(5, 6, 7)},
      {R"("scale": [2, 3], "translation": {"x": 1})", Quat(), Vec3(1, 1, 1), Vec3()},
  };
  for (const Case& c : cases) {
    auto scene = OneObject(c.members);
    ASSERT_TRUE(scene && scene->roots.size() == 1) << c.members;
    const GameObject* o = scene->roots[0];
    EXPECT_EQ(o->rotation.w, c.rotation.w) << c.members;
    EXPECT_EQ(o->rotation.x, c.rotation.x) << c.members;
    EXPECT_EQ(o->rotation.z, c.rotation.z) << c.members;
    EXPECT_EQ(o->scale.y, c.scale.y) << c.members;
    EXPECT_EQ(o->translation.z, c.translation.z) << c.members;
  }
  auto scene = OneObject(R"("name": "sock", "instanceId": 41, "parent": -1, "particlesocket": true,
                            "skinnedmeshinstance": 3)");
  ASSERT_TRUE(scene);
  const GameObject* o = scene->roots[0];
  EXPECT_EQ(o->name, "sock");
  EXPECT_EQ(o->objectId, 41);
  EXPECT_TRUE(o->socket);
  EXPECT_EQ(o->skinnedObjectId, 3);
  ASSERT_EQ(scene->particle_sockets.size(), 1u);
  // The pair is built from skinnedmeshinstance and the name. The 3 is the id of the skinned
  // object, not the socket's own id, which is 41.
  EXPECT_EQ(scene->particle_sockets[0], std::make_pair(3, std::string("sock")));
  ASSERT_EQ(o->socketList.size(), 1u) << "the first object receives the socket list";
}

TEST_F(SceneDocumentTest, NumbersNarrowWithSaturation) {
  // 3e9 is above INT_MAX (2147483647) and 1e300 is above FLT_MAX (about 3.4e38). Converting a
  // value outside the target's range is undefined in C++, so the reader has to clamp before it
  // converts. Both ends of each type are covered.
  auto scene = Load(R"({"gameobject": [{"instanceId": 3e9, "skinnedmeshinstance": -3e9,
      "scale": [1e300, -1e300, 0.5], "light": {"range": 1e300}}], "scene": {"nodes": [0]}})");
  ASSERT_TRUE(scene);
  const GameObject* o = scene->roots[0];
  EXPECT_EQ(o->objectId, INT_MAX);
  EXPECT_EQ(o->skinnedObjectId, INT_MIN);
  EXPECT_EQ(o->scale.x, FLT_MAX);
  EXPECT_EQ(o->scale.y, -FLT_MAX);
  EXPECT_EQ(o->light()->range, FLT_MAX);
}

TEST_F(SceneDocumentTest, LightTable) {
  struct Case {
    const char* members;
    int type;
    float red, range;
  };
  // A light colour needs at least four numbers: five are accepted, unlike for the environment
  // vectors, and three leave it at 1. Type words match by exact case, so "Point" gives 1, the same
  // as no word at all, while "point" gives 2.
  const Case cases[] = {
      {R"({"color": [0.5, 0.25, 0, 1]})", 1, 0.5f, 10.0f},
      {R"({"type": "point", "color": [0.5, 0.25, 0, 1, 9], "range": 3})", 2, 0.5f, 3.0f},
      {R"({"type": "spot"})", 3, 1.0f, 10.0f},
      {R"({"type": "Point", "color": [0.5, 0.25, 0]})", 1, 1.0f, 10.0f},
  };
  for (const Case& c : cases) {
    auto scene = OneObject(std::string("\"light\": ") + c.members);
    ASSERT_TRUE(scene && scene->roots[0]->light()) << c.members;
    const Light* l = scene->roots[0]->light();
    EXPECT_EQ(l->type, c.type) << c.members;
    EXPECT_EQ(l->color[0], c.red) << c.members;
    EXPECT_EQ(l->range, c.range) << c.members;
    EXPECT_EQ(l->intensity, 1.0f);
    EXPECT_EQ(l->angleRange, 30.0f);
  }
  // Placed from the object's transform: a quarter turn about y sends -z to -x.
  const float h = 0.70710678f;
  auto scene = OneObject(R"("translation": [1, 2, 3], "rotation": [0, 0.70710678, 0, 0.70710678],
                            "light": {"type": "directional", "intensity": 2, "intensitymultiplier": 3})");
  ASSERT_TRUE(scene);
  const Light* l = scene->roots[0]->light();
  EXPECT_EQ(l->position.y, 2.0f);
  EXPECT_NEAR(l->direction.x, -1.0f, 1e-6);
  EXPECT_NEAR(l->direction.z, 0.0f, 1e-6);
  EXPECT_EQ(l->intensity, 2.0f);
  EXPECT_EQ(l->intensityMultiplier, 3.0f);
  // Element 12 carries the x of the translation, 1. The tolerance of 0 makes this an exact
  // comparison, unlike the direction checks, which go through a rotation.
  EXPECT_NEAR(l->transform[12], 1.0f, 0.0f);
  (void)h;
  // parser_ belongs to the last load, so the lights of the table above are not counted.
  ASSERT_EQ(parser_->lights().size(), 1u);
  EXPECT_EQ(parser_->lights()[0].type, 1);
}

TEST_F(SceneDocumentTest, DynamicBonesAndColliders) {
  auto scene = OneObject(R"("dynamicbones": [
      {"updaterate": 30, "rootbonename": "hair", "damping": 0.2, "elasticity": 0.3, "stiffness": 0.4,
       "inert": 0.5, "radius": 0.6, "colliders": ["a", "b", 3, "c"], "gravity": [0, -9.8, 0]},
      {"gravity": [0, -9.8]}, {"gravity": [0, -9.8, 0, 1]}, {"gravity": [0, "x", 0]}],
    "dynamicbonecolliders": [{"direction": 3, "bound": 0, "radius": 2, "height": 4, "center": [1, 2, 3]},
      {"center": [1, "2", 3]}, {}])");
  ASSERT_TRUE(scene);
  const GameObject* o = scene->roots[0];
  const auto bones = o->GetDynamicBones(0xFFFFFFFFu);
  ASSERT_EQ(bones.size(), 4u);
  EXPECT_EQ(bones[0]->updateRate, 30.0f);
  EXPECT_EQ(bones[0]->rootBoneName, "hair");
  EXPECT_EQ(bones[0]->inert, 0.5f);
  // The list is read up to the first entry that is not a string. The 3 ends it, and "c" after it
  // is lost as well.
  EXPECT_EQ(bones[0]->colliderNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(bones[0]->gravity.y, -9.8f);
  // Gravity needs exactly three numbers. Two, four, and three entries with a text among them all
  // leave it at zero, and the bone itself is still created.
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(bones[i]->gravity.y, 0.0f) << i;
  EXPECT_EQ(bones[1]->damping, 0.1f) << "absent keys keep the bone's defaults";
  const auto& colliders = o->GetColliders();
  ASSERT_EQ(colliders.size(), 3u);
  // The list holds base pointers and static_cast checks nothing, so this relies on the scene
  // reader creating DynamicBoneCollider for each entry.
  const auto* c0 = static_cast<const DynamicBoneCollider*>(colliders[0].get());
  EXPECT_EQ(c0->direction, 3);
  EXPECT_EQ(c0->bound, 0);
  EXPECT_EQ(c0->height, 4.0f);
  EXPECT_EQ(c0->center.z, 3.0f);
  const auto* c1 = static_cast<const DynamicBoneCollider*>(colliders[1].get());
  EXPECT_EQ(c1->center.x, 0.0f) << "one non-number zeroes the whole centre";
  // An empty object still makes a collider: direction 1 and radius 0 are what it has when no key
  // is given.
  const auto* c2 = static_cast<const DynamicBoneCollider*>(colliders[2].get());
  EXPECT_EQ(c2->direction, 1);
  EXPECT_EQ(c2->radius, 0.0f);
}

// ---- legacy materials ----

TEST_F(SceneDocumentTest, LegacyMaterialDefaultsAndKeys) {
  // Documents may leave out any key, so these starting values are part of the format: changing one
  // alters the look of each document that omits the key.
  const LegacyMaterial empty = Material("{}");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(empty.ambient[i], 1.0f);
    EXPECT_EQ(empty.diffuse[i], 1.0f);
    EXPECT_EQ(empty.specular[i], 1.0f);
    EXPECT_EQ(empty.emissive[i], 0.0f);
    EXPECT_EQ(empty.tint[i], 0.5f);
  }
  EXPECT_EQ(empty.shininess, 32.0f);
  EXPECT_EQ(empty.diffuseTilingOffset[0], 1.0f);
  EXPECT_EQ(empty.diffuseTilingOffset[2], 0.0f);
  EXPECT_TRUE(empty.autoFallBack);
  EXPECT_EQ(empty.skinned, 0);

  const LegacyMaterial full = Material(R"({"name": "m", "autoFallBack": false, "ambient_matcolor": [0.1, 0.2, 0.3, 0.4],
    "diffuse_matcolor": [0.5, 0.5, 0.5], "emissive_matcolor": [1, 1, 1, 1], "shininess": 8, "reflectionfactor": 0.25,
    "alphatestref": 0.5, "scaleuv": 2, "u_scroll": 0.1, "v_scroll": 0.2, "diffuse_st": [2, 3, 0.5, 0.25],
    "shader": "particles/alpha blended premultiply"})");
  EXPECT_EQ(full.name, "m");
  EXPECT_FALSE(full.autoFallBack);
  EXPECT_EQ(full.ambient[3], 0.4f);
  EXPECT_EQ(full.diffuse[0], 1.0f) << "three numbers leave the colour";
  EXPECT_EQ(full.emissive[0], 1.0f);
  EXPECT_EQ(full.shininess, 8.0f);
  EXPECT_EQ(full.reflectivity, 0.25f);
  EXPECT_EQ(full.alphaTestRef, 0.5f);
  EXPECT_EQ(full.uvScale, 2.0f);
  EXPECT_EQ(full.uvScroll[1], 0.2f);
  EXPECT_EQ(full.diffuseTilingOffset[3], 0.25f);
  // "particles/alpha blended" alone gives 2 in the table below. The longer name begins with the
  // same words, so a search for the shorter one must not win over it.
  EXPECT_EQ(full.blendMode, 4);
  EXPECT_EQ(Material(R"({"u_scroll": 0.1})").uvScroll[0], 0.0f) << "scrolls are taken as a pair";

  struct Case {
    const char* json;
    int twoSided;
    bool transparent;
    int blend;
  };
  // doubleface is cut to an integer and then compared with 0: 0.9 becomes 0 and is off, -1 is on,
  // and true is not a number and stays off. The shader word "transparent" counts at the start, in
  // the middle or at the end of a name, in lower case only. Blend words depend on case too, so
  // "particles/Additive" gives 0.
  const Case cases[] = {
      {R"({"doubleface": 0.9})", 0, false, 0},
      {R"({"doubleface": true})", 0, false, 0},
      {R"({"doubleface": -1})", 1, false, 0},
      {R"({"shader": "Transparent/diffuse"})", 0, false, 0},
      {R"({"shader": "transparent/diffuse"})", 0, true, 0},
      {R"({"shader": "legacy/transparent/cutout"})", 0, true, 0},
      {R"({"shader": "unlit_transparent"})", 0, true, 0},
      {R"({"shader": "particles/additive"})", 0, false, 1},
      {R"({"shader": "particle_add_uvanimation"})", 0, false, 1},
      {R"({"shader": "particles/alpha blended"})", 0, false, 2},
      {R"({"shader": "particles/multiply"})", 0, false, 3},
      {R"({"shader": "particles/Additive"})", 0, false, 0},
  };
  for (const Case& c : cases) {
    const LegacyMaterial m = Material(c.json);
    EXPECT_EQ(m.twoSided, c.twoSided) << c.json;
    EXPECT_EQ(m.transparent, c.transparent) << c.json;
    EXPECT_EQ(m.blendMode, c.blend) << c.json;
  }
}

TEST_F(SceneDocumentTest, SideDocumentResults) {
  std::vector<LegacyMaterial*> list;
  MetaSceneParser parser(&cache_);
  // Four ways to fail: text that is no JSON, a root that is no object, an entry that is no object,
  // and a number too large for a double. In the third, a valid {} stands before the 5; its record
  // must not reach the list, because a caller that sees false would not know to delete it.
  const std::string cases[] = {"not json", "[1]", R"({"materials": [{}, 5]})", "{\"materials\": [1e999]}"};
  for (const std::string& text : cases) {
    EXPECT_FALSE(parser.LoadMaterialsFromBuffer(text.data(), text.size(), &list)) << text;
    EXPECT_TRUE(list.empty()) << "nothing of a failed document is handed out: " << text;
  }
  const std::string ok = R"({"materials": [{"name": "a"}, {"name": "b"}]})";
  EXPECT_TRUE(parser.LoadMaterialsFromBuffer(ok.data(), ok.size(), &list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->name, "b");
  for (LegacyMaterial* m : list) delete m;
  // A document without a materials key succeeds and hands out nothing, so an empty list is not a
  // sign of failure. A file that cannot be found, checked last, does give false.
  const std::string none = "{}";
  list.clear();
  EXPECT_TRUE(parser.LoadMaterialsFromBuffer(none.data(), none.size(), &list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(parser.LoadMaterialsFromFile("", gxtest::ScratchDir() + "/missing.smat2", &list));
}

TEST_F(SceneDocumentTest, RendererMaterialsGoUnderTheSharedKey) {
  // Neither object ends up with a mesh, yet both get their material records: reading the material
  // does not depend on the mesh. The skinned flag follows the renderer's key, 0 for meshrenderer
  // and 1 for skinnedmeshrenderer.
  auto scene = Load(R"({"gameobject": [
      {"name": "a", "meshrenderer": {"mesh": "", "submesh": "s", "materialdef": {"name": "legacy"}}},
      {"name": "b", "skinnedmeshrenderer": {"skinnedmesh": "body.fbx", "materialdef": {}}}],
      "scene": {"nodes": [0, 1]}})");
  ASSERT_TRUE(scene);
  const MeshRenderer* a = scene->roots[0]->meshRenderer();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->mLegacyMaterials.count(-1), 1u);
  EXPECT_EQ(a->mLegacyMaterials.at(-1)->name, "legacy");
  EXPECT_EQ(a->mLegacyMaterials.at(-1)->skinned, 0);
  EXPECT_EQ(a->mSubMeshName, "") << "no mesh found: the sub-mesh is not read";
  EXPECT_EQ(a->meshEntity, nullptr);
  const MeshRenderer* b = scene->roots[1]->skinnedRenderer();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->mLegacyMaterials.at(-1)->skinned, 1);
  // The key is the object's instance id. This object gives none, so it is filed under 0; in the
  // next test instanceId 4 gives key 4.
  EXPECT_EQ(scene->instance_meshes.at(0), "body.fbx") << "recorded even without a mesh";
}

std::shared_ptr<CAssimpMesh> StandInModel(CCacheResourceManager* cache, const ModelLayout*, const std::string&) {
  // Every name yields a new, empty mesh, so renderers get entities without a model file. Whether
  // two objects share an entity is then up to the scene reader alone.
  return std::make_shared<CAssimpMesh>(cache);
}

TEST_F(SceneDocumentTest, RenderersShareEntitiesByMeshName) {
  // The loader is set through a free function and not on the parser, so it would stay in force for
  // later tests. It goes back to null right after the load, before an ASSERT can leave this test.
  SetSceneModelLoader(&StandInModel);
  auto scene = Load(R"({"gameobject": [
      {"name": "a", "meshrenderer": {"mesh": "m.fbx", "submesh": "s"}},
      {"name": "b", "meshrenderer": {"mesh": "m.fbx"}},
      {"name": "c", "instanceId": 4, "skinnedmeshrenderer": {"skinnedmesh": "body.fbx", "submesh": "head"}},
      {"name": "d", "meshrenderer": {"mesh": "../up.fbx"}}],
      "scene": {"nodes": [0, 1, 2, 3]}})");
  SetSceneModelLoader(nullptr);
  ASSERT_TRUE(scene && scene->roots.size() == 4);
  EXPECT_EQ(code_, 7);
  // Four objects give one plain entity: the two that name m.fbx share it, the skinned body.fbx is
  // kept in animated_entities, and the refused ../up.fbx creates none.
  EXPECT_EQ(scene->mesh_entities.size(), 1u);
  EXPECT_EQ(scene->roots[0]->meshRenderer()->meshEntity, scene->roots[1]->meshRenderer()->meshEntity);
  EXPECT_EQ(scene->roots[0]->meshRenderer()->mSubMeshName, "s");
  ASSERT_EQ(scene->animated_entities.count("body.fbx"), 1u);
  EXPECT_EQ(scene->animated_entities.at("body.fbx")->skinnedRenderer, scene->roots[2]->skinnedRenderer());
  EXPECT_EQ(scene->mesh_submeshes.at("body.fbx"), "head");
  EXPECT_EQ(scene->instance_meshes.at(4), "body.fbx");
  EXPECT_EQ(scene->roots[3]->meshRenderer()->meshEntity, nullptr) << "a name leaving the folder is refused";
  EXPECT_TRUE(reports_.Contains("refused resource name: ../up.fbx"));
  EXPECT_EQ(scene->GetMeshAsset("body.fbx"), scene->animated_entities.at("body.fbx")->mesh());
}

TEST_F(SceneDocumentTest, AFailedSkinnedObjectLeavesNoOwnerBehind) {
  SetSceneModelLoader(&StandInModel);
  // The empty materialdef3 makes the first object fail. The entity for body.fbx belongs to the
  // scene and outlives that object's renderer, so a pointer kept in it would lead to freed memory.
  auto scene = Load(R"({"gameobject": [{"name": "bad", "skinnedmeshrenderer": {"skinnedmesh": "body.fbx",
      "materialdef3": {}}}, {"name": "ok"}], "scene": {"nodes": [0]}})");
  SetSceneModelLoader(nullptr);
  ASSERT_TRUE(scene);
  // One failed object sets the code but does not cost the caller the scene.
  EXPECT_EQ(code_, -4);
  ASSERT_EQ(scene->animated_entities.count("body.fbx"), 1u) << "the entity stays registered";
  EXPECT_EQ(scene->animated_entities.at("body.fbx")->skinnedRenderer, nullptr)
      << "but forgets the renderer of the destroyed object";
}

// ---- particle systems ----

TEST_F(SceneDocumentTest, CurveAndGradientValues) {
  struct CurveCase {
    const char* json;
    size_t keys;
  };
  // A curve needs time, value and intangent lists that each cover length keys. Length 3 with two
  // times gives no keys at all rather than two. In the last case the text lies beyond the two keys
  // asked for and does no harm, and a short outtangent list is tolerated.
  const CurveCase curves[] = {
      {R"({"length": 2, "time": [0, 1], "value": [0, 1]})", 0},
      {R"({"length": 2, "time": [0, 1], "value": [0, 1], "intangent": [0, 0]})", 2},
      {R"({})", 0},
      {R"({"length": 3, "time": [0, 1], "value": [0, 1], "intangent": [0, 0]})", 0},
      {R"({"length": 2, "time": [0, 1, "x", 3], "value": [0, 1], "intangent": [0, 0], "outtangent": [1]})", 2},
  };
  for (const CurveCase& c : curves) {
    auto system = System(std::string(R"({"startup_module": {"startlifetime": {"mode": "curve", "curve": )") + c.json +
                         "}}}");
    // The mode is set even when the curve is rejected, so code that sees mode 1 must still cope
    // with an empty key list.
    EXPECT_EQ(system->startup->startLifetime.mode, 1) << c.json;
    EXPECT_EQ(system->startup->startLifetime.curveMin.times.size(), c.keys) << c.json;
  }
  auto two = System(R"({"startup_module": {"startspeed": {"mode": "twoconstants", "curvemultiplier": 4},
                        "startdelay": {"mode": "Curve", "constant": 5}, "startlifetime": {"mode": "constant",
                        "constant": 2.5}}})");
  // The mode is 3 although neither constant is given; the missing values stay 0.
  EXPECT_EQ(two->startup->startSpeed.mode, 3);
  EXPECT_EQ(two->startup->startSpeed.constantMax, 0.0f);
  EXPECT_EQ(two->startup->startSpeed.curveMultiplier, 4.0f);
  EXPECT_EQ(two->startup->startDelay.mode, 0) << "an unknown mode word changes only the multiplier";
  EXPECT_EQ(two->startup->startDelay.constant, 0.0f);
  EXPECT_EQ(two->startup->startLifetime.constant, 2.5f);

  // Colour values form a flat list of three numbers per time key, so two keys need six and the
  // five given do not fit. The alpha lists are complete, but they are dropped together with the
  // colours.
  auto g = System(R"({"color_module": {"color": {"mode": "gradient", "gradient": {"colortimekey": [0, 1],
      "colorvalue": [1, 1, 1, 0, 0], "alphatimekey": [0], "alphavalue": [1]}}},
      "colorbyspeed_module": {"color": {"mode": "twocolors", "colormin": [1, 0, 0, 1], "colormax": [0, 1]}},
      "trail_module": {"colorOverTrail": {}, "colorOverLifetime": {"mode": "twogradients",
      "gradientmax": {"colortimekey": [0], "colorvalue": [1, 0.5, 0]}}}})");
  ASSERT_TRUE(g->color && g->colorBySpeed && g->trail);
  EXPECT_EQ(g->color->color.mode, 1);
  EXPECT_TRUE(g->color->color.gradientMin.alphaTimes.empty()) << "a broken colour list empties the gradient";
  EXPECT_EQ(g->colorBySpeed->color.mode, 2);
  EXPECT_EQ(g->colorBySpeed->color.colorMin.x, 1.0f);
  EXPECT_EQ(g->colorBySpeed->color.colorMax.y, 0.0f) << "two numbers leave the colour";
  EXPECT_EQ(g->colorBySpeed->maxSpeed, 1.0f);
  // A colour object without a mode word gives mode 4, not the 0 that an unread curve value has.
  EXPECT_EQ(g->trail->colorOverTrail.mode, 4);
  EXPECT_EQ(g->trail->colorOverLifetime.gradientMax.colorValues.size(), 3u);
}

TEST_F(SceneDocumentTest, StartupEmissionAndShapeModules) {
  // The five burst entries cover a full one, one that is too short, one that is no list, one with
  // a text after its five numbers, and one with negative counts. The second and third are passed
  // over, which leaves three bursts. The fields run time, minimum, maximum, cycles, interval: [0,
  // 30, 10, 1, 0.01] has a minimum of 30 above its maximum of 10.
  auto s = System(R"({"name": "n", "path": "p/x.json", "startup_module": {"looping": false, "prewarm": true,
      "duration": 2, "maxparticle": 7.9, "simulationspeed": 1.5, "simuspace": "world", "scalemode": "shape",
      "startsize3d": false, "startsize": {"mode": "constant", "constant": 2},
      "startsizex": {"mode": "constant", "constant": 9}, "startrotation3d": true,
      "startrotationy": {"mode": "constant", "constant": 3}, "startrotation": {"mode": "constant", "constant": 8}},
    "emission_module": {"bursts": [[0, 30, 10, 1, 0.01], [0, 30], 5, [1, 2, 3, 4, 5, "extra"], [0, -4, 2, -1, 0]]}})");
  EXPECT_EQ(s->name, "n");
  EXPECT_EQ(s->path, "p/x.json");
  const ParticleStartupModule& st = *s->startup;
  EXPECT_FALSE(st.looping);
  // The document has no key for this, so the true is the module's own starting value.
  EXPECT_TRUE(st.playOnWake);
  EXPECT_TRUE(st.prewarm);
  // 7.9 is cut to 7, not rounded to 8.
  EXPECT_EQ(st.maxParticles, 7);
  EXPECT_EQ(st.simulationSpace, 1);
  EXPECT_EQ(st.scalingMode, 2);
  EXPECT_EQ(st.startSize.constant, 2.0f) << "startsizex is ignored without startsize3d";
  EXPECT_EQ(st.startRotationY.constant, 3.0f);
  EXPECT_EQ(st.startRotationZ.constant, 0.0f) << "startrotation is ignored with startrotation3d";
  ASSERT_TRUE(s->emission);
  EXPECT_EQ(s->emission->rateMultiplier, 1.5f);
  ASSERT_EQ(s->emission->bursts.size(), 3u);
  EXPECT_EQ(s->emission->bursts[0].minCount, 10) << "the minimum is lowered to the maximum";
  EXPECT_EQ(s->emission->bursts[0].maxCount, 10);
  EXPECT_EQ(s->emission->bursts[1].cycles, 4);
  EXPECT_EQ(s->emission->bursts[2].minCount, 0) << "negative counts give 0";
  EXPECT_EQ(s->emission->bursts[2].cycles, 0);

  // Unknown words leave the module's own shape (sphere, 0).
  const std::pair<const char*, int> words[] = {
      {"sphere", 0},      {"sphereshell", 1},     {"hemisphere", 2}, {"hemisphereshell", 3}, {"cone", 4},
      {"box", 5},         {"coneshell", 7},       {"conevolume", 8}, {"conevolumeshell", 9}, {"circle", 10},
      {"circleedge", 11}, {"singlesideedge", 12}, {"boxedge", 16},   {"mesh", 0},            {"SingleSideEdge", 0},
      {"singlesidededge", 0}};
  // "mesh", the capitalised "SingleSideEdge" and the misspelt last word are unknown and give 0.
  // That is also the number of "sphere", so a 0 does not tell whether the word was recognised.
  for (const auto& w : words) {
    auto word = System(std::string(R"({"shape_module": {"shape": ")") + w.first + "\"}}");
    EXPECT_EQ(word->shape->shape, w.second) << w.first;
  }
  EXPECT_EQ(System(R"({"shape_module": {"shapemode": "pingpong"}})")->shape->shapeMode, 2);
  // An empty module object still creates the module, and these are the values it has when no key
  // is given.
  auto shape = System(R"({"shape_module": {}})");
  EXPECT_EQ(shape->shape->radius, 0.5f);
  EXPECT_EQ(shape->shape->arc, 360.0f);
  EXPECT_EQ(shape->shape->angle, 30.0f);
  EXPECT_EQ(shape->shape->length, 0.1f);
  auto box = System(R"({"shape_module": {"boxsize": [1, 2, 3], "aligntodirection": true, "radius": 2}})");
  EXPECT_EQ(box->shape->boxSize.z, 3.0f);
  EXPECT_TRUE(box->shape->alignToDirection);
}

TEST_F(SceneDocumentTest, RemainingModules) {
  auto s = System(R"({
    "rotationbyspeed_module": {"separateaxes": false, "rotatex": {"mode": "constant", "constant": 1},
                               "rotatez": {"mode": "constant", "constant": 3}},
    "rotation_module": {"rotatey": {"mode": "constant", "constant": 2}},
    "sizebyspeed_module": {"separateaxes": true, "sizey": {"mode": "constant", "constant": 4},
                           "size": {"mode": "constant", "constant": 9}},
    "size_module": {"size": {"mode": "constant", "constant": 5}, "sizez": {"mode": "constant", "constant": 9}},
    "uv_module": {"mode": "singlerow", "tilex": 4, "tiley": 2, "cyclecount": 3, "flipv": true, "randomrow": true},
    "velocity_module": {"mode": "custom", "yspeed": {"mode": "constant", "constant": 6}},
    "render_module": {"rendermode": "stretch", "sortmode": "youngestinfront", "alignment": "facing",
                      "maxsize": 0.5, "psmaterialdef": {"shader": "particles/multiply"}},
    "trail_module": {"textureMode": "repeatpersegment", "ratio": 0.5, "dieWithParticles": false},
    "subEmission_module": {"subemitter": 5}})");
  ASSERT_TRUE(s->rotationBySpeed && s->rotation && s->sizeBySpeed && s->size && s->uv && s->velocity && s->trail);
  EXPECT_EQ(s->rotationBySpeed->rotateX.constant, 1.0f) << "all three axes are read whatever separateaxes says";
  EXPECT_EQ(s->rotationBySpeed->rotateZ.constant, 3.0f);
  EXPECT_EQ(s->rotationBySpeed->maxSpeed, 1.0f);
  EXPECT_EQ(s->rotation->rotateY.constant, 2.0f);
  // For sizes the separateaxes switch decides which keys count. With it on, only the per-axis keys
  // are read. Without it, the single size goes into sizeX and a sizez in the document is ignored.
  // The rotation modules have no such rule.
  EXPECT_EQ(s->sizeBySpeed->sizeY.constant, 4.0f);
  EXPECT_EQ(s->sizeBySpeed->sizeX.constant, 0.0f) << "size is not read with separate axes";
  EXPECT_EQ(s->size->sizeX.constant, 5.0f);
  EXPECT_EQ(s->size->sizeZ.constant, 0.0f);
  EXPECT_EQ(s->uv->mode, 1);
  EXPECT_EQ(s->uv->tilesX, 4);
  EXPECT_EQ(s->uv->cycleCount, 3);
  EXPECT_TRUE(s->uv->flipV);
  EXPECT_FALSE(s->uv->flipU);
  EXPECT_EQ(s->velocity->space, 2);
  EXPECT_EQ(s->velocity->ySpeed.constant, 6.0f);
  EXPECT_EQ(s->render->renderMode, 1);
  EXPECT_EQ(s->render->sortMode, 3);
  EXPECT_EQ(s->render->alignment, 3);
  EXPECT_EQ(s->render->maxSize, 0.5f);
  EXPECT_EQ(s->render->minSize, 0.1f);
  EXPECT_EQ(s->render->cameraScale, 1.0f);
  ASSERT_TRUE(s->render->particleMaterial);
  // The particle material goes through the same shader words as the legacy materials, where
  // "particles/multiply" also gives 3.
  EXPECT_EQ(s->render->particleMaterial->blendMode, 3);
  EXPECT_FALSE(s->render->trailMaterial);
  EXPECT_EQ(s->trail->mode, 1) << "no trail mode word gives mode 1";
  EXPECT_EQ(s->trail->textureMode, 3);
  EXPECT_EQ(s->trail->ratio, 0.5f);
  EXPECT_FALSE(s->trail->dieWithParticles);
  ASSERT_TRUE(s->subEmission) << "a sub-emission module without a list still exists";
  EXPECT_TRUE(s->subEmission->subEmitters.empty());
  // Mode 0 has to be asked for by name, because a missing word gives 1.
  EXPECT_EQ(System(R"({"trail_module": {"mode": "perparticle"}})")->trail->mode, 0);

  // inherit takes several forms: a missing key gives 255, the text "3" is read as 3, 5.7 is cut to
  // 5, and a bool or a text without a number gives 0. A missing instanceId becomes -1. "Birth"
  // with a capital is no known word and leaves type 0, while "death" gives 2.
  auto subs = System(R"({"subEmission_module": {"subemitter": [{"instanceId": 7}, {"inherit": "3"},
      {"inherit": true}, {"type": "death", "inherit": 5.7}, {"type": "Birth", "inherit": "x"}]}})");
  const auto& list = subs->subEmission->subEmitters;
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].type, 0);
  EXPECT_EQ(list[0].instanceId, 7);
  EXPECT_EQ(list[0].inherit, 255);
  EXPECT_EQ(list[1].inherit, 3);
  EXPECT_EQ(list[1].instanceId, -1);
  EXPECT_EQ(list[2].inherit, 0);
  EXPECT_EQ(list[3].type, 2);
  EXPECT_EQ(list[3].inherit, 5);
  EXPECT_EQ(list[4].type, 0);
  EXPECT_EQ(list[4].inherit, 0);
}

// ---- linking ----

std::vector<std::string> ChildNames(const GameObject* o) {
  std::vector<std::string> names;
  for (const GameObject* c : o->children()) names.push_back(c->name);
  return names;
}

TEST_F(SceneDocumentTest, ParentsRootsAndDanglingObjects) {
  // The object c is tied to a twice, through a's child list and through its own parent index, and
  // must appear once. b is linked by the list alone.
  auto scene = Load(R"({"gameobject": [{"name": "a", "children": [1, 2]}, {"name": "b"}, {"name": "c", "parent": 0}],
                        "scene": {"nodes": [0]}})");
  ASSERT_TRUE(scene && scene->roots.size() == 1);
  EXPECT_EQ(ChildNames(scene->roots[0]), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(reports_.Contains("dangling"));

  // b claims c, but c names object 0 as its parent. The link from the child's side decides, so c
  // ends up under a and b has no children.
  auto moved = Load(R"({"gameobject": [{"name": "a"}, {"name": "b", "children": [2]}, {"name": "c", "parent": 0}],
                        "scene": {"nodes": [0, 1]}})");
  ASSERT_TRUE(moved && moved->roots.size() == 2);
  EXPECT_EQ(ChildNames(moved->roots[0]), (std::vector<std::string>{"c"})) << "the parent index wins";
  EXPECT_TRUE(moved->roots[1]->children().empty());

  // Reports gather over the whole test; without this, a line from an earlier load could satisfy
  // the checks below.
  reports_.Clear();
  // "lost" is neither a node nor a child of another object, and "sub" hangs under it, so neither
  // can be reached from the one root.
  auto dangling = Load(R"({"gameobject": [{"name": "kept"}, {"name": "lost", "children": [2]}, {"name": "sub"}],
                           "scene": {"nodes": [0]}})");
  ASSERT_TRUE(dangling && dangling->roots.size() == 1);
  EXPECT_EQ(dangling->roots[0]->name, "kept");
  EXPECT_TRUE(reports_.Contains("delete dangling gameobje"));
  EXPECT_TRUE(reports_.Contains("lost"));

  // Child lists are read up to the first entry that is not a number, so the 3 after "x" makes no
  // link and d is still free to become the second root.
  auto childrenStop = Load(R"({"gameobject": [{"name": "a", "children": [1, 2, "x", 3]}, {"name": "b"}, {"name": "c"},
                               {"name": "d"}], "scene": {"nodes": [0, 3]}})");
  ASSERT_TRUE(childrenStop);
  EXPECT_EQ(ChildNames(childrenStop->roots[0]), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(childrenStop->roots.size(), 2u);
}

// Roots in order, each with its children: "a(b) c".
std::string Shape(const MetaScene& scene) {
  std::string out;
  for (const GameObject* root : scene.roots) {
    out += (out.empty() ? "" : " ") + root->name;
    const std::vector<std::string> names = ChildNames(root);
    // The first name opens the bracket, later ones follow a comma and the last closes it, so a
    // root without children prints as its bare name. Grandchildren are not shown.
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "(") + names[i] + (i + 1 == names.size() ? ")" : "");
  }
  return out;
}

// Node, child and parent indices at the edges of their range (and 2^32, which
// a 32-bit wrap would turn into 0): only an index of an object links, and
// every other one is reported, never used.
TEST_F(SceneDocumentTest, IndicesSweptAtTheirRange) {
  const std::string nodes = R"({"gameobject": [{"name": "a"}, {"name": "b"}], "scene": {"nodes": [@]}})";
  // Index 0 in this document makes the object its own child. That link is refused, but the index
  // is within range, so nothing is reported about the range.
  const std::string children =
      R"({"gameobject": [{"name": "a", "children": [@]}, {"name": "b"}], "scene": {"nodes": [0]}})";
  // c is a second root, so parent 2 visibly moves b away from a, which lists it, to c. When the
  // parent index is out of range, b stays with a and the index is reported.
  const std::string parent =
      R"({"gameobject": [{"name": "a", "children": [1]}, {"name": "b", "parent": @}, {"name": "c"}],
          "scene": {"nodes": [0, 2]}})";
  const struct {
    const std::string* doc;
    // 64 bits wide, so that 2^32 reaches the document as written; a 32-bit field would already
    // have wrapped it to 0.
    int64_t index;
    const char* shape;
    bool outOfRange;
  } cases[] = {
      {&nodes, 0, "a", false},           {&nodes, 1, "b", false},          {&nodes, -1, "", true},
      {&nodes, INT_MIN, "", true},       {&nodes, INT_MAX, "", true},      {&nodes, 2, "", true},
      {&nodes, int64_t(1) << 32, "", true},
      {&children, 0, "a", false},        {&children, 1, "a(b)", false},    {&children, -1, "a", true},
      {&children, INT_MIN, "a", true},   {&children, INT_MAX, "a", true},  {&children, 2, "a", true},
      {&children, int64_t(1) << 32, "a", true},
      // A negative parent is the document's "none": the listing object adopts.
      {&parent, 0, "a(b) c", false},     {&parent, 2, "a c(b)", false},    {&parent, -1, "a(b) c", false},
      {&parent, INT_MIN, "a(b) c", false}, {&parent, INT_MAX, "a(b) c", true}, {&parent, 3, "a(b) c", true},
      {&parent, int64_t(1) << 32, "a(b) c", true},
  };
  for (const auto& c : cases) {
    std::string text = *c.doc;
    text.replace(text.find('@'), 1, std::to_string(c.index));
    SCOPED_TRACE(text);
    reports_.Clear();
    auto scene = Load(text);
    ASSERT_TRUE(scene);
    // An index out of range is reported but does not fail the document: the code stays untouched
    // and the scene is returned.
    EXPECT_EQ(code_, 7);
    EXPECT_EQ(Shape(*scene), c.shape);
    EXPECT_EQ(reports_.Contains("out of range"), c.outOfRange);
  }
}

TEST_F(SceneDocumentTest, SubEmittersAndSharedSystems) {
  int code = 0;
  // The three targets differ: id 5 belongs to two objects, id 99 to none, and id 6 to an object
  // without a particle renderer. The second system repeats the first one's path with a duration of
  // 2, so the duration found later tells which of them was kept.
  auto scene = Load(R"({"particlesystemarray": [
      {"path": "fx/spark.json", "startup_module": {"duration": 1},
       "subEmission_module": {"subemitter": [{"type": "birth", "instanceId": 5}, {"instanceId": 99},
                                            {"instanceId": 6}]}},
      {"path": "fx/spark.json", "startup_module": {"duration": 2}, "subEmission_module": {}}],
    "gameobject": [
      {"name": "root", "children": [1, 2, 3, 4, 5]},
      {"name": "first5", "instanceId": 5, "particlesystemrenderer": {}},
      {"name": "later5", "instanceId": 5, "particlesystemrenderer": {"particlesystem": "fx/spark.json"}},
      {"name": "inline", "particlesystemrenderer": {"particlesystem": "a.js", "particlesystemdef": {"name": "own"}}},
      {"name": "none", "particlesystemrenderer": {"particlesystem": "abcdef", "particlesystemdef": {"name": "x"}}},
      {"name": "plain", "instanceId": 6}],
    "scene": {"nodes": [0]}})", &code);
  ASSERT_TRUE(scene);
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(scene->HasParticleSystems());
  // Looks the system up by its path in the shared cache. Comparing this address with the
  // renderer's system shows that the object uses the registered system and not a copy.
  ParticleSystem* shared = dynamic_cast<ParticleSystem*>(cache_.FindParticleSystem("", "fx/spark.json"));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->startup->duration, 1.0f) << "the first system of a path stays";
  const GameObject* root = scene->roots[0];
  const GameObject* later = root->children()[1];
  EXPECT_EQ(later->particleRenderer()->system(), shared);
  // The link is written on both sides. The target renderer receives the type, 1 for "birth", and
  // the emitter entry checked below receives the renderer's address.
  EXPECT_EQ(later->particleRenderer()->subEmitterType, 1) << "the later object of an id is linked";
  EXPECT_EQ(root->children()[0]->particleRenderer()->subEmitterType, 0);
  EXPECT_EQ(shared->subEmission->subEmitters[0].renderer, later->particleRenderer());
  // No object has id 99, so the entry keeps a null renderer, and code that walks the list must
  // expect that.
  EXPECT_EQ(shared->subEmission->subEmitters[1].renderer, nullptr);
  EXPECT_TRUE(reports_.Contains("no ParticleSystemRenderer component in GameObject: plain"));
  ASSERT_TRUE(root->children()[2]->particleRenderer()->system());
  // "a.js" is four characters long and not registered, and the inline definition is used. "abcdef"
  // has six and is taken as a reference, so its inline definition is ignored and the system stays
  // null.
  EXPECT_EQ(root->children()[2]->particleRenderer()->system()->name, "own");
  EXPECT_EQ(root->children()[3]->particleRenderer()->system(), nullptr)
      << "a six-character name that is not registered leaves no system";
}

TEST_F(SceneDocumentTest, SceneSearchAndRoots) {
  // Two objects named Arm are nested, id 1 as the root and id 2 below it, with Hand under the
  // inner one. The ids tell which Arm a search has found.
  auto scene = Load(R"({"gameobject": [{"name": "Arm", "instanceId": 1, "children": [1]},
      {"name": "Arm", "instanceId": 2, "children": [2]}, {"name": "Hand", "instanceId": 3}],
      "scene": {"nodes": [0]}})");
  ASSERT_TRUE(scene);
  const GameObject* hand = scene->FindGameObject("Arm/Hand");
  ASSERT_TRUE(hand);
  EXPECT_EQ(hand->objectId, 3);
  // Paths start at the children of a root. Hand sits one level lower, so its bare name finds
  // nothing.
  EXPECT_EQ(scene->FindGameObject("Hand"), nullptr);
  EXPECT_EQ(scene->FindGameObject("Arm")->objectId, 2) << "the root named Arm is not matched";
  EXPECT_EQ(scene->FindGameObjectById(3), hand);
  // The search by id leaves out the roots as well: 1 is the id of the root Arm and gives null.
  EXPECT_EQ(scene->FindGameObjectById(1), nullptr);
  // With one root, -1 and 1 lie just outside the list on either side and must give null instead of
  // reading past it.
  EXPECT_EQ(scene->GetRoot(-1), nullptr);
  EXPECT_EQ(scene->GetRoot(1), nullptr);
  EXPECT_EQ(scene->GetRoot(0), scene->roots[0]);
  EXPECT_TRUE(scene->IsReady());
  EXPECT_FALSE(scene->HasParticleSystems());
}

// ---- malformed documents ----

std::string Chain(int n) {
  std::string doc = "{\"gameobject\": [";
  for (int i = 0; i < n; ++i) {
    if (i) doc += ",";
    // Each object lists the next one as its only child and the last is empty, so n objects make n
    // - 1 links. Chain(257) has 256 levels below its root and is the deepest that loads;
    // Chain(300) is refused.
    doc += i + 1 < n ? "{\"children\": [" + std::to_string(i + 1) + "]}" : "{}";
  }
  return doc + "], \"scene\": {\"nodes\": [0]}}";
}

TEST_F(SceneDocumentTest, MalformedDocuments) {
  // scene tells whether a pointer is expected, and code is the value after the load, 7 if left
  // alone. report is part of a line that must have been reported, or null when no line is checked.
  struct Case {
    std::string name, text;
    bool scene;
    int code;
    const char* report;
  };
  // The brackets balance, so this is valid JSON and can fail on its depth alone.
  const std::string nested = "{\"gameobject\": " + std::string(10000, '[') + std::string(10000, ']') + "}";
  // Objects count toward the nesting limit as arrays do: nested this deep,
  // they ran the reader's recursion off the stack.
  std::string objects;
  for (int i = 0; i < 200000; ++i) objects += "{\"a\": ";
  objects = "{\"gameobject\": [" + objects + "1" + std::string(200000, '}') + "]}";
  // Three outcomes occur: no scene with -4, a scene with 7, and a scene with -4 when a single
  // object failed. Numbers split in the same way: 1e999 does not fit a double and fails the text,
  // while 1e300 and 3e9 are read and then narrowed. Links that would close a loop, and nodes
  // listed twice or already under a parent, are dropped and the scene still loads.
  const std::vector<Case> cases = {
      {"not JSON", "{\"gameobject\": [", false, -4, "Failed to parse scene file:"},
      {"root array", "[]", false, -4, "Failed to parse scene file:"},
      {"non-object element", R"({"gameobject": [{}, 3]})", false, -4, "Failed to parse scene file:"},
      {"sub-emitter type 5",
       R"({"particlesystemarray": [{"subEmission_module": {"subemitter": [{"type": 5}]}}]})", false, -4, nullptr},
      {"sub-emitter id text",
       R"({"gameobject": [{"particlesystemrenderer": {"particlesystemdef": {"subEmission_module":
          {"subemitter": [{"instanceId": "1"}]}}}}]})", false, -4, nullptr},
      {"burst text", R"({"particlesystemarray": [{"emission_module": {"bursts": [[0, "30", 10, 1, 0]]}}]})", false,
       -4, nullptr},
      {"1e999", R"({"gameobject": [{"instanceId": 1e999}]})", false, -4, "Failed to parse scene file:"},
      {"1e300 float", R"({"gameobject": [{"scale": [1e300, 1, 1]}], "scene": {"nodes": [0]}})", true, 7, nullptr},
      {"3e9 integer", R"({"gameobject": [{"instanceId": 3e9}], "scene": {"nodes": [0]}})", true, 7, nullptr},
      {"self child", R"({"gameobject": [{"children": [0]}], "scene": {"nodes": [0]}})", true, 7, nullptr},
      {"mutual children", R"({"gameobject": [{"children": [1]}, {"children": [0]}], "scene": {"nodes": [0]}})", true,
       7, nullptr},
      {"nodes twice", R"({"gameobject": [{}], "scene": {"nodes": [0, 0]}})", true, 7, "already a root"},
      {"parented node", R"({"gameobject": [{"children": [1]}, {}], "scene": {"nodes": [0, 1]}})", true, 7,
       "already a root"},
      {"bad indices",
       R"({"gameobject": [{"children": [-1, 5, 1]}, {"parent": 9}], "scene": {"nodes": [-3, 7, 0]}})", true, 7,
       "out of range"},
      {"300-level chain", Chain(300), false, -4, "deeper than 256"},
      {"256-level chain", Chain(257), true, 7, nullptr},
      {"10000 nested arrays", nested, false, -4, "Failed to parse scene file:"},
      {"200000 nested objects", objects, false, -4,
       "Failed to parse scene file:arrays and objects are nested too deep"},
      {"failed object with children",
       R"({"gameobject": [{"name": "bad", "children": [0], "meshrenderer": {"materialdef3": {}}}, {"name": "ok"}],
          "scene": {"nodes": [0]}})", true, -4, "parse game obj failed"},
      {"dangling object 0",
       R"({"gameobject": [{"name": "first", "particlesocket": true}, {"name": "second"}], "scene": {"nodes": [1]}})",
       true, 7, "delete dangling gameobje"},
      {"sub-emitter to a dangling object",
       R"({"particlesystemarray": [{"path": "ps/emitter", "subEmission_module": {"subemitter": [{"instanceId": 5}]}}],
          "gameobject": [{"name": "r"}, {"name": "gone", "instanceId": 5, "particlesystemrenderer": {}}],
          "scene": {"nodes": [0]}})", true, 7, "delete dangling gameobje"},
      {"repeated particle path",
       R"({"particlesystemarray": [{"path": "ps/same"}, {"path": "ps/same", "subEmission_module":
          {"subemitter": [{"instanceId": 0}]}}], "gameobject": [{"particlesystemrenderer": {}}],
          "scene": {"nodes": [0]}})", true, 7, nullptr},
      {"parent path", R"({"environment": {"envmap": "../x.png"}, "gameobject": [{"meshrenderer": {"mesh": "/etc/x.fbx"}}],
          "scene": {"nodes": [0]}})", true, 7, "refused resource name: ../x.png"},
  };
  for (const Case& c : cases) {
    reports_.Clear();
    int code = 0;
    // The scene is freed at the end of each turn, so an object linked twice, or a pointer left to
    // a deleted one, would also do its damage here and not only in the checks.
    auto scene = Load(c.text, &code);
    EXPECT_EQ(scene != nullptr, c.scene) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    if (c.report) {
      EXPECT_TRUE(reports_.Contains(c.report)) << c.name;
    }
  }
}

// Designers' editors write the same document in other styles: a byte-order
// mark, CRLF line ends and tabs, escapes and other number forms read as the
// plain text does (as the package descriptions read them); a member named
// twice keeps the last, as the descriptions' reader does.
TEST_F(SceneDocumentTest, DocumentsInOtherStylesReadTheSame) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<std::string> scenes = {
      R"({"gameobject": [{"name": "a/b", "scale": [2, 0.5, 1]}], "scene": {"nodes": [0]}})",
      bom + R"({"gameobject": [{"name": "a/b", "scale": [2, 0.5, 1]}], "scene": {"nodes": [0]}})",
      bom + "{\r\n\t\"gameobject\": [\r\n\t\t{\"name\": \"\\u0061\\/b\", \"scale\": [2.0, 5e-1, 1e0]}\r\n\t],"
            "\r\n\t\"scene\": {\"nodes\": [0]}\r\n}\r\n",
      R"({"scene": {"nodes": [0]}, "gameobject": [{"scale": [9, 9, 9], "name": "a/b", "scale": [2, 0.5, 1]}]})",
  };
  for (const std::string& text : scenes) {
    int code = 0;
    auto scene = Load(text, &code);
    ASSERT_TRUE(scene && scene->roots.size() == 1) << text;
    EXPECT_EQ(scene->roots[0]->name, "a/b") << text;
    EXPECT_EQ(scene->roots[0]->scale.x, 2.0f) << text;
    EXPECT_EQ(scene->roots[0]->scale.y, 0.5f) << text;
  }
  const std::string materials = R"({"materials": [{"name": "m"}]})";
  // Materials come in through an entry point of their own, so the byte-order mark is tried there
  // too.
  for (const std::string& text : {materials, bom + materials}) {
    std::vector<LegacyMaterial*> list;
    MetaSceneParser parser(&cache_);
    EXPECT_TRUE(parser.LoadMaterialsFromBuffer(text.data(), text.size(), &list)) << text;
    ASSERT_EQ(list.size(), 1u) << text;
    EXPECT_EQ(list[0]->name, "m");
    for (LegacyMaterial* m : list) delete m;
  }
  // The mark alone is no document.
  int code = 0;
  EXPECT_FALSE(Load(bom, &code));
  EXPECT_EQ(code, -4);
}

TEST_F(SceneDocumentTest, FailedObjectsLeaveNothingBehind) {
  // "bad" fails at materialdef3 and "b" at its empty meshrenderer. The expected roots are a and c,
  // second and fourth in the document: once the failed objects are gone, node indices 0 and 1
  // count those that are left.
  auto scene = Load(R"({"gameobject": [{"name": "bad", "children": [0], "meshrenderer": {"materialdef3": {}}},
      {"name": "a"}, {"name": "b", "meshrenderer": {}}, {"name": "c", "light": {}}],
      "scene": {"nodes": [0, 1]}})");
  ASSERT_TRUE(scene);
  EXPECT_EQ(code_, -4);
  ASSERT_EQ(scene->roots.size(), 2u) << "objects without renderers stay";
  EXPECT_EQ(scene->roots[0]->name, "a");
  // The failed object listed index 0, which after its removal is the place of a. Following that
  // old list would link the wrong objects.
  EXPECT_TRUE(scene->roots[0]->children().empty()) << "the failed object's list is not linked";
  EXPECT_EQ(scene->roots[1]->name, "c");
  EXPECT_EQ(reports_.Count("==== de3rido error ==== create skin mesh renderer failed: "), 0);
  EXPECT_TRUE(reports_.Contains("create skin mesh renderer failed"));
  // The light of c was read although other objects in the document failed.
  EXPECT_EQ(parser_->lights().size(), 1u);
}

TEST_F(SceneDocumentTest, CacheLoadsSceneFilesWithTheReader) {
  const std::string dir = gxtest::ScratchDir();
  const std::string text = R"({"gameobject": [{"light": {"type": "point", "color": [1, 0, 0, 1], "range": 4}}],
                               "scene": {"nodes": [0]}})";
  gxtest::WriteFile(dir + "/a.metascene", std::vector<uint8_t>(text.begin(), text.end()));
  LightRecord lights[kLightTableSize];
  // Both counters start at -1, a value no count can have, so a counter the loader did not write
  // would show. One point light must turn point into 1 and fill the first record of the table.
  int directional = -1, point = -1, error = 0;
  std::unique_ptr<MetaScene> scene(
      cache_.LoadMetaScene(nullptr, dir + "/a.metascene", "a", lights, &directional, &point, &error, true));
  ASSERT_TRUE(scene);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(point, 1);
  EXPECT_EQ(lights[0].range, 4.0f);
  EXPECT_EQ(scene->render_order, 0);
  // Reset so that the -4 below can only come from the second call. That call also passes null for
  // the light table and both counters, which must not matter when the file cannot be read.
  error = 0;
  EXPECT_EQ(cache_.LoadMetaScene(nullptr, dir + "/missing.metascene", "m", nullptr, nullptr, nullptr, &error, false),
            nullptr);
  EXPECT_EQ(error, -4) << "an unreadable file is a failure";
}

}  // namespace
