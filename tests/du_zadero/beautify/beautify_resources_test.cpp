// Beautify resource packages: external whiten and redden tables from a zip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "beautify/beautify_handle.h"
#include "du_zadero_beautify.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "log_capture.h"

namespace {

using dz_test::Members;

// Gives each test its own initialised handle, since gtest builds a new fixture object per test.
// The base SetUp runs first, so init() comes after the GL fixture is ready.
class BeautifyResourcesTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    handle.init();
  }
  // Passes the size explicitly because zip data holds zero bytes; the string's length, not a
  // terminator, marks its end.
  int Load(const std::string& zip) {
    return handle.loadResourceFromBuffer(zip.data(), static_cast<int>(zip.size()));
  }
  _GX_NEW_BEAUTIFY_T handle;
};

// Puts the description at res/res.json and appends the other members after it. Paths inside the
// JSON are relative to that folder: "w.png" in the description is the member "res/w.png".
std::string Package(const std::string& json, const Members& extra = {}) {
  Members members = {{"res/res.json", json}};
  members.insert(members.end(), extra.begin(), extra.end());
  return dz_test::ZipOf(members);
}

// One 256-wide image serves as whiten and redden table alike; its width is what the tests later
// look for on the installed texture.
const std::string kTable = dz_test::PatternPng(256, 1);

TEST_F(BeautifyResourcesTest, PackageCases) {
  struct Row {
    const char* name;
    std::string zip;
    int result;
    // Whiten 2 and redden 0 are the built-in modes a fresh handle has; whiten 3 and redden 1
    // appear once an external table is installed.
    int whitenMode, reddenMode;  // after the load
  };
  const std::string both =
      R"({"beautifyParts": {"a": {"whitenLUTPath": "w.png", "reddenLUTPath": "r.png"}}})";
  // A readable description gives 0 even when it leads to no table, and each table stands or falls
  // alone: with a text file as w.png, whiten stays 2 while redden still becomes 1. Only a package
  // whose description can't be read gives -8. In the key order row "b" is written first but "a" is
  // the part used, so whiten is 3 and redden stays 0.
  const Row rows[] = {
      {"both tables", Package(both, {{"res/w.png", kTable}, {"res/r.png", kTable}}), 0, 3, 1},
      {"redden file missing",
       Package(R"({"beautifyParts": {"a": {"whitenLUTPath": "w.png", "reddenLUTPath": "x.png"}}})",
               {{"res/w.png", kTable}}),
       0, 3, 0},
      {"first part in key order",
       Package(R"({"beautifyParts": {"b": {"reddenLUTPath": "r.png"}, "a": {"whitenLUTPath": "w.png"}}})",
               {{"res/w.png", kTable}, {"res/r.png", kTable}}),
       0, 3, 0},
      {"no beautifyParts", Package(R"({"other": 1})"), 0, 2, 0},
      {"empty beautifyParts", Package(R"({"beautifyParts": {}})"), 0, 2, 0},
      {"not an image", Package(both, {{"res/w.png", "text"}, {"res/r.png", kTable}}), 0, 2, 1},
      {"image above 4096", Package(both, {{"res/w.png", dz_test::SolidPng(5000, 1)}}), 0, 2, 0},
      {"no description", dz_test::ZipOf({{"res/other.json", "{}"}}), -8, 2, 0},
      {"bad json", Package("{\"beautifyParts\": "), -8, 2, 0},
      {"not a zip", std::string(64, 'x'), -8, 2, 0},
      {"zip bomb", dz_test::WithStatedSizes(Package(both), 0xF0000000u), -8, 2, 0},
  };
  // A new handle per row keeps a table installed by one row from deciding the modes of the next.
  for (const Row& row : rows) {
    _GX_NEW_BEAUTIFY_T fresh;
    fresh.init();
    EXPECT_EQ(fresh.loadResourceFromBuffer(row.zip.data(), static_cast<int>(row.zip.size())),
              row.result)
        << row.name;
    EXPECT_EQ(fresh.whitenMode, row.whitenMode) << row.name;
    EXPECT_EQ(fresh.reddenMode, row.reddenMode) << row.name;
  }
  // A null buffer or a zero size is a bad argument, -1, told apart from the -8 of a buffer that is
  // present but is no package.
  EXPECT_EQ(handle.loadResourceFromBuffer(nullptr, 10), -1);
  EXPECT_EQ(handle.loadResourceFromBuffer("x", 0), -1);
}

TEST_F(BeautifyResourcesTest, ExternalTableIsUsedUntilTheModeChanges) {
  const std::string zip = Package(R"({"beautifyParts": {"a": {"whitenLUTPath": "w.png"}}})",
                                  {{"res/w.png", kTable}});
  ASSERT_EQ(Load(zip), 0);
  // Starts at a value that is neither expected result, so the checks show that getMode wrote it.
  int mode = 0;
  handle.getMode(100, &mode);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(handle.whitenTable->m_width, 256);
  EXPECT_EQ(handle.whitenTable->m_format, static_cast<GLenum>(GL_RGB));
  // A null path is a valid request for no resource: it returns 0 and takes the whiten mode from 3
  // back to 2.
  EXPECT_EQ(handle.loadResource(nullptr), 0);
  handle.getMode(100, &mode);
  EXPECT_EQ(mode, 2);
}

TEST_F(BeautifyResourcesTest, FilesAreReadWholeWithinALimit) {
  dz_test::TempFolder folder;
  const std::string zip = Package(R"({"beautifyParts": {"a": {"whitenLUTPath": "w.png"}}})",
                                  {{"res/w.png", kTable}});
  folder.Write("good.zip", zip);
  // Loading by path must reach the same state as loading the same bytes from memory: whiten mode
  // 3.
  EXPECT_EQ(handle.loadResource((folder.path() + "/good.zip").c_str()), 0);
  EXPECT_EQ(handle.whitenMode, 3);
  // A path that can't be opened has its own result, -7.
  EXPECT_EQ(handle.loadResource((folder.path() + "/missing.zip").c_str()), -7);
  // Paths that open but give no resource are invalid files.
  folder.Write("empty.zip", "");
  EXPECT_EQ(handle.loadResource((folder.path() + "/empty.zip").c_str()), -8);
  // Above 64 MiB: refused before reading (a sparse file).
  const std::string big = folder.path() + "/big.zip";
  { std::ofstream(big).close(); }
  // Extends the empty file to 67108865 bytes, one more than 64 MiB, without writing data.
  ASSERT_EQ(truncate(big.c_str(), (int64_t{64} << 20) + 1), 0);
  EXPECT_EQ(handle.loadResource(big.c_str()), -8);
  EXPECT_EQ(handle.loadResource(folder.path().c_str()), -8);  // a folder
}

TEST_F(BeautifyResourcesTest, InstallRefusesOtherFormats) {
  auto image = std::make_shared<gx_image_t>();
  unsigned char pixels[4] = {1, 2, 3, 4};
  image->data = pixels;
  // Forces a format number that is neither RGB nor RGBA; the same 4 must turn up at the end of the
  // logged message.
  image->pixel_format = static_cast<gx_pixel_format>(4);
  image->width = image->height = 1;
  // Key 4 names the whiten table, so a wrongly accepted image would show in whitenMode and
  // whitenTable below.
  const std::string log =
      dz_test::CapturedLog([&] { handle.installLUT({{4, image}}, 4); });
  EXPECT_NE(log.find("only RGB/RGBA format is supported for beautify lut image, while current is: 4"),
            std::string::npos);
  EXPECT_EQ(handle.whitenMode, 2);
  EXPECT_FALSE(handle.whitenTable);
}

// The tables are textures of the handle's context: a load with another
// context current is refused and leaves that context's textures (the old
// table's name may be one of theirs) and binding alone.
TEST_F(BeautifyResourcesTest, ALoadInAnotherContextIsRefusedAndTouchesNothingThere) {
  const std::string zip = Package(R"({"beautifyParts": {"a": {"whitenLUTPath": "w.png"}}})",
                                  {{"res/w.png", kTable}});
  const auto load = [&zip](du_zadero_beautify_handle_t h) {
    return du_zadero_beautify_load_resource_from_buffer(h, zip.data(),
                                                        static_cast<int>(zip.size()));
  };
  {
    // Two separate contexts have separate texture names, so the same number can mean the handle's
    // table in one and an unrelated texture in the other.
    dovoradad::EaglContext own(3), other(3);
    ASSERT_TRUE(own.makeCurrent());
    du_zadero_beautify_handle_t h = nullptr;
    // The handle is created and first loaded while its own context is current, so it already holds
    // a table when the refused load comes.
    ASSERT_EQ(du_zadero_beautify_create(&h), 0);
    ASSERT_EQ(load(h), 0);
    ASSERT_TRUE(other.makeCurrent());
    // Sixteen textures in the new context make it likely that one of them has the same name as the
    // handle's table.
    constexpr int kTextures = 16;
    std::vector<GLuint> textures;
    for (int i = 0; i < kTextures; ++i)
      textures.push_back(dz_test::RawTexture(2, 2, dz_test::Pattern(2, 2, i).data()));
    // Leaves a known texture bound, so that a refused load that binds anything is noticed.
    glBindTexture(GL_TEXTURE_2D, textures.back());
    EXPECT_EQ(load(h), -100);
    EXPECT_EQ(dz_test::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures.back()));
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < kTextures; ++i) {
      // Two checks per texture: glIsTexture finds a deleted name, and the pixels, patterned by
      // index, find an overwritten one.
      ASSERT_TRUE(glIsTexture(textures[i])) << i;
      EXPECT_EQ(dz_test::ReadTexture(textures[i], 2, 2), dz_test::Pattern(2, 2, i)) << i;
    }
    // Its own context current again, the handle loads as before.
    ASSERT_TRUE(own.makeCurrent());
    // The refusal leaves no lasting state: the same handle and package succeed again.
    EXPECT_EQ(load(h), 0);
    EXPECT_EQ(du_zadero_beautify_destroy(h), 0);
  }
  // The block has destroyed both contexts, so the shared one is made current again for whatever
  // runs after.
  ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
}

}  // namespace
