// The demos' results: a picture is written only when every call of its
// result succeeded, with the failed call named otherwise; a picture not
// written this time leaves no file of an earlier run under its name, nor
// does one of a demo that stops before it gets to the picture; the
// enlarged view of a face stays a bounded size and shows no picture where
// it runs off the picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// demo.h names the build's folders for the demos' defaults; none is used here.
#define DZ_DEMO_OUT_DIR "/nonexistent"
#define DZ_DEMO_DATA_DIR "/nonexistent"
#include "demo.h"

namespace {

bool Exists(const std::string& path) {
  struct stat held {};
  return ::stat(path.c_str(), &held) == 0;
}

TEST(DemoResults, PictureOnlyAfterItsCallsSucceeded) {
  char folder_template[] = "/tmp/demo_results_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::vector<unsigned char> pixels(4 * 4 * 4, 200);
  struct Case {
    const char* what;
    int call;         // the result of the call before the picture (0: none failed)
    bool step_failed;  // a step other than a call failed before the picture
    bool begin;       // a new result begins after that call
    int width;        // of the picture (4 or more than the encoder takes)
    bool written;
    int failures;
  } const cases[] = {
      {"every call succeeded", 0, false, false, 4, true, 0},
      {"a call of the picture failed", -3, false, false, 4, false, 1},
      {"a step of the picture failed", 0, true, false, 4, false, 1},
      {"a call of an earlier result failed", -3, false, true, 4, true, 1},
      {"the picture is more than the encoder takes", 0, false, false, 40000, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/result.png";
    // A picture of an earlier run under the same name.
    std::FILE* old = std::fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("an earlier run's picture", old);
    std::fclose(old);
    Demo demo;
    demo.out_dir = folder;
    demo.Check(0, "a call that succeeded");
    demo.Check(c.call, "the_call");
    if (c.step_failed) demo.Fail("writing the model");
    if (c.begin) demo.Begin();
    demo.Write("result.png", pixels.data(), c.width, c.width == 4 ? 4 : 40000, 4, c.width * 4, "a result");
    EXPECT_EQ(demo.failures, c.failures);
    if (!c.written) {
      EXPECT_FALSE(Exists(path));
      continue;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* read = stbi_load(path.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(read[0], 200);
    stbi_image_free(read);
    std::remove(path.c_str());
  }
  EXPECT_EQ(::rmdir(folder.c_str()), 0);
}

// The enlarged view of a face: four times a small face, never more than
// kCloseUpSide pixels a side, however large the face (a face filling a
// 48-megapixel photograph asked for a view of 36584 pixels a side).
TEST(DemoResults, FaceCloseUpStaysBounded) {
  const struct {
    double side;  // of the square around the face, in picture pixels
    double scale;
    int view;
  } cases[] = {{184, 4.0, 736}, {1024, 4.0, 4096}, {2048, 2.0, 4096}, {9146, 4096.0 / 9146, 4096}, {0, 4.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const CloseUp view = FaceCloseUp(c.side);
    EXPECT_DOUBLE_EQ(view.scale, c.scale);
    EXPECT_EQ(view.side, c.view);
    EXPECT_EQ(view.what.find("four times") != std::string::npos, c.scale == 4.0);
  }
}

// The enlarged view where its square runs off each edge, every edge (a face
// filling the frame) or none: each view pixel is the picture pixel under it
// enlarged `scale` times, and kOffPicture off the picture (the edge pixels
// were smeared there). The region starts `ox`, `oy` view pixels from the
// picture's corner, so the picture pixel of view pixel x is (x + ox) / scale
// rounded down.
TEST(DemoResults, PictureViewFlatOffThePicture) {
  constexpr int kW = 4, kH = 3;
  std::vector<unsigned char> picture(kW * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const unsigned char pixel[4] = {static_cast<unsigned char>(10 + 30 * x), static_cast<unsigned char>(10 + 30 * y),
                                      250, 200};
      std::copy_n(pixel, 4, &picture[(y * kW + x) * 4]);
    }
  const struct {
    const char* what;
    int ox, oy, scale, w, h;
    int off;  // view pixels off the picture
  } cases[] = {
      {"inside", 2, 1, 2, 4, 4, 0},          {"left", -3, 0, 2, 6, 4, 12},  {"right", 4, 0, 2, 8, 4, 16},
      {"top", 0, -2, 2, 4, 6, 8},            {"bottom", 0, 4, 2, 4, 4, 8},  {"corner", 6, -1, 2, 4, 4, 10},
      {"the whole frame and more", -2, -1, 4, 20, 14, 20 * 14 - 16 * 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> view = PictureView(picture, kW, kH, static_cast<double>(c.ox) / c.scale,
                                                        static_cast<double>(c.oy) / c.scale, c.scale, c.w, c.h);
    ASSERT_EQ(view.size(), static_cast<size_t>(c.w) * c.h * 4);
    int off = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int px = (x + c.ox + 64 * c.scale) / c.scale - 64, py = (y + c.oy + 64 * c.scale) / c.scale - 64;
        const bool inside = px >= 0 && py >= 0 && px < kW && py < kH;
        off += inside ? 0 : 1;
        const unsigned char* want = inside ? &picture[(py * kW + px) * 4] : kOffPicture;
        const unsigned char* got = &view[(y * c.w + x) * 4];
        EXPECT_TRUE(std::equal(want, want + 4, got)) << "view pixel (" << x << ", " << y << ")";
      }
    EXPECT_EQ(off, c.off);
  }
}

// A demo that stops before its pictures (no face found, a failed create)
// leaves none of an earlier run in its folder: opening the folder removes
// the demo's own pictures and nothing else, and a picture the demo does not
// list is refused, since opening would have left an earlier copy of it.
TEST(DemoResults, OpeningClearsAnEarlierRunsPictures) {
  char folder_template[] = "/tmp/demo_results_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  for (const char* name : {"first.png", "second.png", "another_demo.png"}) {
    std::FILE* old = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("an earlier run's picture", old);
    std::fclose(old);
  }
  Demo demo({"first.png", "second.png"});
  demo.out_dir = folder;
  ASSERT_TRUE(demo.Open());
  EXPECT_FALSE(Exists(folder + "/first.png"));
  EXPECT_FALSE(Exists(folder + "/second.png"));
  EXPECT_TRUE(Exists(folder + "/another_demo.png"));

  const std::vector<unsigned char> pixels(4 * 4 * 4, 200);
  demo.Write("first.png", pixels.data(), 4, 4, 4, 16, "a listed picture");
  EXPECT_EQ(demo.failures, 0);
  EXPECT_TRUE(Exists(folder + "/first.png"));
  demo.Write("unlisted.png", pixels.data(), 4, 4, 4, 16, "a picture the demo does not list");
  EXPECT_EQ(demo.failures, 1);
  EXPECT_FALSE(Exists(folder + "/unlisted.png"));

  for (const char* name : {"first.png", "another_demo.png"})
    EXPECT_EQ(std::remove((folder + "/" + name).c_str()), 0);
  EXPECT_EQ(::rmdir(folder.c_str()), 0);
}

}  // namespace
