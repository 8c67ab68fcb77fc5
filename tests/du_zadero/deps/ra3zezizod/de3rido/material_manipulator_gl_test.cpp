// Material manipulators over a hand-built scene "room": object "Face" with a
// legacy material shared by all instances and object "Doll" with a toon
// material. Checks the table keys, per-instance copies, baked makeups and
// colour layers read back, the saved texture put back on release, release
// of every instance, refused records and the material colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FacePinchSupport/face_pinch_support.h"
#include "FacePinchSupport/material_manipulator.h"
#include "de3rido/de3rido.h"
#include "de3rido_test_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/meta_scene.h"
#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"

namespace {

using gxrender::CTexture;

// The base textures and the makeup image share this side length, so an image placed at (0, 0)
// covers its texture completely.
constexpr int kManipSide = 8;

// One colour throughout, so the tests may judge a whole texture by its first pixel.
std::vector<uint8_t> ManipSolidPixels(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px;
  for (int i = 0; i < kManipSide * kManipSide; ++i) px.insert(px.end(), {r, g, b, a});
  return px;
}

std::unique_ptr<CTexture> ManipSolid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto t = std::make_unique<CTexture>();
  const auto px = ManipSolidPixels(r, g, b, a);
  t->Create(GL_TEXTURE_2D, kManipSide, kManipSide, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, px.data(), 0.0f, GL_CLAMP_TO_EDGE,
            GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, false, 0, 0);
  return t;
}

// Owns the textures that the scene's materials point to, and a support object that no render
// handle knows of. Tests start with only the shared material records in place; per-instance copies
// appear as manipulators are fetched.
class Manipulators : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    // Alpha 200 differs from the makeup's 255, so a read-back shows whether a bake kept the
    // texture's alpha or replaced it.
    grey_ = ManipSolid(128, 128, 128, 200);
    shade_ = ManipSolid(64, 64, 64, 255);
    auto* root = new gxrender::GameObject(&scene_);
    root->name = "root";
    face_ = AddChild(root, "Face");
    // Key -1 is the record shared by all instances. Copies for single instances later appear in
    // the same table under 0, 1 or 2.
    face_->GetOrCreateMeshRenderer()->mLegacyMaterials[-1] = std::make_unique<gxrender::LegacyMaterial>();
    face_->meshRenderer()->mLegacyMaterials[-1]->diffuseTexture = grey_.get();
    doll_ = AddChild(root, "Doll");
    auto toon = std::make_unique<gxrender::ToonMaterialDef>();
    toon->main_texture = grey_.get();
    toon->shade_texture = shade_.get();
    doll_->GetOrCreateMeshRenderer()->mLegacyToonMaterials[-1] = std::move(toon);
    // The tree goes in once both children are attached, and a refused root stops the test here.
    ASSERT_TRUE(scene_.AddRoot(root));
    support_ = new FacePinchSupport();
    makeup_pixels_ = ManipSolidPixels(0, 255, 0, 255);
    // The image points into makeup_pixels_ and makeup_ points at the image, so all three have to
    // stay in place while a makeup is added.
    image_ = {makeup_pixels_.data(), 0, 0, kManipSide, kManipSide, 0};
    // The colour has red in its top byte and alpha in its lowest: 0xFF000080 reads as red 1.0,
    // green 0, blue 0 and alpha 128 / 255 = 0.502.
    makeup_ = {&image_, 1, 0xFF000080u, 0, 0.0f, 0.0f, 0, 0};
  }
  void TearDown() override {
    // Runs while the GL context, the scene and the textures still exist, because releasing
    // manipulators writes the saved textures back into the scene's materials.
    gx_destroy_face_pinch_support(support_);
    dz_test::GLTest::TearDown();
  }
  gxrender::GameObject* AddChild(gxrender::GameObject* root, const char* name) {
    auto* o = new gxrender::GameObject(&scene_);
    o->name = name;
    o->SetParent(root);
    return o;
  }
  gxrender::LegacyMaterial* FaceMaterial(int instance) {
    auto& table = face_->meshRenderer()->mLegacyMaterials;
    // Looks before indexing: operator[] would insert an empty entry for a missing instance and
    // change the table size that a test checks. Null means the instance has no copy.
    return table.count(instance) ? table[instance].get() : nullptr;
  }

  // Declared ahead of the scene and so destroyed after it, since its materials hold plain pointers
  // to these textures.
  std::unique_ptr<CTexture> grey_, shade_;
  gxrender::MetaScene scene_;
  gxrender::GameObject* face_ = nullptr;
  gxrender::GameObject* doll_ = nullptr;
  FacePinchSupport* support_ = nullptr;
  std::vector<uint8_t> makeup_pixels_;
  gx_makeup_image_t image_;
  gx_makeup_t makeup_;
};

TEST_F(Manipulators, MakeupsBakeIntoPerInstanceCopiesAndGoBackOnRelease) {
  gxtest::ReportCapture reports;
  // An unsupported option is reported but not refused: the makeup is still added, and its record
  // ends up with blend type 2.
  makeup_.blend_option = 7;
  ASSERT_EQ(gx_add_makeup(support_, &scene_, 0, "Face", "room", &makeup_), 0);
  EXPECT_TRUE(reports.Contains("blend option not supported: 7"));
  makeup_.blend_option = 0;
  ASSERT_EQ(gx_add_makeup(support_, &scene_, 1, "Face", "room", &makeup_), 0);
  // A successful add returns the new makeup's id. Ids start at 0 in each manipulator, so instance
  // 1 now holds 0 and 1 while instance 0 holds only 0.
  ASSERT_EQ(gx_add_makeup(support_, &scene_, 1, "Face", "room", &makeup_), 1);
  ASSERT_EQ(support_->manipulators.size(), 2u);
  // The key joins scene name, object name and instance, which is why one object can have a
  // manipulator per instance.
  EXPECT_EQ(support_->manipulators.begin()->first, "room?Face?0");

  // This reference and the record below end with the manipulator, which the later removal of
  // makeup 0 releases.
  const de3rido::MaterialManipulator& m0 = *support_->manipulators.at("room?Face?0");
  const de3rido::MakeupRecord& record = m0.makeups().at(0);
  EXPECT_EQ(record.images[0].blend_type, 2);
  EXPECT_FLOAT_EQ(record.color[0], 1.0f);
  EXPECT_FLOAT_EQ(record.color[1], 0.0f);
  EXPECT_NEAR(record.color[3], 0.502f, 1e-3f);

  // Each instance has its own copy; the shared record keeps the saved texture.
  ASSERT_NE(FaceMaterial(0), nullptr);
  ASSERT_NE(FaceMaterial(1), nullptr);
  EXPECT_EQ(FaceMaterial(-1)->diffuseTexture, grey_.get());
  CTexture* baked = FaceMaterial(0)->diffuseTexture;
  ASSERT_NE(baked, grey_.get());
  // A single image of blend type 2 goes on untinted: opaque green over grey.
  const auto px = dz_test::ReadTexture(baked->id(), kManipSide, kManipSide);
  // Grey 128 becomes pure green, so neither the old texture nor the makeup's red colour shows
  // through.
  EXPECT_NEAR(px[0], 0, 2);
  EXPECT_NEAR(px[1], 255, 2);
  EXPECT_EQ(px[3], 255);

  // Unknown ids are refused; removing the last makeup releases the
  // manipulator and puts the saved texture back.
  EXPECT_EQ(gx_remove_makeup(support_, &scene_, 0, "Face", "room", 9), -1);
  EXPECT_TRUE(reports.Contains("makeup id not found: 9"));
  const float white[4] = {255, 255, 255, 255};
  EXPECT_EQ(gx_set_makeup_color(support_, &scene_, 1, "Face", "room", white, 9), -1);
  ASSERT_EQ(gx_remove_makeup(support_, &scene_, 0, "Face", "room", 0), 0);
  EXPECT_EQ(support_->manipulators.count("room?Face?0"), 0u);
  // The instance keeps its own material copy after the release; only the texture pointer goes
  // back.
  EXPECT_EQ(FaceMaterial(0)->diffuseTexture, grey_.get());

  // A release without an instance releases every instance of the object.
  gx_release_material_manipulator(support_, "Face", "room");
  EXPECT_TRUE(support_->manipulators.empty());
  EXPECT_EQ(FaceMaterial(1)->diffuseTexture, grey_.get());
}

TEST_F(Manipulators, RefusedRecordsAndUnknownObjects) {
  gx_makeup_image_t bad = image_;
  bad.pixels = nullptr;
  gx_makeup_t makeup = makeup_;
  // The copied makeup still points at the fixture's image, so it must be redirected for the broken
  // one to be used.
  makeup.images = &bad;
  EXPECT_EQ(gx_add_makeup(support_, &scene_, 0, "Face", "room", &makeup), -1);
  bad = image_;
  bad.width = 0;
  EXPECT_EQ(gx_add_makeup(support_, &scene_, 0, "Face", "room", &makeup), -1);
  makeup.image_count = 0;
  EXPECT_EQ(gx_add_makeup(support_, &scene_, 0, "Face", "room", &makeup), -1);
  EXPECT_EQ(gx_add_makeup(support_, &scene_, 0, "Face", "room", nullptr), -1);
  EXPECT_EQ(gx_add_makeup(support_, nullptr, 0, "Face", "room", &makeup_), -1);
  // Capture starts only here, so the message checked below comes from the unknown object and not
  // from the refused records above.
  gxtest::ReportCapture reports;
  EXPECT_EQ(gx_add_makeup(support_, &scene_, 0, "Nobody", "room", &makeup_), -1);
  EXPECT_TRUE(reports.Contains("FetchMaterialManipulator failed, obj name: Nobody, metascene: room"));
  const float colors[8] = {1, 0, 0, 1, 0, 0, 1, 1};
  // For an unknown object this call answers -4, where adding a makeup answers -1.
  EXPECT_EQ(gx_set_color_layers(support_, &scene_, "room", 0, "Nobody", colors, 0, 1), -4);
  EXPECT_EQ(gx_release_all_material_manipulators(nullptr), -2);
}

TEST_F(Manipulators, ColourLayersAndToonColours) {
  const float red[4] = {1, 0, 0, 1};
  ASSERT_EQ(gx_set_color_layers(support_, &scene_, "room", 2, "Face", red, 1, 0), 0);
  const auto px = dz_test::ReadTexture(FaceMaterial(2)->diffuseTexture->id(), kManipSide, kManipSide);
  // Pure red, not the 128 that multiplying with the grey would give: the layer replaces the
  // colour, while alpha 200 survives from the original texture.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[3], 200);
  // A negative count, or null colours with a positive count, is refused before anything changes,
  // so the layer set above is still there to be cleared.
  EXPECT_EQ(support_->manipulators.at("room?Face?2")->SetColorLayers(red, -1, 0), -1);
  EXPECT_EQ(support_->manipulators.at("room?Face?2")->SetColorLayers(nullptr, 2, 0), -1);
  // Clearing the only colour layers of a manipulator without makeups releases it.
  ASSERT_EQ(gx_clear_color_layers(support_, &scene_, 2, "Face", "room"), 0);
  EXPECT_TRUE(support_->manipulators.empty());
  EXPECT_EQ(FaceMaterial(2)->diffuseTexture, grey_.get());

  const float factor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // Set on the shared record before the first call for instance 0, so that the instance's copy
  // starts out with this factor.
  std::copy(factor, factor + 4, doll_->meshRenderer()->mLegacyToonMaterials.at(-1)->shade_factor);
  ASSERT_EQ(gx_set_material_color(support_, &scene_, "room", 0, "Doll", 0.4f, 0.6f, 0.8f, 0.9f), 0);
  auto& toon = *doll_->meshRenderer()->mLegacyToonMaterials.at(0);
  EXPECT_FLOAT_EQ(toon.color[1], 0.6f);
  // In this mode the shade colour is the material colour times the factor: 0.4 * 0.5 = 0.2, 0.8 *
  // 0.5 = 0.4, and alpha 0.9 * 1.0 = 0.9.
  EXPECT_FLOAT_EQ(toon.shade_color[0], 0.2f);
  EXPECT_FLOAT_EQ(toon.shade_color[2], 0.4f);
  EXPECT_FLOAT_EQ(toon.shade_color[3], 0.9f);
  // Any other mode takes the caller's shade colour.
  const float colors[8] = {0.1f, 0.2f, 0.3f, 1.0f, 0.7f, 0.7f, 0.7f, 1.0f};
  ASSERT_EQ(gx_set_color_layers(support_, &scene_, "room", 0, "Doll", colors, 0, 1), 0);
  // Comes from the second group of four floats. The product with the factor would have been 0.1 *
  // 0.5 = 0.05. With a layer count of 0 nothing is baked, so both textures stay the originals.
  EXPECT_FLOAT_EQ(toon.shade_color[0], 0.7f);
  EXPECT_EQ(toon.main_texture, grey_.get());
  EXPECT_EQ(toon.shade_texture, shade_.get());
  gx_release_all_material_manipulators(support_);
  EXPECT_TRUE(support_->manipulators.empty());
}

// By node id: plain lookups, so the shared material itself is baked.
TEST_F(Manipulators, ByNodeFetchChangesTheSharedMaterial) {
  face_->objectId = 7;
  de3rido::MaterialManipulator* m = de3rido::FetchMaterialManipulatorByNode(support_, &scene_, 7, "node");
  ASSERT_NE(m, nullptr);
  // A node key has no instance part, since this path makes no per-instance copy.
  EXPECT_EQ(support_->manipulators.count("node?7"), 1u);
  EXPECT_EQ(de3rido::FetchMaterialManipulatorByNode(support_, &scene_, 8, "node"), nullptr);
  ASSERT_EQ(m->AddMakeup(makeup_, true), 0);
  // Still only the shared record, so the baked texture is seen by every instance that uses it.
  EXPECT_EQ(face_->meshRenderer()->mLegacyMaterials.size(), 1u);
  EXPECT_NE(FaceMaterial(-1)->diffuseTexture, grey_.get());
  // The object has a renderer and a material but was never given a mesh.
  EXPECT_EQ(de3rido::GetObjectMeshAsset(&scene_, "Face"), nullptr);
  gx_release_all_material_manipulators(support_);
  EXPECT_EQ(FaceMaterial(-1)->diffuseTexture, grey_.get());
}

// A scene destroyed while a manipulator writes into one of its materials:
// the manipulator goes first, while the material still lives.
TEST_F(Manipulators, DestroyingAManipulatedSceneReleasesItsManipulators) {
  de3rido_test::Handle handle(gx_create_render_handle(0));
  // Created through the handle, which lists it among its pinch supports. The fixture's own
  // support_ was made directly and is in no such list.
  FacePinchSupport* support = gx_create_face_pinch_support(handle.get());
  auto* scene = new gxrender::MetaScene();
  scene->name = "hall";
  auto* root = new gxrender::GameObject(scene);
  root->name = "root";
  auto* face = new gxrender::GameObject(scene);
  face->name = "Face";
  face->SetParent(root);
  face->GetOrCreateMeshRenderer()->mLegacyMaterials[-1] = std::make_unique<gxrender::LegacyMaterial>();
  face->meshRenderer()->mLegacyMaterials[-1]->diffuseTexture = grey_.get();
  ASSERT_TRUE(scene->AddRoot(root));
  // Puts the scene in the handle's list, so that it can be destroyed through that handle below.
  handle->scenes.push_back(scene);
  ASSERT_EQ(gx_add_makeup(support, scene, 0, "Face", "hall", &makeup_), 0);
  ASSERT_EQ(gx_add_makeup(support_, &scene_, 0, "Face", "room", &makeup_), 0);
  ASSERT_EQ(support->manipulators.size(), 1u);
  // From here on scene, root and face are dangling. The grey texture belongs to the fixture and
  // lives on.
  ASSERT_EQ(gx_destroy_metascene(handle.get(), scene), 0);
  EXPECT_TRUE(support->manipulators.empty());
  EXPECT_EQ(support_->manipulators.size(), 1u);  // not registered with that handle
  EXPECT_EQ(gx_destroy_face_pinch_support(support), 0);
  // Destroying the support also takes it off the handle's list, so the handle keeps no pointer to
  // it.
  EXPECT_TRUE(handle->pinch_supports.empty());
}

}  // namespace
