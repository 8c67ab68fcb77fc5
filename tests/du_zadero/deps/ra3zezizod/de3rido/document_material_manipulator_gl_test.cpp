// Manipulators of the material objects a scene document makes: a standard
// material on "Skin" and a toon material on "Doll", each shared by every
// instance. A makeup changes the one shared object through its "mainTexture"
// and "shadeTexture" names, release puts the loaded textures back, and a
// colour goes through the object's own colour setter.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FacePinchSupport/face_pinch_support.h"
#include "FacePinchSupport/material_manipulator.h"
#include "gl_test_fixture.h"
#include "gxrender/base_material.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/scene_components.h"
#include "gxrender/texture.h"
#include "gxrender/toon_material.h"
#include "gxrender_test_kit.h"

namespace {

using gxrender::CTexture;

// The document's textures, the makeup image and the pixel read-back all take their size from here,
// so they stay equal when it changes.
constexpr int kDocSide = 4;

// Rows are tightly packed RGBA with alpha 255: a 4 by 4 image gives 16 * 4 = 64 bytes, matching
// the channel count of 4 passed to EncodePNG.
std::vector<uint8_t> DocSolid(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < kDocSide * kDocSide; ++i) px.insert(px.end(), {r, g, b, 255});
  return px;
}

// Each test loads the document afresh, because the tests edit the material objects in place. The
// support object and the makeup are set up once the scene has loaded.
class DocumentManipulators : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    const std::string dir = gxtest::ScratchDir();
    gxtest::WriteFile(dir + "/grey.png", gxtest::EncodePNG(kDocSide, kDocSide, 4, DocSolid(128, 128, 128)));
    gxtest::WriteFile(dir + "/dark.png", gxtest::EncodePNG(kDocSide, kDocSide, 4, DocSolid(64, 64, 64)));
    // White base colours make the toon shade colour double as the shade-to-base ratio: 0.5, 0.25
    // and 1 for red, green and blue. The colour test depends on these numbers.
    const std::string text = R"({"gameobject": [
        {"name": "root", "children": [1, 2]},
        {"name": "Skin", "parent": 0, "meshrenderer": {"cstandardmaterial": {"shader": "standard",
          "albedomap": "grey.png", "diffusecolor": [1, 1, 1, 1]}}},
        {"name": "Doll", "parent": 0, "meshrenderer": {"materialdef3": {"shader": "toon",
          "mainTex": "grey.png", "shadeTex": "dark.png", "color": [1, 1, 1, 1], "shadeColor": [0.5, 0.25, 1, 1]}}}],
      "scene": {"nodes": [0]}})";
    gxtest::WriteFile(dir + "/doc.metascene", std::vector<uint8_t>(text.begin(), text.end()));
    int error = 0;
    scene_.reset(cache_.LoadMetaScene(nullptr, dir + "/doc.metascene", "doc", nullptr, nullptr, nullptr, &error,
                                      false));
    // A failed load ends SetUp here, and gtest then skips the test body, so the tests can use
    // scene_ without checking it.
    ASSERT_TRUE(scene_) << error;
    support_ = new FacePinchSupport();
    // image_ points into this buffer and makeup_ points at image_. All three are members so that
    // the pointers stay valid through every call a test makes.
    pixels_ = std::vector<uint8_t>(DocSolid(0, 255, 0));
    image_ = {pixels_.data(), 0, 0, kDocSide, kDocSide, 0};
    makeup_ = {&image_, 1, 0xFFFFFFFFu, 0, 0.0f, 0.0f, 0, 0};
  }
  void TearDown() override {
    // The support goes first, while the scene's materials still exist, because a test may end with
    // manipulators on them, as the colour test does. The GL fixture is torn down last, after the
    // scene has gone.
    gx_destroy_face_pinch_support(support_);
    scene_.reset();
    dz_test::GLTest::TearDown();
  }
  // Null when no object has this name or when the object has no mesh renderer.
  gxrender::MeshRenderer* Renderer(const char* object) {
    gxrender::GameObject* o = scene_->FindGameObject(object);
    return o ? o->meshRenderer() : nullptr;
  }
  // Copies the slot-to-texture map, so a snapshot taken earlier does not follow later changes. The
  // pointers are not owned, and comparing two snapshots compares texture identity, not pixels.
  static std::map<std::string, CTexture*> Textures(gxrender::BaseMaterial* m) {
    std::map<std::string, CTexture*> out;
    m->GetTextures(out);
    return out;
  }

  gxrender::CCacheResourceManager cache_{nullptr};
  std::unique_ptr<gxrender::MetaScene> scene_;
  FacePinchSupport* support_ = nullptr;
  std::vector<uint8_t> pixels_;
  gx_makeup_image_t image_;
  gx_makeup_t makeup_;
};

TEST_F(DocumentManipulators, MakeupsChangeTheSharedObjectAndGoBackOnRelease) {
  for (const char* object : {"Skin", "Doll"}) {
    SCOPED_TRACE(object);
    gxrender::MeshRenderer* renderer = Renderer(object);
    ASSERT_NE(renderer, nullptr);
    // Fetched with -1 before any makeup exists. Asking for instance 0 after the makeup must give
    // this same pointer.
    gxrender::BaseMaterial* shared = renderer->GetStandardMaterial(-1);
    ASSERT_NE(shared, nullptr);
    const bool toon = shared->IsToonMaterial();
    const auto loaded = Textures(shared);
    ASSERT_NE(loaded.at("mainTexture"), nullptr);
    if (toon) {
      ASSERT_NE(loaded.at("shadeTexture"), nullptr);
    }

    ASSERT_EQ(gx_add_makeup(support_, scene_.get(), 1, object, "room", &makeup_), 0);
    // The key joins room name, object name and instance with question marks, for example
    // "room?Skin?1".
    EXPECT_EQ(support_->manipulators.count(std::string("room?") + object + "?1"), 1u);
    EXPECT_EQ(renderer->mMaterials.size(), 1u) << "material objects are never copied per instance";
    EXPECT_EQ(renderer->GetStandardMaterial(0), shared);
    // Opaque green over either source: both baked textures turn green.
    const auto baked = Textures(shared);
    for (const char* slot : {"mainTexture", "shadeTexture"}) {
      // The standard material has no shade texture in the document, so only the toon object is
      // checked for that slot.
      if (!toon && std::string(slot) == "shadeTexture") continue;
      SCOPED_TRACE(slot);
      CTexture* t = baked.at(slot);
      ASSERT_NE(t, nullptr);
      // The bake has to be a separate texture. Drawing into the loaded one would leave nothing to
      // put back on release.
      ASSERT_NE(t, loaded.at(slot));
      const auto px = dz_test::ReadTexture(t->id(), kDocSide, kDocSide);
      // The sources are grey (128) and dark (64), so an unpainted texture would fail both checks.
      // The margin of 2 leaves room for rounding.
      EXPECT_NEAR(px[0], 0, 2);
      EXPECT_NEAR(px[1], 255, 2);
    }

    ASSERT_EQ(gx_remove_makeup(support_, scene_.get(), 1, object, "room", 0), 0);
    // Taking away the last makeup also erases the manipulator, and the comparison after it covers
    // every texture slot at once.
    EXPECT_TRUE(support_->manipulators.empty());
    EXPECT_EQ(Textures(shared), loaded);
  }
}

// Two instances share one object: the second manipulator must save the
// loaded texture, not the first one's bake, which dies with the first.
TEST_F(DocumentManipulators, InstancesSharingAnObjectKeepTheLoadedTexture) {
  gxrender::BaseMaterial* shared = Renderer("Skin")->GetStandardMaterial(-1);
  ASSERT_NE(shared, nullptr);
  CTexture* loaded = Textures(shared).at("mainTexture");
  ASSERT_EQ(gx_add_makeup(support_, scene_.get(), 0, "Skin", "room", &makeup_), 0);
  ASSERT_EQ(gx_add_makeup(support_, scene_.get(), 1, "Skin", "room", &makeup_), 0);
  ASSERT_EQ(gx_remove_makeup(support_, scene_.get(), 0, "Skin", "room", 0), 0);
  // Instance 1 still has its makeup here, yet the shared object shows the loaded texture: removing
  // one instance's makeup resets what all instances see.
  EXPECT_EQ(Textures(shared).at("mainTexture"), loaded);
  // The remaining one bakes again from the loaded texture, then puts it back.
  ASSERT_EQ(gx_add_makeup(support_, scene_.get(), 1, "Skin", "room", &makeup_), 1);
  // The add just above returned 1, not 0, because instance 1's manipulator still held its first
  // makeup.
  EXPECT_NE(Textures(shared).at("mainTexture"), loaded);
  // This call names no instance. It drops the manipulator left for "Skin" in this room without
  // removing its two makeups one by one.
  gx_release_material_manipulator(support_, "Skin", "room");
  EXPECT_TRUE(support_->manipulators.empty());
  EXPECT_EQ(Textures(shared).at("mainTexture"), loaded);
}

TEST_F(DocumentManipulators, ColoursGoThroughTheObjectsSetter) {
  ASSERT_EQ(gx_add_makeup(support_, scene_.get(), 0, "Skin", "room", &makeup_), 0);
  ASSERT_EQ(gx_set_material_color(support_, scene_.get(), "room", 0, "Skin", 0.25f, 0.5f, 0.75f, 0.5f), 0);
  float diffuse[4] = {};
  // The four components are exact in binary floating point, so the comparison below needs no
  // tolerance.
  ASSERT_TRUE(Renderer("Skin")->GetStandardMaterial(0)->m_passes[0]->GetVec4("diffuse", diffuse));
  EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));

  // The toon object keeps its loaded shade-to-base ratio.
  ASSERT_EQ(gx_add_makeup(support_, scene_.get(), 0, "Doll", "room", &makeup_), 0);
  ASSERT_EQ(gx_set_material_color(support_, scene_.get(), "room", 0, "Doll", 0.5f, 0.5f, 0.5f, 1.0f), 0);
  auto* toon = dynamic_cast<gxrender::ToonMaterial*>(Renderer("Doll")->GetStandardMaterial(0));
  ASSERT_NE(toon, nullptr);
  float shade[4] = {};
  float base[4] = {};
  ASSERT_TRUE(toon->flat_pass()->GetVec4("Color", base));
  EXPECT_FLOAT_EQ(base[0], 0.5f);
  ASSERT_TRUE(toon->flat_pass()->GetVec4("ShadeColor", shade));
  // Each shade channel is the new base times the loaded ratio: 0.5 * 0.5 = 0.25, 0.5 * 0.25 =
  // 0.125 and 0.5 * 1 = 0.5.
  EXPECT_FLOAT_EQ(shade[0], 0.25f);
  EXPECT_FLOAT_EQ(shade[1], 0.125f);
  EXPECT_FLOAT_EQ(shade[2], 0.5f);

  // The colour mode reaches the shared object: 1 derives the shade from the
  // base, any other takes the caller's shade.
  const float colours[8] = {0.2f, 0.4f, 0.6f, 1.0f, 0.1f, 0.3f, 0.7f, 0.9f};
  // Mode 1 must use the ratio from the document, giving 0.2 * 0.5 = 0.1, 0.4 * 0.25 = 0.1 and 0.6
  // * 1 = 0.6. Mode 0 runs just before it and leaves a shade of 0.3 over a base of 0.4, so a ratio
  // taken from the current colours would give 0.3 for green.
  const struct {
    int mode;
    std::vector<float> shade;
  } cases[] = {
      {0, {0.1f, 0.3f, 0.7f, 0.9f}}, {1, {0.1f, 0.1f, 0.6f, 1.0f}}, {2, {0.1f, 0.3f, 0.7f, 0.9f}}};
  for (const auto& c : cases) {
    // The eight floats are one layer's base colour followed by its shade colour. The base is
    // written as given in each mode.
    ASSERT_EQ(gx_set_color_layers(support_, scene_.get(), "room", 0, "Doll", colours, c.mode, 1),
              0);
    ASSERT_TRUE(toon->flat_pass()->GetVec4("Color", base));
    EXPECT_EQ(std::vector<float>(base, base + 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}))
        << c.mode;
    ASSERT_TRUE(toon->flat_pass()->GetVec4("ShadeColor", shade));
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(shade[k], c.shade[size_t(k)]) << "mode " << c.mode << " " << k;
  }
}

}  // namespace
