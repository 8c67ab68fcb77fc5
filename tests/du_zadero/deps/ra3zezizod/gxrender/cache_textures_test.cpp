// The resource cache's packages, built-in textures, 2D textures and cube
// maps on the ES 3 context.
#include <gtest/gtest.h>

#include "gl_test_fixture.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// Checks which textures the cache makes, under which name and package it keeps them, and when it
// hands back, refuses or frees them. Each fixture test gets a new cache and extension manager on a
// live context, reads pixels back where content matters, and ends by asking GL for errors. The
// Create functions return an object the caller owns, the Load functions return one the cache
// keeps, and the Add functions pass a created object to the cache unless its name is taken. The
// table test at the end checks the face size rules alone, without a cache or GL.
class CacheTexturesTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    probe_.reset(new CGLExtensionManager());
    cache_.reset(new CCacheResourceManager(probe_.get()));
    dir_ = gxtest::ScratchDir();
  }
  void TearDown() override {
    // The cache goes first because it was given the extension manager's pointer, and both go
    // before the base class ends the context, since deleting GL textures needs it.
    cache_.reset();
    probe_.reset();
    dz_test::GLTest::TearDown();
  }
  // Green, blue and alpha are fixed, so red is what tells two files apart. The returned path is
  // also the key under which the cache files a texture loaded from that folder.
  std::string WritePNG(const std::string& name, int w, int h, uint8_t red) {
    const std::string path = dir_ + "/" + name;
    gxtest::WriteFile(path, gxtest::EncodePNG(w, h, 4, gxtest::Solid(w, h, red, 1, 2, 255)));
    return path;
  }
  std::unique_ptr<CGLExtensionManager> probe_;
  std::unique_ptr<CCacheResourceManager> cache_;
  std::string dir_;
};

TEST_F(CacheTexturesTest, BuiltinTextures) {
  const struct {
    CTexture* (CCacheResourceManager::*get)();
    uint8_t pixel[4];
  } cases[] = {
      {&CCacheResourceManager::GetWhiteColorTexture, {255, 255, 255, 255}},
      {&CCacheResourceManager::GetBlackColorTexture, {0, 0, 0, 0}},
      {&CCacheResourceManager::GetWhiteTransparentTexture, {255, 255, 255, 0}},
      {&CCacheResourceManager::GetBlackOpacityTexture, {0, 0, 0, 255}},
      {&CCacheResourceManager::GetDefaultNormalTexture, {128, 128, 255, 255}},
  };
  for (const auto& c : cases) {
    // unique_ptr has no ->* operator, so the raw pointer is needed to call through the member
    // pointer.
    CTexture* t = (cache_.get()->*c.get)();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((cache_.get()->*c.get)(), t) << "made once";
    EXPECT_EQ(dz_test::ReadTexture(t->id(), 1, 1), std::vector<uint8_t>(c.pixel, c.pixel + 4));
    EXPECT_EQ(t->wrap_s(), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
  }
  const std::vector<uint8_t> grid = dz_test::ReadTexture(cache_->GetGridTexture()->id(), 16, 16);
  // Rows and columns 0, 7, 8 and 15 are the edges of the 8-texel squares. Row 7, column 8 lies in
  // squares 0 and 1 and must be 255; row 8, column 15 lies in 1 and 1 and must be 0.
  for (int row : {0, 7, 8, 15}) {
    for (int col : {0, 7, 8, 15}) {
      EXPECT_EQ(grid[(row * 16 + col) * 4], row / 8 == col / 8 ? 0 : 255) << row << "," << col;
    }
  }
  EXPECT_EQ(cache_->GetWhiteCubeTexture()->name, "white_cube_texture");
  EXPECT_EQ(cache_->GetBlackCubeTexture(), cache_->GetBlackCubeTexture());
  cache_->ReleaseAll();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(CacheTexturesTest, PackagesShareAndReleaseTextures) {
  gxtest::ReportCapture capture;
  const std::string path = WritePNG("a.png", 4, 4, 10);
  CTexture* global = cache_->LoadTexture(nullptr, "a.png", dir_);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->wrap_s(), static_cast<GLenum>(GL_REPEAT));
  cache_->SetCurrentPak("P");
  CTexture* p1 = cache_->LoadTexture(nullptr, "a.png", dir_);
  // LoadTexture joins folder and name, so this full path gives the same key and the other wrap and
  // filter arguments have no effect.
  CTexture* p2 = cache_->LoadTextureFromFile(path, true, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  EXPECT_NE(p1, global) << "a package does not see global entries";
  EXPECT_EQ(p1, p2) << "same key, first object whatever the arguments";
  cache_->SetCurrentPak("Q");
  CTexture* q = cache_->LoadTexture(nullptr, "a.png", dir_);
  EXPECT_NE(q, p1);
  cache_->ClearCurrentPak();
  // The ids are saved now because p1 is deleted with its package and must not be used after that.
  const GLuint p_id = p1->id(), q_id = q->id();
  EXPECT_EQ(cache_->FindTexture("P", path), p1);
  EXPECT_EQ(cache_->FindTexture("", path), global);

  EXPECT_FALSE(cache_->RemoveCachedResource(0, "nothing"));
  EXPECT_TRUE(capture.Contains("cache resource not found for nothing"));
  cache_->ReleasePak("P");
  // Releasing a name that was never set is accepted and leaves the other packages' textures in
  // place, as the checks on Q show.
  cache_->ReleasePak("unknown");
  EXPECT_FALSE(glIsTexture(p_id));
  EXPECT_TRUE(glIsTexture(q_id));
  EXPECT_EQ(cache_->FindTexture("P", path), nullptr);
  EXPECT_EQ(cache_->FindTexture("Q", path), q);
  // Removes the entry that belongs to no package; the one in Q under the same path has its own
  // texture. The pointer in global is not to be used from here on.
  EXPECT_TRUE(cache_->RemoveCachedResource(0, path));
  EXPECT_EQ(cache_->FindTexture("", path), nullptr);

  EXPECT_EQ(cache_->LoadTextureFromFile("", false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), nullptr);
  EXPECT_EQ(cache_->LoadTexture(nullptr, "missing.png", dir_), nullptr);
  EXPECT_TRUE(capture.Contains("could not load texture: " + dir_ + "/missing.png ...<"));
  EXPECT_EQ(cache_->CreateTextureFromPixels(nullptr, 4, 4, "none", false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR),
            nullptr);
  EXPECT_TRUE(capture.Contains("could not load texture: none...<"));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// A name once taken keeps its object: a second registration is refused (the
// caller keeps the refused object), globally and in a package, for 2D and
// cube textures; a hit by name returns the cached texture even when the
// pixels asked for have another size and colour.
TEST_F(CacheTexturesTest, RegisteringNeverReplaces) {
  const std::vector<uint8_t> red = gxtest::Solid(2, 2, 200, 0, 0, 255);
  const std::vector<uint8_t> green = gxtest::Solid(4, 4, 0, 90, 0, 255);
  // Creates without registering, so the name t can be reused freely and each result belongs to the
  // test until AddTexture accepts it.
  auto make = [&](const std::vector<uint8_t>& px, int side) {
    return cache_->CreateTextureFromPixels(px.data(), side, side, "t", false, GL_REPEAT,
                                           GL_REPEAT, GL_LINEAR, GL_LINEAR);
  };
  for (const char* pak : {"", "P"}) {
    SCOPED_TRACE(pak);
    if (*pak) cache_->SetCurrentPak(pak);  // makes the package's record
    // A hit with other pixels of another size: the cached texture, unchanged.
    CTexture* loaded = cache_->LoadTextureFromPixels(red.data(), 2, 2, "loaded", false, GL_REPEAT,
                                                     GL_REPEAT, GL_LINEAR, GL_LINEAR);
    ASSERT_NE(loaded, nullptr);
    CTexture* hit = cache_->LoadTextureFromPixels(green.data(), 4, 4, "loaded", true,
                                                  GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST,
                                                  GL_NEAREST);
    EXPECT_EQ(hit, loaded);
    EXPECT_EQ(loaded->width(), 2u);
    EXPECT_EQ(loaded->wrap_s(), static_cast<GLenum>(GL_REPEAT));
    EXPECT_EQ(dz_test::ReadTexture(loaded->id(), 2, 2), red);
    CTexture* first = make(red, 2);
    // The second texture stays in a unique_ptr because a refused object remains the caller's. The
    // first is a raw pointer because the cache takes it over; two owners would delete it twice.
    std::unique_ptr<CTexture> second(make(green, 4));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(cache_->AddTexture(pak, "taken", first));
    EXPECT_FALSE(cache_->AddTexture(pak, "taken", second.get()));
    EXPECT_EQ(cache_->FindTexture(pak, "taken"), first);

    const unsigned char* faces_red[6];
    for (auto& face : faces_red) face = red.data();
    auto make_cube = [&] {
      return cache_->CreateCubeTextureFromPixels(faces_red, 2, 2, "c", false, GL_CLAMP_TO_EDGE,
                                                 GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
    };
    CCubeTexture* cube = make_cube();
    // The same split of ownership as for the 2D textures: the accepted cube goes to the cache, the
    // refused one is freed here.
    std::unique_ptr<CCubeTexture> other(make_cube());
    ASSERT_TRUE(cube && other);
    ASSERT_TRUE(cache_->AddCubeTexture(pak, "cube", cube));
    EXPECT_FALSE(cache_->AddCubeTexture(pak, "cube", other.get()));
    EXPECT_EQ(cache_->FindCubeTexture(pak, "cube"), cube);

  }
  cache_->ClearCurrentPak();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(CacheTexturesTest, MemoryPackImagesAndFiles) {
  std::vector<uint8_t> red = gxtest::Solid(2, 2, 200, 0, 0, 255);
  const std::vector<uint8_t> png = gxtest::EncodePNG(2, 2, 4, gxtest::Solid(2, 2, 0, 90, 0, 255));
  ModelLayout pack;
  // The images entry holds raw pixels with their size, while the files entry holds an encoded PNG.
  // The same LoadTexture call has to find both.
  pack.images["textures/skin.png"] = PackImage{red.data(), 2, 2};
  pack.files["encoded.png"] = PackFile{png.data(), png.size()};

  std::string name = "skin.png";
  // The lookup accepts the end of a stored path and rewrites the name in place to the full key,
  // which is why name is a variable and not a literal.
  ASSERT_NE(FindMemoryPackImage(name, pack.images), nullptr);
  EXPECT_EQ(name, "textures/skin.png");
  // An empty name also finds an image; the pack has just one here.
  name.clear();
  EXPECT_NE(FindMemoryPackImage(name, pack.images), nullptr);
  name = "absent";
  EXPECT_EQ(FindMemoryPackImage(name, pack.images), nullptr);

  MetaScene scene;
  scene.need_mipmap = false;
  cache_->set_memory_pack(&pack);
  CTexture* skin = cache_->LoadTexture(&scene, "skin.png", "");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(cache_->FindTexture("", "skin.png"), skin) << "cached under the asked name";
  // The filter has no mipmap part because the scene passed in has need_mipmap off.
  EXPECT_EQ(skin->min_filter(), static_cast<GLenum>(GL_LINEAR));
  CTexture* encoded = cache_->LoadTexture(nullptr, "encoded.png", "");
  ASSERT_NE(encoded, nullptr);
  // Byte 1 is the green value of the first texel, so 90 shows that the PNG was decoded.
  EXPECT_EQ(dz_test::ReadTexture(encoded->id(), 2, 2)[1], 90);
  EXPECT_EQ(cache_->LoadTexture(nullptr, "nowhere.png", ""), nullptr);
  // The pack is a local object and the cache outlives it until TearDown, so the pointer is taken
  // back.
  cache_->set_memory_pack(nullptr);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(CacheTexturesTest, CubeMapsFromFilesAndPixels) {
  gxtest::ReportCapture capture;
  // Each suffix goes between stem and extension, so sky.png is read from sky_right.png,
  // sky_left.png and so on. The cube itself is named after the path without a suffix.
  const char* suffixes[6] = {"_right.", "_left.", "_up.", "_down.", "_front.", "_back."};
  for (int f = 0; f < 6; ++f) WritePNG(std::string("sky") + suffixes[f] + "png", 4, 4, static_cast<uint8_t>(f));
  CCubeTexture* sky = cache_->LoadCubeTexture("sky.png", dir_, true);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->name, dir_ + "/sky.png");
  EXPECT_EQ(sky->min_filter(), static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(cache_->LoadCubeTexture("sky.png", dir_, true), sky);

  // Strip: level i of image i must be (64>>i) x 6(64>>i).
  for (int i = 0; i < 6; ++i) {
    // Each image holds one mip level with six square faces stacked: 64x384, 32x192, down to 2x12
    // for the sixth.
    const int s = 64 >> i;
    WritePNG(std::string("strip") + suffixes[i] + "png", s, 6 * s, 1);
  }
  // Six files end at side 2, so the 1x6 level comes from a surplus file. Only the first of the two
  // surplus files is written.
  WritePNG("strip_surplus1.png", 1, 6, 1);
  capture.Clear();
  CCubeTexture* strip = cache_->CreateCubeTextureFromFiles(dir_ + "/strip.png", false, GL_REPEAT, GL_REPEAT,
                                                           GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(capture.Count("==== de3rido error ==== CCacheResourceManager: [ERROR] could not load texture cube map: " +
                          dir_ + "/strip.png...<"),
            1)
      << "the missing second surplus image is reported, the map still made";
  delete strip;

  // Each row breaks one rule or more: uneq has a third face of another size, rect has equal faces
  // that are not square, short repeats 4x24 where 64>>5 asks for 2x12, and tall starts at 8x400
  // where six stacked faces of side 8 need 48.
  const struct {
    const char* stem;
    int sizes[6][2];
  } bad[] = {
      {"uneq", {{4, 4}, {4, 4}, {2, 2}, {4, 4}, {4, 4}, {4, 4}}},
      {"rect", {{4, 5}, {4, 5}, {4, 5}, {4, 5}, {4, 5}, {4, 5}}},
      {"short", {{64, 384}, {32, 192}, {16, 96}, {8, 48}, {4, 24}, {4, 24}}},
      {"tall", {{8, 400}, {4, 24}, {2, 12}, {1, 6}, {1, 6}, {1, 6}}},
  };
  for (const auto& b : bad) {
    for (int f = 0; f < 6; ++f) {
      WritePNG(std::string(b.stem) + suffixes[f] + "png", b.sizes[f][0], b.sizes[f][1], 3);
    }
    capture.Clear();
    EXPECT_EQ(cache_->CreateCubeTextureFromFiles(dir_ + "/" + b.stem + ".png", false, GL_REPEAT, GL_REPEAT,
                                                 GL_LINEAR, GL_LINEAR),
              nullptr)
        << b.stem;
    EXPECT_TRUE(capture.Contains("could not load texture cube map: " + dir_ + "/" + b.stem + ".png...<")) << b.stem;
  }

  std::vector<uint8_t> face = gxtest::Solid(2, 2, 9, 9, 9, 255);
  const unsigned char* faces[6] = {face.data(), face.data(), face.data(), face.data(), face.data(), face.data()};
  CCubeTexture* made = cache_->LoadCubeTextureFromPixels(faces, 2, 2, "px", false, GL_REPEAT, GL_REPEAT, GL_LINEAR,
                                                          GL_LINEAR);
  ASSERT_NE(made, nullptr);
  // Only the first face is given. That is enough for an update at the cached size of 2x2, but not
  // to build a cube.
  const unsigned char* partial[6] = {face.data(), nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(cache_->LoadCubeTextureFromPixels(partial, 2, 2, "px", false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR),
            made)
      << "a hit updates the given faces";
  // Faces of another size rebuild the cached cube instead of being read at
  // the cached size; partial faces of another size are refused.
  const std::vector<uint8_t> green = gxtest::Solid(1, 1, 0, 255, 0, 255);
  const unsigned char* small[6] = {green.data(), green.data(), green.data(),
                                   green.data(), green.data(), green.data()};
  EXPECT_EQ(cache_->LoadCubeTextureFromPixels(small, 1, 1, "px", false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR),
            made);
  EXPECT_EQ(made->width(), 1u);
  EXPECT_EQ(made->height(), 1u);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  for (int f = 0; f < 6; ++f) {
    // ES cannot read a texture's pixels directly, so each face is attached to a framebuffer and
    // read from there. One 1x1 face is four bytes, the same length as green.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, made->id(), 0);
    uint8_t got[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), green) << "face " << f;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  testing::internal::CaptureStdout();
  // The same call succeeded above. The cached cube is now 1x1, so 2x2 means a rebuild, which five
  // missing faces rule out; the cube keeps its size.
  EXPECT_EQ(cache_->LoadCubeTextureFromPixels(partial, 2, 2, "px", false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR),
            nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Fail]: invalide cube texture data.\n");
  EXPECT_EQ(made->width(), 1u);
  testing::internal::CaptureStdout();
  // With no cube cached under this name there is nothing to update, so partial faces are refused
  // here too.
  EXPECT_EQ(cache_->LoadCubeTextureFromPixels(partial, 2, 2, "other", false, GL_REPEAT, GL_REPEAT, GL_LINEAR,
                                              GL_LINEAR),
            nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Fail]: invalide cube texture data.\n");
  EXPECT_EQ(cache_->CreateCubeTextureFromPixels(faces, 2, 4, "rect", false, GL_REPEAT, GL_REPEAT, GL_LINEAR,
                                                GL_LINEAR),
            nullptr);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST(CubeFaceCheck, Table) {
  const struct {
    // Entries 0 to 5 are the six face images and 6 and 7 the surplus ones; sizes a row leaves out
    // are zero.
    int sizes[8][2];
    // In a strip each level must be side>>i by six times that. From 256, level 6 is 4x24 and level
    // 7 is 2x12; a 3x12 there only drops level 7 and the rest stays valid. From 16, the sixth
    // image would need side 16>>5 = 0, so the row counts as a strip but is not ok.
    bool ok, strip, level6, level7;
  } cases[] = {
      {{{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}}, true, false, false, false},
      {{{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 9}}, false, false, false, false},
      {{{256, 1536}, {128, 768}, {64, 384}, {32, 192}, {16, 96}, {8, 48}, {4, 24}, {2, 12}}, true, true, true, true},
      {{{256, 1536}, {128, 768}, {64, 384}, {32, 192}, {16, 96}, {8, 48}, {4, 24}, {3, 12}}, true, true, true, false},
      {{{64, 384}, {32, 192}, {16, 96}, {8, 48}, {4, 24}, {2, 12}, {1, 6}, {0, 0}}, true, true, true, false},
      {{{16, 96}, {8, 48}, {4, 24}, {2, 12}, {1, 6}, {0, 0}}, false, true, false, false},
      {{{0, 0}}, false, false, false, false},
  };
  for (const auto& c : cases) {
    CubeFaceCheck check = CheckCubeFaces(c.sizes);
    EXPECT_EQ(check.ok, c.ok) << c.sizes[0][0];
    EXPECT_EQ(check.strip, c.strip) << c.sizes[0][0];
    EXPECT_EQ(check.use_level6, c.level6) << c.sizes[0][0];
    EXPECT_EQ(check.use_level7, c.level7) << c.sizes[0][0];
  }
}

}  // namespace
}  // namespace gxrender
