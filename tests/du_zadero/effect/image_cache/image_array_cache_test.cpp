/*
 * Builds one small package in memory and checks how the image cache picks, orders, loads, evicts
 * and scales the pictures in it. The package is loaded once into a shared ZipManager, and each
 * fixture test makes its own caches over it, so cache state does not pass from one test to the
 * next. Every picture has its own width, so a returned image shows which file was decoded. The
 * resize tests need no package and work on pixel buffers they allocate and free themselves.
 */
#include "effect/image_cache/image_array_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"

namespace {

using dovoradad::ZipManager;
using dovoradad::ar::GXImageArrayCache;
using dovoradad::ar::GXImagePtr;

// Names come out in the cache's own order, so one comparison checks both the selection and the
// order.
std::vector<std::string> Names(const GXImageArrayCache& cache) {
  std::vector<std::string> out;
  for (const auto& e : cache.entries()) out.push_back(e.name);
  return out;
}

class ImageArrayCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zip_ = new ZipManager();
    // The frames are stored as 002, 010, 001, so an ascending result cannot come from archive
    // order alone. A frame's width equals its number, and the unnumbered smile.png is 3 wide.
    const dz_test::Members members = {
        {"pkg/pkg.json", "{}"},
        {"pkg/f/smile_002.png", dz_test::PatternPng(2, 2)},
        {"pkg/f/smile_010.png", dz_test::PatternPng(10, 2)},
        {"pkg/f/smile_001.png", dz_test::PatternPng(1, 2)},
        {"pkg/f/smile.png", dz_test::PatternPng(3, 3)},
        {"pkg/f/notes.txt", "x"}};
    std::string name;
    ASSERT_EQ(zip_->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1, -1.0f), 0);
  }
  static void TearDownTestSuite() {
    delete zip_;
    zip_ = nullptr;
  }
  static ZipManager* zip_;
};
ZipManager* ImageArrayCacheTest::zip_ = nullptr;

TEST_F(ImageArrayCacheTest, FindsTheSequence) {
  // A given list keeps its order and is filtered by the path only.
  GXImageArrayCache listed(zip_, "pkg", "f", "smile_0", false,
                           {"pkg/f/smile_010.png", "pkg/f/other.png", "pkg/f/smile_001.png"}, false);
  EXPECT_EQ(Names(listed), (std::vector<std::string>{"pkg/f/smile_010.png", "pkg/f/smile_001.png"}));
  // Without a setCacheCount call the count equals the number of entries, here the two names that
  // passed the filter.
  EXPECT_EQ(listed.cacheCount(), 2);
  // Prefix mode: frame-number order, no file without a number.
  GXImageArrayCache prefixed(zip_, "pkg", "f", "smile", false, {}, true);
  EXPECT_EQ(Names(prefixed),
            (std::vector<std::string>{"pkg/f/smile_001.png", "pkg/f/smile_002.png", "pkg/f/smile_010.png"}));
  // Folder mode: image files directly in the folder.
  GXImageArrayCache folder(zip_, "pkg", "f", "f", false, {}, false);
  // The unnumbered smile.png counts here, unlike in prefix mode, while notes.txt is passed over.
  EXPECT_EQ(folder.size(), 4);
  GXImageArrayCache none(zip_, "pkg", "g", "frown", false, {}, true);
  EXPECT_EQ(none.size(), 0);
  GXImagePtr image;
  EXPECT_FALSE(none.requestImage(1, 0, image, true, false, -1));
}

TEST_F(ImageArrayCacheTest, CountsAndScale) {
  GXImageArrayCache cache(zip_, "pkg", "f", "smile", false, {}, true);
  const struct {
    // With three entries the count is held between 1 and 3: -4 rises to 1, 5 falls to 3.
    int asked, kept;
  } counts[] = {{0, 1}, {-4, 1}, {2, 2}, {5, 3}};
  for (const auto& c : counts) {
    cache.setCacheCount(c.asked);
    EXPECT_EQ(cache.cacheCount(), c.kept) << c.asked;
  }
  GXImageArrayCache empty(zip_, "pkg", "g", "frown", false, {}, true);
  empty.setCacheCount(5);
  // With no entries the upper bound wins over the minimum of 1, so 5 becomes 0.
  EXPECT_EQ(empty.cacheCount(), 0);
  // 1e-8f is positive, so a plain test for greater than zero would let it through.
  for (float bad : {0.0f, -1.0f, 1e-8f}) {
    cache.setScale(bad);
    EXPECT_EQ(cache.getScale(), 1.0f);
  }
  cache.setScale(0.5f);
  EXPECT_EQ(cache.getScale(), 0.5f);
}

TEST_F(ImageArrayCacheTest, RequestsPrefetchAndEvict) {
  GXImageArrayCache cache(zip_, "pkg", "f", "smile", false, {}, true);
  // With room for one image, loading a second has to evict the first.
  cache.setCacheCount(1);
  GXImagePtr image;
  EXPECT_FALSE(cache.requestImage(1, 3, image, true, false, -1));
  EXPECT_FALSE(cache.requestImage(1, -1, image, true, false, -1));
  ASSERT_TRUE(cache.requestImage(1, 2, image, true, false, -1));
  EXPECT_EQ(image->width, 10);
  EXPECT_TRUE(cache.entries()[0].requested);  // the next one wraps to 0
  EXPECT_TRUE(cache.isImageReady(2));
  ASSERT_TRUE(cache.requestImage(2, 1, image, true, false, -1));
  // One image kept: the older one was given back.
  EXPECT_FALSE(cache.isImageReady(2));
  EXPECT_TRUE(cache.isImageReady(1));
  // Scaled on request when asked.
  cache.setScale(0.5f);
  // Entry 2 is released first so that the request below cannot be answered from a copy held at
  // full size. Its 10 by 2 pixels at 0.5 give 5 by 1.
  cache.releaseImage(2);
  ASSERT_TRUE(cache.requestImage(3, 2, image, true, true, -1));
  EXPECT_EQ(image->width, 5);
  EXPECT_EQ(image->height, 1);
  cache.releaseAll();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(cache.isImageReady(i));
}

TEST(ImageArrayCacheResize, TruncatesAndKeepsOneRow) {
  gx_image_t image{static_cast<unsigned char*>(std::calloc(50 * 30 * 4, 1)), GX_PIX_FMT_RGBA8888, 50, 30,
                   200, 0.0};
  const float f = 4096.0f / 5000.0f;
  ASSERT_EQ(GXImageArrayCache::resizeImage(image, f), 0);
  EXPECT_EQ(image.width, 40);   // 50 * 0.8192 = 40.96
  EXPECT_EQ(image.height, 24);  // 30 * 0.8192 = 24.58
  EXPECT_EQ(image.stride, 160);
  // 40 * 0.001 and 24 * 0.001 both truncate to 0, and each side is raised to 1.
  ASSERT_EQ(GXImageArrayCache::resizeImage(image, 0.001f), 0);
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  std::free(image.data);
}

TEST(ImageArrayCacheResize, RefusesFactorsWithoutAUsableSize) {
  // Non-finite factors and sides past 16384 (also where int products would
  // wrap) leave the image as it was.
  for (const float f : {NAN, INFINITY, -INFINITY, 16385.0f, 1e30f}) {
    SCOPED_TRACE(f);
    gx_image_t image{static_cast<unsigned char*>(std::calloc(4, 1)), GX_PIX_FMT_RGBA8888, 1, 1, 4,
                     0.0};
    EXPECT_EQ(GXImageArrayCache::resizeImage(image, f), -4);
    EXPECT_EQ(image.width, 1);
    std::free(image.data);
  }
  gx_image_t image{static_cast<unsigned char*>(std::calloc(4, 1)), GX_PIX_FMT_RGBA8888, 1, 1, 4,
                   0.0};
  // Both sides grow by the factor, so the result is 16384 * 16384 pixels of 4 bytes, 1 GiB, and
  // this step needs that much memory.
  EXPECT_EQ(GXImageArrayCache::resizeImage(image, 16384.0f), 0);  // exactly the limit
  EXPECT_EQ(image.width, 16384);
  std::free(image.data);
}

}  // namespace
