// The makeup family: argument checks, the dark-pixel ratio on a 720 x 1280
// frame in several formats, the per-type calls that only log, and the
// resource conversion that must leave the caller's pixels alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "du_zadero_makeup.h"
#include "effect/module/inside_base_module.h"
#include "effect/module/lookup_hooks.h"
#include "effect/module/package_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "effect/sticker_api/makeup_prepare.h"
#include "largest_allocation.h"
#include "log_capture.h"

namespace {

using dovoradad::ar::effect::ComputeMakeupDarkRatio;
using dz_test::CapturedLog;

constexpr int kW = 720;
constexpr int kH = 1280;

struct OneFace {
  OneFace(int left, int top, int right, int bottom) {
    std::memset(&face, 0, sizeof(face));
    face.face106.rect = {left, top, right, bottom};
    result.p_face = &face;
    result.face_count = 1;
  }
  du_zadero_face_t face;
  du_zadero_human_action_t result{};
};

TEST(MakeupPrepare, DarkRatioOfWholeFrameBoxes) {
  OneFace whole(0, 0, kW, kH);  // box columns 18..71, rows 0..141
  struct Case {
    int format;
    int bytesPerPixel;  // 0: a 4:2:0 frame (luma then chroma)
    unsigned char value;
    float ratio;
  };
  const Case cases[] = {{GX_PIX_FMT_RGBA8888, 4, 0, 1.0f},   {GX_PIX_FMT_RGBA8888, 4, 255, 0.0f},
                        {GX_PIX_FMT_BGR888, 3, 0, 1.0f},     {GX_PIX_FMT_RGB888, 3, 255, 0.0f},
                        {GX_PIX_FMT_BGRA8888, 4, 99, 1.0f},  {GX_PIX_FMT_BGRA8888, 4, 100, 0.0f},
                        {GX_PIX_FMT_GRAY8, 1, 0, 1.0f},      {GX_PIX_FMT_GRAY8, 1, 255, 0.0f}};
  for (const Case& c : cases) {
    std::vector<unsigned char> frame(static_cast<size_t>(kW) * kH * c.bytesPerPixel, c.value);
    float ratio = -1.0f;
    ASSERT_EQ(ComputeMakeupDarkRatio(frame.data(), c.format, kW, kH, kW * c.bytesPerPixel,
                                     whole.result, &ratio),
              0)
        << c.format;
    EXPECT_FLOAT_EQ(ratio, c.ratio) << c.format << " " << int(c.value);
  }
  // Any one channel under 100 makes a pixel dark, whichever it is.
  for (int channel = 0; channel < 3; ++channel) {
    for (const unsigned char value : {99, 100}) {
      std::vector<unsigned char> frame(static_cast<size_t>(kW) * kH * 4, 255);
      for (size_t i = channel; i < frame.size(); i += 4) frame[i] = value;
      float ratio = -1.0f;
      ASSERT_EQ(ComputeMakeupDarkRatio(frame.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4,
                                       whole.result, &ratio),
                0);
      EXPECT_FLOAT_EQ(ratio, value < 100 ? 1.0f : 0.0f) << channel << " " << int(value);
    }
  }
  // Half the box dark: rows 0..141 of the small picture are the top 1136
  // rows of the frame (1280 / 160 = 8 per row); darken columns left of 360.
  std::vector<unsigned char> half(static_cast<size_t>(kW) * kH * 4, 255);
  for (int y = 0; y < kH; ++y)
    std::memset(&half[static_cast<size_t>(y) * kW * 4], 0, 360 * 4);
  float ratio = 0.0f;
  ASSERT_EQ(ComputeMakeupDarkRatio(half.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, whole.result,
                                   &ratio),
            0);
  EXPECT_NEAR(ratio, 27.0f / 53.0f, 1.0f / 53.0f);
}

// A box inside the frame, in the 90 x 160 picture (1/8 of the frame): the
// face (180, 320)-(540, 960) is columns 22..67, rows 40..120; a fifth of
// its width (9) comes off the sides and the bottom: columns 31..57, rows
// 40..110 (27 x 71). Any of the three colours under 100 counts.
TEST(MakeupPrepare, DarkRatioOfABoxInsideTheFrame) {
  const auto ratioOf = [](const OneFace& box, const auto& dark) {
    std::vector<unsigned char> frame(static_cast<size_t>(kW) * kH * 4, 255);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (dark(x, y)) frame[(static_cast<size_t>(y) * kW + x) * 4 + 2] = 50;
    float ratio = -1.0f;
    EXPECT_EQ(ComputeMakeupDarkRatio(frame.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, box.result, &ratio), 0);
    return ratio;
  };
  const OneFace inside(180, 320, 540, 960);
  // The frame's top half dark: rows 40..79 of the box's 71.
  EXPECT_NEAR(ratioOf(inside, [](int, int y) { return y < 640; }), 40.0f / 71.0f, 1e-6);
  // A box past the right edge ends on the picture's last column (89): the
  // face (360, 320)-(900, 960) is columns 58..88 (112 - 13 = 99 cut to 89),
  // so frame columns from 708 (picture column 89 on) are outside it.
  const OneFace right(360, 320, 900, 960);
  EXPECT_EQ(ratioOf(right, [](int x, int) { return x >= 708; }), 0.0f);
  // Likewise a box past the bottom edge ends on the picture's last row
  // (159): the face (180, 320)-(540, 1600) is rows 40..190 cut to 159, so
  // frame rows from 1272 (picture row 159 on) are outside it.
  const OneFace below(180, 320, 540, 1600);
  EXPECT_EQ(ratioOf(below, [](int, int y) { return y >= 1272; }), 0.0f);
}

TEST(MakeupPrepare, NoFaceEmptyBoxesAndBadRows) {
  std::vector<unsigned char> frame(static_cast<size_t>(kW) * kH * 4, 0);
  float ratio = -1.0f;
  du_zadero_human_action_t none{};
  ASSERT_EQ(ComputeMakeupDarkRatio(frame.data(), 6, kW, kH, kW * 4, none, &ratio), 0);
  EXPECT_EQ(ratio, 0.5f);
  OneFace zeroCount(0, 0, kW, kH);
  zeroCount.result.face_count = 0;
  ASSERT_EQ(ComputeMakeupDarkRatio(frame.data(), 6, kW, kH, kW * 4, zeroCount.result, &ratio), 0);
  EXPECT_EQ(ratio, 0.5f);
  // Boxes that hold no pixel store 0.5, not 0/0: one of no width, one
  // turned inside out, and one whose bottom (less the fifth of its width)
  // meets its top: the face (0, 320)-(720, 464) is rows 40..58, less 18.
  for (const OneFace& box : {OneFace(100, 100, 100, 400), OneFace(300, 600, 200, 500),
                             OneFace(0, 320, kW, 464)}) {
    ratio = -1.0f;
    ASSERT_EQ(ComputeMakeupDarkRatio(frame.data(), 6, kW, kH, kW * 4, box.result, &ratio), 0);
    EXPECT_EQ(ratio, 0.5f);
  }
  // A box of extreme edges is cut to the picture: all of the black frame.
  const OneFace huge(-2147483647, -2147483647, 2147483647, 2147483647);
  ratio = -1.0f;
  ASSERT_EQ(ComputeMakeupDarkRatio(frame.data(), 6, kW, kH, kW * 4, huge.result, &ratio), 0);
  EXPECT_EQ(ratio, 1.0f);
  OneFace whole(0, 0, kW, kH);
  EXPECT_EQ(ComputeMakeupDarkRatio(frame.data(), 6, kW, kH, kW * 4 - 1, whole.result, &ratio), -1);
  EXPECT_EQ(ComputeMakeupDarkRatio(frame.data(), 8, kW, kH, kW * 4, whole.result, &ratio), -1);
  EXPECT_EQ(ComputeMakeupDarkRatio(frame.data(), -3, kW, kH, kW * 4, whole.result, &ratio), -1);
}

TEST(MakeupApi, ArgumentsAndLoggedCalls) {
  du_zadero_makeup_handle_t handle = nullptr;
  EXPECT_EQ(du_zadero_makeup_create(nullptr), -1);
  ASSERT_EQ(du_zadero_makeup_create(&handle), 0);
  std::vector<unsigned char> frame(16 * 16 * 4, 0);
  OneFace face(0, 0, 16, 16);
  EXPECT_EQ(du_zadero_makeup_prepare(nullptr, frame.data(), 6, 16, 16, 64, &face.result), -2);
  EXPECT_EQ(du_zadero_makeup_prepare(handle, nullptr, 6, 16, 16, 64, &face.result), -1);
  EXPECT_EQ(du_zadero_makeup_prepare(handle, frame.data(), 6, 16, 16, 64, nullptr), -1);
  EXPECT_EQ(du_zadero_makeup_prepare(handle, frame.data(), 6, 0, 16, 64, &face.result), -1);
  EXPECT_EQ(du_zadero_makeup_prepare(handle, frame.data(), 6, 16, 16, 0, &face.result), -1);
  EXPECT_EQ(du_zadero_makeup_prepare(handle, frame.data(), 6, 16, 16, 63, &face.result), -1);
  EXPECT_EQ(du_zadero_makeup_prepare(handle, frame.data(), 6, 16, 16, 64, &face.result), 0);
  EXPECT_EQ(du_zadero_makeup_process_texture(handle, 1, 16, 16, 0, nullptr, 2), -1);
  EXPECT_EQ(du_zadero_makeup_get_trigger_action(handle, nullptr), -1);
  EXPECT_EQ(du_zadero_makeup_set_makeup_for_type(handle, 3, nullptr, nullptr), -1);
  EXPECT_EQ(du_zadero_makeup_set_makeup_for_type_from_buffer(handle, 3, frame.data(), -1, nullptr),
            -1);

  std::string log =
      CapturedLog([&] { du_zadero_makeup_set_smooth_strength(handle, 1, 0.5f); });
  EXPECT_NE(log.find("GX_MAKEUP_TYPE_LIP is supported only."), std::string::npos);
  // The lip (type 3) takes a smoothing: it goes on to the packages, of which
  // there is none yet.
  log = CapturedLog([&] { du_zadero_makeup_set_smooth_strength(handle, 3, 0.5f); });
  EXPECT_EQ(log.find("supported only"), std::string::npos) << log;
  EXPECT_NE(log.find("There's no package for type 3 yet."), std::string::npos) << log;
  // A strength that is not a number goes nowhere (no package's line), and
  // says so: a void entry has only its log line to tell the caller.
  for (const float bad : {NAN, INFINITY}) {
    log = CapturedLog([&] { du_zadero_makeup_set_strength_for_type(handle, 3, bad); });
    EXPECT_NE(log.find("du_zadero_makeup_set_strength_for_type: setting"), std::string::npos) << log;
    EXPECT_EQ(log.find("package"), std::string::npos) << log;
    log = CapturedLog([&] { du_zadero_makeup_set_smooth_strength(handle, 3, bad); });
    EXPECT_NE(log.find("du_zadero_makeup_set_smooth_strength: setting"), std::string::npos) << log;
    EXPECT_EQ(log.find("package"), std::string::npos) << log;
  }
  // A buffer of no bytes is no package.
  EXPECT_EQ(du_zadero_makeup_set_makeup_for_type_from_buffer(handle, 3, frame.data(), 0, nullptr), -1);
  EXPECT_EQ(du_zadero_makeup_add_makeup_for_type_from_buffer(handle, 3, frame.data(), 0, nullptr), -1);
  log = CapturedLog([&] { EXPECT_EQ(du_zadero_makeup_set_param(handle, 1, 1), -1); });
  EXPECT_NE(log.find("unknown param: 1 passed to du_zadero_makeup_set_param"), std::string::npos);
  EXPECT_EQ(du_zadero_makeup_set_param(handle, -1, 1), -1);
  EXPECT_EQ(du_zadero_makeup_set_param(handle, 0, 1), 0);
  EXPECT_EQ(du_zadero_makeup_set_param(nullptr, 0, 1), -2);

  // Resources: nothing to hand on for missing or odd images, an unsupported
  // format is logged, and a BGRA image is converted into a copy.
  du_zadero_makeup_set_resource_for_type(handle, 3, 1, nullptr);
  gx_image_t bad{frame.data(), GX_PIX_FMT_RGBA8888, 0, 16, 64, 0.0};
  du_zadero_makeup_set_resource_for_type(handle, 3, 1, &bad);
  gx_image_t grey{frame.data(), GX_PIX_FMT_GRAY8, 16, 16, 16, 0.0};
  log = CapturedLog([&] { du_zadero_makeup_set_resource_for_type(handle, 3, 1, &grey); });
  EXPECT_NE(log.find("Unsupported image pixel format!"), std::string::npos);
  // So is a format outside gx_pixel_format, as a C caller may store one.
  for (const int format : {99, -1}) {
    gx_image_t outside{frame.data(), GX_PIX_FMT_RGBA8888, 16, 16, 64, 0.0};
    std::memcpy(&outside.pixel_format, &format, sizeof(format));
    log = CapturedLog([&] { du_zadero_makeup_set_resource_for_type(handle, 3, 1, &outside); });
    EXPECT_NE(log.find("Unsupported image pixel format!"), std::string::npos) << format;
  }
  std::vector<unsigned char> bgra(16 * 16 * 4);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<unsigned char>(i);
  const std::vector<unsigned char> before = bgra;
  gx_image_t image{bgra.data(), GX_PIX_FMT_BGRA8888, 16, 16, 64, 0.0};
  log = CapturedLog([&] { du_zadero_makeup_set_resource_for_type(handle, 3, 1, &image); });
  EXPECT_EQ(bgra, before);
  EXPECT_NE(log.find("There's no packages for type 3 yet."), std::string::npos) << log;
  // An RGBA image needs no conversion and goes on as it is.
  gx_image_t rgba{bgra.data(), GX_PIX_FMT_RGBA8888, 16, 16, 64, 0.0};
  log = CapturedLog([&] { du_zadero_makeup_set_resource_for_type(handle, 3, 1, &rgba); });
  EXPECT_EQ(log.find("Unsupported"), std::string::npos) << log;
  EXPECT_NE(log.find("There's no packages for type 3 yet."), std::string::npos) << log;
  gx_image_t shortRows = image;
  shortRows.stride = 10;
  log = CapturedLog([&] { du_zadero_makeup_set_resource_for_type(handle, 3, 1, &shortRows); });
  EXPECT_NE(log.find("cannot be read"), std::string::npos);
  du_zadero_makeup_destroy(handle);
  du_zadero_makeup_destroy(nullptr);
}

// A single-picture makeup module that keeps the last picture handed to it.
class PictureStandIn : public dovoradad::ar::effect::GXInsideBaseModule,
                       public dovoradad::ar::effect::GXMakeupTypeHooks {
 public:
  explicit PictureStandIn(dovoradad::ar::effect::GXPackageManager* packages)
      : GXInsideBaseModule(packages->getZipManager(), packages) {}
  int moduleType() override { return 5; }
  void setMakeupTypeOfList(int32_t) override {}
  void setSmoothStrengthOfType(float) override {}
  int imageCountOfType() override { return 1; }
  int replaceImageOfType(const unsigned char* pixels, int32_t width, int32_t height) override {
    picture.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    side = {width, height};
    return 0;
  }
  std::vector<unsigned char> picture;
  std::pair<int32_t, int32_t> side{0, 0};
};

// The picture of a type reaches its package as packed RGBA, whatever the
// caller's layout and row padding: BGRA has its colours swapped, NV12 and
// NV21 carry their chroma bytes in opposite orders.
TEST(MakeupApi, ResourcesArriveAsPackedRGBA) {
  du_zadero_makeup_handle_t handle = nullptr;
  ASSERT_EQ(du_zadero_makeup_create(&handle), 0);
  auto* packages = static_cast<dovoradad::ar::effect::GXStickerManager*>(handle)->getPackageManager();
  auto owned = std::make_unique<PictureStandIn>(packages);
  PictureStandIn* module = owned.get();
  packages->adoptModule(std::move(owned), 1, "picture");
  packages->addMakeupPackage(3, 1);
  const auto give = [&](gx_pixel_format format, int width, int height, int stride,
                        std::vector<unsigned char> bytes) {
    module->picture.clear();
    gx_image_t image{bytes.data(), format, width, height, stride, 0.0};
    du_zadero_makeup_set_resource_for_type(handle, 3, 1, &image);
    EXPECT_EQ(module->side, std::make_pair(width, height));
  };
  // Two pixels in rows of 12 bytes.
  give(GX_PIX_FMT_BGRA8888, 2, 1, 12, {10, 20, 30, 40, 50, 60, 70, 80, 9, 9, 9, 9});
  EXPECT_EQ(module->picture, (std::vector<unsigned char>{30, 20, 10, 40, 70, 60, 50, 80}));
  give(GX_PIX_FMT_RGBA8888, 1, 2, 8, {1, 2, 3, 4, 9, 9, 9, 9, 5, 6, 7, 8, 9, 9, 9, 9});
  EXPECT_EQ(module->picture, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Mid grey with U 90 and V 200 (a red), 4 x 2 in rows of 6 bytes.
  std::vector<std::vector<unsigned char>> reds;
  for (const gx_pixel_format format : {GX_PIX_FMT_NV12, GX_PIX_FMT_NV21}) {
    SCOPED_TRACE(format);
    std::vector<unsigned char> frame(18, 128);
    for (int i = 0; i < 4; i += 2) {
      frame[12 + i] = format == GX_PIX_FMT_NV12 ? 90 : 200;
      frame[13 + i] = format == GX_PIX_FMT_NV12 ? 200 : 90;
    }
    give(format, 4, 2, 6, frame);
    ASSERT_EQ(module->picture.size(), 32u);
    for (size_t i = 0; i < 32; i += 4) {
      EXPECT_GT(module->picture[i], module->picture[i + 2] + 100) << i;
      EXPECT_EQ(module->picture[i + 3], 255) << i;
    }
    reds.push_back(module->picture);
  }
  EXPECT_EQ(reds[0], reds[1]);
  du_zadero_makeup_destroy(handle);
}

// The colour copies the family converts a frame into: BGR (3 bytes a pixel)
// for the dark ratio of a grey or 4:2:0 frame, RGBA (4) for a resource
// picture. A frame within the frame limit whose copy would pass it is
// refused before anything frame-sized is asked for, and before its pixels
// are read (the caller's buffer here is tiny); one whose copy fits goes on
// to ask for it, which the watch refuses so that nothing is taken.
TEST(MakeupApi, FramesTooLargeForTheirColourCopyAreRefusedBeforeAllocating) {
  du_zadero_makeup_handle_t handle = nullptr;
  ASSERT_EQ(du_zadero_makeup_create(&handle), 0);
  std::vector<unsigned char> tiny(64);
  OneFace face(0, 0, 16, 16);
  constexpr int kWide = 100000;
  const struct {
    const char* what;
    int format;
    int height;
    bool resource;
    bool fits;
  } rows[] = {
      {"prepare, grey", GX_PIX_FMT_GRAY8, 7160, false, false},
      {"prepare, NV12", GX_PIX_FMT_NV12, 7160, false, false},
      {"prepare, grey whose copy fits", GX_PIX_FMT_GRAY8, 7158, false, true},
      {"resource, NV12", GX_PIX_FMT_NV12, 5370, true, false},
      {"resource, NV21 whose copy fits", GX_PIX_FMT_NV21, 5368, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int rc = 0;
    size_t largest = 0;
    const std::string log = CapturedLog([&] {
      dz_test::LargestAllocation watch(size_t{1} << 20);
      if (row.resource) {
        gx_image_t image{tiny.data(), static_cast<gx_pixel_format>(row.format), kWide, row.height,
                         kWide, 0.0};
        du_zadero_makeup_set_resource_for_type(handle, 3, 1, &image);
      } else {
        rc = du_zadero_makeup_prepare(handle, tiny.data(), row.format, kWide, row.height, kWide,
                                      &face.result);
      }
      largest = watch.bytes();
    });
    const size_t copy = size_t{row.resource ? 4u : 3u} * kWide * static_cast<size_t>(row.height);
    if (row.fits) {
      EXPECT_GE(largest, copy);
    } else {
      EXPECT_EQ(rc, row.resource ? 0 : -1);
      EXPECT_LT(largest, size_t{1} << 20);
      EXPECT_NE(log.find("colour copy"), std::string::npos) << log;
    }
  }
  du_zadero_makeup_destroy(handle);
}

}  // namespace
