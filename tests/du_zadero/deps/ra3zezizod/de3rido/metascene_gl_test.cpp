// Scenes on a GL context: ".metascene" documents written here, loaded by
// file and from memory, reused by name, released with the objects built
// over their nodes; node objects and clones, texture replacement, lights,
// the hit test, and a handle torn down while a scene's models still queue.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <chrono>
#include <climits>
#include <cstring>

#include "de3rido_test_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_entity.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/meta_scene.h"
#include "gxrender/scene_components.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace {

using de3rido_test::Handle;
using gxrender::GameObject;
using gxrender::MetaScene;

// A given layout means the model's bytes come from memory, and a null one means path names a file
// on disk. The layout arrives as const, so a local copy is what the memory loader gets.
std::shared_ptr<gxrender::CAssimpMesh> LoadSceneModel(gxrender::CCacheResourceManager* cache,
                                                      const gxrender::ModelLayout* layout, const std::string& path) {
  if (layout != nullptr) {
    gxrender::ModelLayout copy = *layout;
    return gxrender::CreateAssimpMeshFromMemory(cache, path, copy, false, true);
  }
  return gxrender::CreateAssimpMeshFromFile(cache, path, false, true);
}

// The numbers in "children" and "nodes" are positions in the "gameobject" array: node 0 is the
// root, and 1 to 3 hang under it. The tests depend on how the nodes differ: EvilBoss_a has the
// left submesh and a diffuse map, Butterfly the right submesh and no material definition, and
// "other" no mesh at all.
const char kScene[] = R"({"gameobject": [
    {"name": "root", "children": [1, 2, 3]},
    {"name": "EvilBoss_a", "meshrenderer": {"mesh": "two.gltf", "submesh": "left", "materialdef": {"diffusemap": "skin.png"}}},
    {"name": "other"},
    {"name": "Butterfly", "meshrenderer": {"mesh": "two.gltf", "submesh": "right"}}],
  "scene": {"nodes": [0]}})";

// Fixture that writes a small set of scene files, a two-submesh model and a picture into a scratch
// directory, then opens a render handle on the GL context. Tests load scenes by file name through
// Load and build objects over their nodes through NodeObject.
class MetasceneGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    // The loader must be in place before the first scene is loaded, because the scenes get their
    // models through it.
    gxrender::SetSceneModelLoader(&LoadSceneModel);
    dir_ = gxtest::ScratchDir();
    Write("two.gltf", gxtest::TwoMeshModel());
    // A 4x4 picture of one colour. Its size matters later: the replacement pictures are 2x2 and
    // 6x4, so a texture that was not replaced cannot read back as equal.
    const std::vector<uint8_t> png = gxtest::EncodePNG(4, 4, 4, gxtest::Solid(4, 4, 10, 20, 30, 255));
    gxtest::WriteFile(dir_ + "/skin.png", png);
    // Files a, b and c hold the same document, so two loaded scenes have equal node names, and
    // only the scene pointer says which node is meant.
    Write("a.metascene", kScene);
    Write("b.metascene.v2", kScene);
    Write("c.metascene", kScene);
    // Cut off inside the array, so the suffix is accepted and the failure comes from parsing.
    Write("bad.metascene", "{\"gameobject\": [");
    Write("short.metascen", kScene);
    handle_.reset(gx_create_render_handle(545));
  }
  // The order matters: the handle goes first, while the loader is still installed and before the
  // base fixture ends its own setup.
  void TearDown() override {
    handle_.reset();
    gxrender::SetSceneModelLoader(nullptr);
    dz_test::GLTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    gxtest::WriteFile(dir_ + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A failed load is recorded as a non-fatal error and may return null, so a test that reads
  // through the result should assert on it first. A primary of 1 gives the scene render order 0,
  // and the default 0 gives 50.
  MetaScene* Load(const std::string& file, const char* name, uint8_t primary = 0) {
    MetaScene* scene = nullptr;
    EXPECT_EQ(gx_load_metascene(handle_.get(), &scene, (dir_ + "/" + file).c_str(), name, primary), 0) << file;
    return scene;
  }
  // Makes the object that takes over the named node. Asking twice for the same node gives the same
  // object, so this is no way to get two objects over one node; gx_clone_metascene_node is.
  gx_render_object_t* NodeObject(MetaScene* scene, const char* node) {
    gx_render_object_t* o = nullptr;
    EXPECT_EQ(gx_create_render_object_from_metascene(handle_.get(), scene, &o, node, nullptr, 1, 0), 0) << node;
    return o;
  }
  // Compares addresses and never reads through the pointer, so a test can ask about an object that
  // has already been destroyed.
  bool Listed(gx_render_object_t* o) const {
    return std::find(handle_->render_objects.begin(), handle_->render_objects.end(), o) !=
           handle_->render_objects.end();
  }

  std::string dir_;
  Handle handle_;
  gxtest::ReportCapture reports_;
};

TEST_F(MetasceneGL, LoadingByNameAndPath) {
  MetaScene* a = Load("a.metascene", "a", 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(a->render_order, 0);
  // Async loading is not switched on here, so the scene is ready as soon as the load returns.
  // TeardownDoesNotWaitForQueuedModels shows the other case.
  EXPECT_EQ(gx_is_metascene_ready(handle_.get(), a), 1);
  // A loaded name wins over the path.
  MetaScene* again = nullptr;
  // c.metascene exists and parses, so getting a back shows that the name is looked up before the
  // file is used.
  EXPECT_EQ(gx_load_metascene(handle_.get(), &again, (dir_ + "/c.metascene").c_str(), "a", 0), 0);
  EXPECT_EQ(again, a);
  // The suffix may be followed by more text, but not be cut short.
  MetaScene* b = Load("b.metascene.v2", "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->render_order, 50);
  // The handle lists scenes in load order, and the repeated request for "a" added no second entry.
  EXPECT_EQ(handle_->scenes, (std::vector<MetaScene*>{a, b}));
  MetaScene* none = nullptr;
  // The codes tell two kinds of refusal apart: an unusable path, null included, gives -1, while a
  // null handle or a null result pointer gives -4.
  EXPECT_EQ(gx_load_metascene(handle_.get(), &none, (dir_ + "/short.metascen").c_str(), "s", 0), -1);
  EXPECT_EQ(gx_load_metascene(handle_.get(), &none, "x.meta", "s", 0), -1);
  EXPECT_EQ(gx_load_metascene(handle_.get(), &none, nullptr, "s", 0), -1);
  EXPECT_EQ(gx_load_metascene(nullptr, &none, "a.metascene", "s", 0), -4);
  EXPECT_EQ(gx_load_metascene(handle_.get(), nullptr, "a.metascene", "s", 0), -4);
  // A failed document leaves the pointer null and no package current.
  EXPECT_NE(gx_load_metascene(handle_.get(), &none, (dir_ + "/bad.metascene").c_str(), "bad", 0), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(handle_->cache->GetCurrentPak(), "");
  // Loading into a pointer that holds another scene releases that one.
  MetaScene* held = b;
  // held still points to b here. After the call b is gone and the list is {a, c}, so b must not be
  // read from this point on.
  ASSERT_EQ(gx_load_metascene(handle_.get(), &held, (dir_ + "/c.metascene").c_str(), "c", 0), 0);
  // (c may reuse b's memory: names tell them apart.)
  ASSERT_EQ(handle_->scenes.size(), 2u);
  EXPECT_EQ(handle_->scenes[0]->name, "a");
  EXPECT_EQ(handle_->scenes[1]->name, "c");
  EXPECT_EQ(held->name, "c");
}

// The scene and its model come from byte buffers. The package stores bare pointers into text and
// model, so both strings have to stay alive and unchanged while it is in use. The key "two.gltf"
// must match the "mesh" value in the document. skin.png is left out of the package, and the load
// still succeeds.
TEST_F(MetasceneGL, LoadingFromMemory) {
  const std::string text = kScene;
  const std::string model = gxtest::TwoMeshModel();
  gx_memory_pak_t package;
  package.scene_data = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
  package.scene_size = text.size();
  package.files["two.gltf"] = gx_memory_file_t{reinterpret_cast<unsigned char*>(const_cast<char*>(model.data())),
                                               model.size()};
  MetaScene* scene = nullptr;
  ASSERT_EQ(gx_load_metascene_from_memory(handle_.get(), &package, &scene, "m", 0), 0);
  ASSERT_NE(scene, nullptr);
  GameObject* boss = scene->FindGameObject("EvilBoss_a");
  ASSERT_NE(boss, nullptr);
  // The node has a mesh only if the model bytes were found in the package under the name the
  // document uses.
  EXPECT_NE(boss->meshRenderer()->meshEntity, nullptr);
  // scene still points to "m" during this call. A null package is refused without releasing it,
  // which is why the loop below still counts one scene.
  EXPECT_EQ(gx_load_metascene_from_memory(handle_.get(), nullptr, &scene, "m2", 0), -1);
  // A package without scene bytes loads nothing, and says so.
  for (const uint64_t size : {uint64_t{0}, uint64_t{text.size()}}) {
    gx_memory_pak_t empty;
    // Each round breaks one half of the pair. With size 0 the data pointer is valid but the length
    // is zero; with the full size the length is right but the pointer is null.
    empty.scene_data = size ? nullptr : package.scene_data;
    empty.scene_size = size;
    empty.files = package.files;
    MetaScene* none = nullptr;
    EXPECT_NE(gx_load_metascene_from_memory(handle_.get(), &empty, &none, "none", 0), 0) << size;
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(handle_->scenes.size(), 1u);
    EXPECT_EQ(handle_->cache->GetCurrentPak(), "");
  }
}

// Two scenes with equal node names are loaded, and one is released. An object and a clone built
// over its nodes must go with it, while the object over the other scene stays. Afterwards a, in_a
// and clone are dangling and serve only as addresses to look for.
TEST_F(MetasceneGL, ReleaseDestroysOnlyTheObjectsOfItsScene) {
  MetaScene* a = Load("a.metascene", "a");
  MetaScene* c = Load("c.metascene", "c");
  gx_render_object_t* in_a = NodeObject(a, "EvilBoss_a");
  gx_render_object_t* in_c = NodeObject(c, "other");
  gx_render_object_t* clone = nullptr;
  ASSERT_EQ(gx_clone_metascene_node(handle_.get(), a, &clone, "Butterfly", nullptr, 1, 0, 0, nullptr, "x"), 0);
  ASSERT_EQ(gx_release_metascene(handle_.get(), a), 0);
  EXPECT_FALSE(Listed(in_a));
  EXPECT_FALSE(Listed(clone));
  EXPECT_TRUE(Listed(in_c));
  EXPECT_EQ(handle_->scenes, std::vector<MetaScene*>{c});
  EXPECT_EQ(gx_release_metascene(handle_.get(), nullptr), -1);
  // Releasing every scene also takes in_c, the last object left, so both lists end up empty.
  EXPECT_EQ(gx_release_all_metascenes(handle_.get()), 0);
  EXPECT_TRUE(handle_->scenes.empty());
  EXPECT_TRUE(handle_->render_objects.empty());
}

TEST_F(MetasceneGL, NodeObjectsAndClones) {
  MetaScene* a = Load("a.metascene", "a");
  gx_render_object_t* boss = NodeObject(a, "EvilBoss_a");
  ASSERT_NE(boss, nullptr);
  // The excluded flag takes the node out of the scene's own drawing, since the object now draws
  // it. ScenesDrawInTheFrameUnlessANodeIsTakenOver shows the effect on pixels.
  EXPECT_TRUE(boss->game_object->excluded);
  // The left quad spans x from -1 to 0 and y from -1 to 1. A maximum x of 0 shows that the bounds
  // cover the node's submesh alone and not the whole model.
  EXPECT_EQ(boss->bounds.max.x, 0.0f);
  EXPECT_EQ(boss->bounds.min.y, -1.0f);
  gx_render_object_t* same = nullptr;
  // A second request for a taken node is no error: it returns 0, hands back the existing object
  // and leaves a report.
  EXPECT_EQ(gx_create_render_object_from_metascene(handle_.get(), a, &same, "EvilBoss_a", nullptr, 1, 0), 0);
  EXPECT_EQ(same, boss);
  EXPECT_TRUE(reports_.Contains("3D object with the same name EvilBoss_a exists."));
  EXPECT_EQ(gx_create_render_object_from_metascene(handle_.get(), a, &same, "nobody", nullptr, 1, 0), -1);
  EXPECT_TRUE(reports_.Contains("node with name nobody not found in metascene."));
  EXPECT_EQ(gx_create_render_object_from_metascene(nullptr, a, &same, "other", nullptr, 1, 0), -4);

  // A clone hangs under the node's parent while its object lives; the
  // object frees it.
  GameObject* root = a->roots[0];
  // Counted before cloning, so the checks below measure only what the clones add and remove.
  const size_t children = root->children().size();
  std::vector<uint8_t> pixels = gxtest::Solid(2, 2, 200, 100, 50, 255);
  gx_memory_image_t image;
  image.pixels = pixels.data();
  image.width = image.height = 2;
  gx_render_object_t* first = nullptr;
  gx_render_object_t* second = nullptr;
  // Both clones come from the same node and get the same last argument, yet they are separate
  // objects. The flag after the 1 is set for the first only, and comes back as its animated value.
  ASSERT_EQ(gx_clone_metascene_node(handle_.get(), a, &first, "EvilBoss_a", nullptr, 1, 1, 0, &image, "l"), 0);
  // Each clone shows its own picture.
  std::vector<uint8_t> other = gxtest::Solid(2, 2, 5, 6, 7, 255);
  image.pixels = other.data();
  ASSERT_EQ(gx_clone_metascene_node(handle_.get(), a, &second, "EvilBoss_a", nullptr, 1, 0, 0, &image, "l"), 0);
  EXPECT_EQ(root->children().size(), children + 2);
  EXPECT_EQ(first->animated, 1);
  // Reads each clone's texture back from GL. If the two shared one texture, the second picture
  // would have replaced the first and the first comparison would fail.
  for (auto& [clone, want] : {std::make_pair(first, pixels), std::make_pair(second, other)}) {
    gxrender::LegacyMaterial* material = clone->game_object->meshRenderer()->GetLegacyMaterial(0);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->diffuseTexture, nullptr);
    EXPECT_EQ(dz_test::ReadTexture(material->diffuseTexture->id(), 2, 2), want);
  }
  // The scene's own node keeps its texture.
  EXPECT_NE(a->FindGameObject("EvilBoss_a")->meshRenderer()->GetLegacyMaterial(0)->diffuseTexture,
            first->game_object->meshRenderer()->GetLegacyMaterial(0)->diffuseTexture);
  // Destroying one clone takes its node from under the root, and the other clone keeps both its
  // list entry and its place in the tree.
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), second), 0);
  EXPECT_TRUE(Listed(first));
  EXPECT_EQ(root->children().size(), children + 1);
}

TEST_F(MetasceneGL, TexturesOfNodesAndObjects) {
  MetaScene* a = Load("a.metascene", "a");
  GameObject* node = a->FindGameObject("EvilBoss_a");
  // The pointer is taken before any update and used for all later reads. That the new pixels show
  // up through it proves the picture is replaced inside the same texture object, which also grows
  // from 4x4 to 6x4.
  gxrender::CTexture* texture = node->meshRenderer()->GetLegacyMaterial(0)->diffuseTexture;
  ASSERT_NE(texture, nullptr);
  // The alpha of 4 is deliberate for the comparison: multiplying the colours by 4/255 would turn
  // 1, 2 and 3 into 0, so equal bytes mean that the pixels were stored as given.
  std::vector<uint8_t> pixels = gxtest::Solid(6, 4, 1, 2, 3, 4);
  gx_memory_image_t image;
  image.pixels = pixels.data();
  image.width = 6;
  image.height = 4;
  ASSERT_EQ(gx_update_metascene_node_texture(handle_.get(), a, "EvilBoss_a", &image), 0);
  EXPECT_EQ(dz_test::ReadTexture(texture->id(), 6, 4), pixels);
  EXPECT_EQ(gx_update_metascene_node_texture(handle_.get(), a, "nobody", &image), -1);
  EXPECT_EQ(gx_update_metascene_node_texture(handle_.get(), a, "other", &image), 0) << "no material: nothing";
  gx_memory_image_t empty;
  // An image left as constructed gives -4, whereas one with pixels but zero width gives -1.
  EXPECT_EQ(gx_update_metascene_node_texture(handle_.get(), a, "EvilBoss_a", &empty), -4);
  image.width = 0;
  EXPECT_EQ(gx_update_metascene_node_texture(handle_.get(), a, "EvilBoss_a", &image), -1);

  // The object over the node shares the scene's material, so updating it changes the texture held
  // since the start of the test. Clones differ here, as they get a texture of their own.
  gx_render_object_t* o = NodeObject(a, "EvilBoss_a");
  std::vector<uint8_t> other = gxtest::Solid(6, 4, 9, 8, 7, 6);
  image.pixels = other.data();
  image.width = 6;
  EXPECT_EQ(gx_update_render_object_texture(handle_.get(), o, &image), 0);
  EXPECT_EQ(dz_test::ReadTexture(texture->id(), 6, 4), other);
  EXPECT_EQ(gx_update_render_object_texture(handle_.get(), nullptr, &image), -1);
}

TEST_F(MetasceneGL, SceneSwitchesLightsAndOccluderNodes) {
  MetaScene* a = Load("a.metascene", "a");
  EXPECT_EQ(gx_set_metascene_active(handle_.get(), a, 0), 0);
  EXPECT_FALSE(a->active);
  // Null handling differs between the two switches: the scene switch refuses a null handle with
  // -1, while the node switch works without one and keeps -4 for a missing scene or node.
  EXPECT_EQ(gx_set_metascene_active(nullptr, a, 0), -1);
  EXPECT_EQ(gx_set_metascene_node_active(nullptr, a, "other", 0), 0);
  EXPECT_FALSE(a->FindGameObject("other")->active);
  EXPECT_EQ(gx_set_metascene_node_active(handle_.get(), a, "nobody", 0), -4);
  EXPECT_EQ(gx_set_metascene_node_active(handle_.get(), nullptr, "other", 0), -4);
  EXPECT_EQ(gx_has_particle_metascene(handle_.get()), 0);
  // The setter accepts a null handle and the getter takes none, so the value does not belong to
  // this test's handle. The test ends with particles switched on, so later tests do not inherit
  // the off state.
  gx_set_particles_enabled(nullptr, 0);
  EXPECT_EQ(gx_get_particles_enabled(), 0);
  gx_set_particles_enabled(nullptr, 1);
  EXPECT_EQ(gx_get_particles_enabled(), 1);

  const float diffuse[4] = {1, 0, 0, 1}, specular[4] = {0, 1, 0, 1};
  // Setting the colours also puts the intensity back to 1. The 5 is written first so that the
  // reset can be seen.
  handle_->lights[2].intensity = 5.0f;
  EXPECT_EQ(gx_set_light_colors(handle_.get(), 2, diffuse, specular), 0);
  EXPECT_EQ(handle_->lights[2].intensity, 1.0f);
  EXPECT_EQ(handle_->lights[2].specular[1], 1.0f);
  EXPECT_EQ(gx_set_light_position(handle_.get(), 3, 1, 2, 3), 0);
  EXPECT_EQ(handle_->lights[3].position[2], 3.0f);
  // These are the two indices just outside the range 0 to 3.
  for (int bad : {4, -1}) {
    EXPECT_EQ(gx_set_light_position(handle_.get(), bad, 1, 2, 3), -1);
    EXPECT_EQ(gx_set_light_colors(handle_.get(), bad, diffuse, specular), -1);
  }
  EXPECT_EQ(gx_set_light_colors(handle_.get(), 0, nullptr, specular), -1);
  // These fractions are exact in binary floating point, so the stored value can be compared with
  // EXPECT_EQ.
  const float env[4] = {0.5f, 0.25f, 0.125f, 1};
  gx_set_environment_color(handle_.get(), env);
  EXPECT_EQ(handle_->environment_color[2], 0.125f);
  EXPECT_EQ(gx_has_gl_extension(nullptr, "x"), 1);
  EXPECT_EQ(gx_has_gl_extension(handle_.get(), "GL_not_an_extension"), 0);
  EXPECT_EQ(gx_is_multisample_supported(handle_.get()), 1) << "ES 3 with the multisample switch";

  gx_render_object_t* o = NodeObject(a, "EvilBoss_a");
  // This object was never added to the handle's list, and the call has to notice that and refuse
  // it.
  gx_render_object_t stranger;
  EXPECT_EQ(gx_set_render_object_occluder_node(handle_.get(), &stranger, a, "other"), -4);
  EXPECT_TRUE(reports_.Contains("no object input loaded"));
  EXPECT_EQ(gx_set_render_object_occluder_node(handle_.get(), o, a, "nobody"), -4);
  // Success leaves two marks: the node is flagged as an occluder, and the object remembers the
  // node's name.
  EXPECT_EQ(gx_set_render_object_occluder_node(handle_.get(), o, a, "Butterfly"), 0);
  EXPECT_TRUE(a->FindGameObject("Butterfly")->occluder);
  EXPECT_EQ(o->occluder_node_name, "Butterfly");
  EXPECT_EQ(gx_set_render_object_occluder_node(nullptr, o, a, "Butterfly"), -2);
}

// Only boss can be hit: Butterfly is moved out of view, and "other" has no mesh but still stands
// in the object list. The calls share one hits set, so their order matters: once the name is
// recorded, the same rectangle no longer hits.
TEST_F(MetasceneGL, HitTest) {
  MetaScene* a = Load("a.metascene", "a");
  gx_render_object_t* boss = NodeObject(a, "EvilBoss_a");
  gx_render_object_t* butterfly = NodeObject(a, "Butterfly");
  NodeObject(a, "other");
  // Butterfly far to the side: outside the view, skipped.
  const gxrender::Mat4 away = [] {
    gxrender::Mat4 m;
    // Element 12 is the x translation, as the matrix is stored by columns.
    m[12] = 100.0f;
    return m;
  }();
  butterfly->matrices[0] = away;
  // The box centre through the perspective camera, as the caller computes it.
  gxrender::CCameraEntity& camera = *handle_->cameras[1];
  const gxrender::Mat4 pv = gxrender::Mat4::Multiply(camera.projection(), camera.GetViewMatrix());
  // Projects a point and maps -1..1 to 0..size - 1, cut to a whole pixel. With size 64 the middle
  // of the view gives 63 * 0.5 = 31.5, so 31.
  auto screen = [&](float x, float y, float z, int size, int axis) {
    double clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = double(pv(r, 0)) * x + double(pv(r, 1)) * y + double(pv(r, 2)) * z + pv(r, 3);
    return int((size - 1) * (clip[axis] / clip[3] + 1.0) * 0.5);
  };
  // The boss draws the left quad: x in [-1, 0], y in [-1, 1].
  const int cx = (screen(0, 1, 0, 64, 0) + screen(-1, -1, 0, 64, 0)) / 2;
  const int cy = (screen(0, 1, 0, 64, 1) + screen(-1, -1, 0, 64, 1)) / 2;
  std::set<std::string> hits;
  int hit = -1, length = -1;
  char name[64];
  ASSERT_EQ(HitTestNamedObjects(handle_.get(), &hits, 64, 64, cx + 1, cy - 1, cx + 3, cy + 1, &hit, true, name,
                                sizeof name, &length),
            0);
  EXPECT_EQ(hit, 0) << "the centre lies left of the rectangle";
  ASSERT_EQ(HitTestNamedObjects(handle_.get(), &hits, 64, 64, cx - 1, cy - 1, cx + 1, cy + 1, &hit, false, name,
                                sizeof name, &length),
            0);
  EXPECT_EQ(hit, 1);
  EXPECT_TRUE(hits.empty()) << "without stop-at-first nothing is recorded";
  // A buffer shorter than the name gets the name cut.
  char small[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(HitTestNamedObjects(handle_.get(), &hits, 64, 64, cx - 1, cy - 1, cx + 1, cy + 1, &hit, true, small,
                                sizeof small, &length),
            0);
  EXPECT_EQ(hit, 1);
  EXPECT_STREQ(small, "Evi");
  EXPECT_EQ(length, 3);
  // The set gets the whole name even when the caller's buffer was too short for it.
  EXPECT_EQ(hits, std::set<std::string>{"EvilBoss_a"});
  // A recorded hit also hides the object's slot 0.
  EXPECT_EQ(boss->visible[0], 0);
  ASSERT_EQ(HitTestNamedObjects(handle_.get(), &hits, 64, 64, cx - 1, cy - 1, cx + 1, cy + 1, &hit, true, name,
                                sizeof name, &length),
            0);
  EXPECT_EQ(hit, 0) << "a recorded name is not hit again";
  EXPECT_EQ(HitTestNamedObjects(nullptr, &hits, 64, 64, 0, 0, 1, 1, &hit, true, name, sizeof name, &length), -4);
}

// Pixels run from 0 at the view's left (bottom) edge to size - 1 at its
// right (top) edge. A small object centred at normalised (0.9, 0.9) is at
// (64 - 1) * 1.9 / 2 = 59.85, pixel (59, 59). An object reaching 1e12 units
// off to the side (its box mirrored, so both side checks pass) is hit nowhere
// in the view, without an out-of-range conversion.
TEST_F(MetasceneGL, HitTestPixelOfTheBoxCentre) {
  MetaScene* a = Load("a.metascene", "a");
  NodeObject(a, "EvilBoss_a")->matrices[0][12] = 100.0f;  // off the view
  gx_render_object_t* butterfly = NodeObject(a, "Butterfly");
  const gxrender::BoundingBox box = butterfly->game_object->bounds;
  const float c[3] = {0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y),
                      0.5f * (box.min.z + box.max.z)};
  gxrender::CCameraEntity& camera = *handle_->cameras[1];
  const gxrender::Mat4 pv = gxrender::Mat4::Multiply(camera.projection(), camera.GetViewMatrix());
  // The z term is left out because the centre is placed at z = 0.
  auto ndc = [&](double x, double y, int axis) {
    double clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = pv(r, 0) * x + pv(r, 1) * y + pv(r, 3);
    return clip[axis] / clip[3];
  };
  // Shrunk to 1/1000 about its centre, which goes to (x, y, 0); x and y
  // found by bisection on the camera's projection.
  double at[2] = {0.0, 0.0};
  // Each axis is solved with the other held fixed, and the rounds repeat so that a change in y can
  // still correct x. Eighty halvings shrink the interval of 200 below what a double can tell
  // apart. This needs the projected value to grow along each axis.
  for (int round = 0; round < 3; ++round)
    for (int axis = 0; axis < 2; ++axis) {
      double lo = -100.0, hi = 100.0;
      for (int i = 0; i < 80; ++i) {
        at[axis] = 0.5 * (lo + hi);
        (ndc(at[0], at[1], axis) < 0.9 ? lo : hi) = at[axis];
      }
    }
  ASSERT_NEAR(ndc(at[0], at[1], 0), 0.9, 1e-6);
  ASSERT_NEAR(ndc(at[0], at[1], 1), 0.9, 1e-6);
  gxrender::Mat4 small;
  small[0] = small[5] = small[10] = 0.001f;
  // The matrix sends p to 0.001 * p + t. Taking 0.001 * c off the target makes the box centre land
  // exactly on it, wherever the box lies in its own space.
  small[12] = float(at[0]) - 0.001f * c[0];
  small[13] = float(at[1]) - 0.001f * c[1];
  small[14] = -0.001f * c[2];
  butterfly->matrices[0] = small;
  std::set<std::string> hits;
  char name[64];
  int length = 0;
  // Runs without stop-at-first, so nothing is recorded in hits and the same object can be tested
  // again and again.
  auto hitIn = [&](int left, int top, int right, int bottom) {
    int hit = -1;
    EXPECT_EQ(HitTestNamedObjects(handle_.get(), &hits, 64, 64, left, top, right, bottom, &hit, false, name,
                                  sizeof name, &length),
              0);
    return hit;
  };
  // A rectangle of one pixel is enough, since all its edges are inclusive. The next two calls
  // start at 60 on one axis each and miss, which shows that 59.85 is cut down to 59 and not
  // rounded up to 60.
  EXPECT_EQ(hitIn(59, 59, 59, 59), 1);
  EXPECT_EQ(hitIn(60, 59, 63, 63), 0);
  EXPECT_EQ(hitIn(59, 60, 63, 63), 0);

  gxrender::Mat4 mirrored;
  mirrored[0] = -1e12f;
  butterfly->matrices[0] = mirrored;
  EXPECT_EQ(hitIn(0, 0, 63, 63), 0);
  // Converting a float outside the range of int is undefined in C++, so the centre has to be
  // limited first. The widest possible rectangle contains that limit, and therefore hits.
  EXPECT_EQ(hitIn(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 1) << "its centre saturates far to the left";
}

TEST_F(MetasceneGL, TeardownDoesNotWaitForQueuedModels) {
  de3rido_test::SideMaterials side;
  gx_set_async_loading(handle_.get(), 1);
  // With the loader threads stopped the scene's models stay queued, so the
  // scene never reports ready.
  handle_->cache->Stop();
  MetaScene* a = Load("a.metascene", "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gx_is_metascene_ready(handle_.get(), a), 0);
  // An object can be made over a node whose model is still queued, so the teardown below meets a
  // waiting scene and a live object together.
  NodeObject(a, "EvilBoss_a");
  // Only the reset is timed. Waiting for models that no thread will load would run past the three
  // seconds.
  const auto start = std::chrono::steady_clock::now();
  handle_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace

namespace {

TEST_F(MetasceneGL, ScenesDrawInTheFrameUnlessANodeIsTakenOver) {
  MetaScene* a = Load("a.metascene", "a");
  ASSERT_NE(a, nullptr);
  const std::vector<uint8_t> photo = dz_test::Pattern(64, 64, 9);
  const GLuint source = dz_test::RawTexture(64, 64, photo.data());
  const GLuint destination = dz_test::RawTexture(64, 64, nullptr);
  std::vector<uint8_t> frame(64 * 64 * 4);
  // Draws one frame over the photo and returns the RGBA bytes at row 30, column 28, which start at
  // 4 * (30 * 64 + 28) = 7792. Column 28 lies just left of the middle, inside the boss's quad.
  auto centre_of_left_quad = [&] {
    EXPECT_EQ(gx_render_objects_to_texture(handle_.get(), source, 64, 64, 0, 0, 0, 1, 0, destination, frame.data(),
                                           nullptr),
              0);
    // The boss's quad spans x in [-1, 0], y in [-1, 1] at z = 0.
    return std::vector<uint8_t>(frame.begin() + 4 * (30 * 64 + 28), frame.begin() + 4 * (30 * 64 + 28) + 4);
  };
  // The same pixel of the photo before drawing. Equality later means that nothing was drawn over
  // it.
  const std::vector<uint8_t> photo_pixel(photo.begin() + 4 * (30 * 64 + 28), photo.begin() + 4 * (30 * 64 + 28) + 4);
  EXPECT_NE(centre_of_left_quad(), photo_pixel) << "the scene draws its node";
  // A node object moved out of view takes the node away from the scene.
  gx_render_object_t* boss = NodeObject(a, "EvilBoss_a");
  // The scene skips the node because an object owns it, and the object itself is off to the side,
  // so the photo shows through. If the scene still drew the node, the quad would remain.
  boss->matrices[0][12] = 100.0f;
  EXPECT_EQ(centre_of_left_quad(), photo_pixel);
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &destination);
}

}  // namespace
