// How the adapters lay headers over IMat memory: padded and packed row steps,
// batches held in one buffer or one buffer per image, the 4:2:0 chroma
// placement, and the float sigma of the blur.
#include <gtest/gtest.h>

#include <vector>

#include "ImageAPI/ImageAPI.h"
#include "velrix_filters.h"
#include "velrix_resize.h"
#include "velrix_test_util.h"

namespace sdk_cv {
namespace {

using vtest::Bytes;
using vtest::Hdr;

// A one-image GRAY8 whose rows are `step` bytes apart, filled row by row.
IMat PaddedGray(int rows, int cols, int step, std::vector<uint8_t>& storage, unsigned seed) {
  storage.assign(static_cast<size_t>(rows) * step, 0);
  for (size_t k = 0; k < storage.size(); ++k) storage[k] = static_cast<uint8_t>(k * 37 + seed);
  IMatSteps steps;
  steps.resize(4);
  steps[0] = rows * step;
  steps[1] = step;
  steps[2] = 1;
  steps[3] = 1;
  return IMat(DEV_CPU, 1, rows, cols, PIX_FMT_GRAY8, storage.data(), steps);
}

TEST(VelrixLayout, PaddedRowsAreReadAtTheirStep) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  std::vector<uint8_t> storage;
  IMat in = PaddedGray(8, 10, 16, storage, 3);
  FastImageMat src{};
  velrix_mat_wrap(&src, 1, 1, 10, 8, 16, storage.data());

  IMat out(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  Resize(in, out, INTERP_BILINEAR);
  IMat want(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  FastImageMat dst = Hdr(want, 1, 1);
  ASSERT_EQ(velrix_resize_bilinear_u8_c1(&src, &dst), MVR_SUCCESS);
  EXPECT_EQ(Bytes(out), Bytes(want));

  // Crop and rotate see the same rows.
  IMat window(DEV_CPU, 1, 3, 4, PIX_FMT_GRAY8);
  Crop(in, 5, 4, window);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(window.ImageData(0)[r * 4 + c], storage[(4 + r) * 16 + 5 + c]);
    }
  }
  IMat turned(DEV_CPU, 1, 10, 8, PIX_FMT_GRAY8);
  Rotate(in, 90, turned);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(turned.ImageData(0)[r * 8 + c], storage[(8 - 1 - c) * 16 + r]);
    }
  }
}

TEST(VelrixLayout, RowStepZeroMeansPackedRows) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  std::vector<uint8_t> storage(6 * 4);
  for (size_t k = 0; k < storage.size(); ++k) storage[k] = static_cast<uint8_t>(k);
  IMatSteps steps;
  steps.resize(4);
  steps[0] = 24;
  steps[1] = 0;
  steps[2] = 1;
  steps[3] = 1;
  IMat in(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8, storage.data(), steps);
  IMat out(DEV_CPU, 1, 2, 3, PIX_FMT_GRAY8);
  Crop(in, 2, 1, out);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{8, 9, 10, 14, 15, 16}));
}

TEST(VelrixLayout, PerImageBuffersAreTakenOneByOne) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  IMat in(DEV_CPU, 3, 4, 6, PIX_FMT_BGRA, AutoSteps(), /*per_image_buffers=*/true);
  ASSERT_TRUE(in.PerImageBuffers());
  vtest::Fill(in, 9);
  IMat out(DEV_CPU, 3, 4, 6, PIX_FMT_RGBA);
  CvtColor(in, out);
  for (int i = 0; i < 3; ++i) {
    const uint8_t* s = in.ImageData(i);
    const uint8_t* d = out.ImageData(i);
    for (int p = 0; p < 24; ++p) {
      EXPECT_EQ(d[4 * p + 0], s[4 * p + 2]);
      EXPECT_EQ(d[4 * p + 2], s[4 * p + 0]);
      EXPECT_EQ(d[4 * p + 3], s[4 * p + 3]);
    }
  }
}

TEST(VelrixLayout, QuarterTurnOfAGreyImage) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  const std::vector<uint8_t> abc = {'a', 'b', 'c', 'd', 'e', 'f'};
  IMat in(DEV_CPU, 1, 2, 3, PIX_FMT_GRAY8);
  std::copy(abc.begin(), abc.end(), in.ImageData(0));
  IMat cw(DEV_CPU, 1, 3, 2, PIX_FMT_GRAY8), half(DEV_CPU, 1, 2, 3, PIX_FMT_GRAY8),
      ccw(DEV_CPU, 1, 3, 2, PIX_FMT_GRAY8);
  Rotate(in, 90, cw);
  Rotate(in, 180, half);
  Rotate(in, 270, ccw);
  EXPECT_EQ(Bytes(cw), (std::vector<uint8_t>{'d', 'a', 'e', 'b', 'f', 'c'}));
  EXPECT_EQ(Bytes(half), (std::vector<uint8_t>{'f', 'e', 'd', 'c', 'b', 'a'}));
  EXPECT_EQ(Bytes(ccw), (std::vector<uint8_t>{'c', 'f', 'b', 'e', 'a', 'd'}));
}

// An NV12 window at an odd column shares its first chroma pair with the column
// before it; NV21 moves the same bytes.
TEST(VelrixLayout, SemiPlanarCropAtOddOffsets) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  for (PixelFormat f : {PIX_FMT_NV12, PIX_FMT_NV21}) {
    IMat in(DEV_CPU, 1, 4, 8, f);
    for (int k = 0; k < 48; ++k) in.ImageData(0)[k] = static_cast<uint8_t>(k);
    IMat out(DEV_CPU, 1, 2, 4, f);
    Crop(in, 3, 1, out);
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{11, 12, 13, 14, 19, 20, 21, 22, 34, 35, 36, 37}));
  }
}

TEST(VelrixLayout, PlanarCropChromaAtHalfOffsets) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  IMat in(DEV_CPU, 1, 8, 8, PIX_FMT_YUV420P);
  for (int k = 0; k < 96; ++k) in.ImageData(0)[k] = static_cast<uint8_t>(k);
  IMat out(DEV_CPU, 1, 2, 2, PIX_FMT_YUV420P);
  Crop(in, 2, 2, out);
  // Luma rows 2 and 3 at column 2; U and V at row 1, column 1 of their planes.
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{18, 19, 26, 27, 64 + 5, 80 + 5}));
}

// The blur passes the caller's float sigma on: with no kernel size, a sigma
// below 1 still selects the default size instead of being refused as 0.
TEST(VelrixLayout, BlurPassesTheFloatSigma) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  IMat in(DEV_CPU, 1, 16, 16, PIX_FMT_GRAY8);
  vtest::Fill(in, 4);
  for (float sigma : {0.5f, 1.9f}) {
    IMat out(DEV_CPU, 1, 16, 16, PIX_FMT_GRAY8), want(DEV_CPU, 1, 16, 16, PIX_FMT_GRAY8);
    GaussianBlur(in, out, 0, sigma);
    FastImageMat s = Hdr(in, 1, 1), d = Hdr(want, 1, 1);
    ASSERT_EQ(velrix_gaussian_blur_u8_c1(&s, &d, 0, sigma), MVR_SUCCESS);
    EXPECT_EQ(Bytes(out), Bytes(want)) << sigma;
  }
}

TEST(VelrixLayout, WarpsKeepTheirBorderRules) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  IMat in(DEV_CPU, 1, 6, 8, PIX_FMT_GRAY8);
  vtest::Fill(in, 5);
  Matx33f m;
  m.val[0] = 1, m.val[2] = -2, m.val[4] = 1, m.val[8] = 1;
  Vec4d border;
  border[0] = 127;
  IMat affine(DEV_CPU, 1, 6, 8, PIX_FMT_GRAY8), persp(DEV_CPU, 1, 6, 8, PIX_FMT_GRAY8);
  // The constant is the one given (0 through the library, 127 without it).
  IMat zero(DEV_CPU, 1, 6, 8, PIX_FMT_GRAY8);
  WarpAffine(in, m, zero, INTERP_BILINEAR, BORDER_CONSTANT, Vec4d{});
  WarpAffine(in, m, affine, INTERP_BILINEAR, BORDER_CONSTANT, border);
  WarpPerspective(in, m, persp, INTERP_BILINEAR, BORDER_REPLICATE, border);
  const uint8_t* s = in.ImageData(0);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(zero.ImageData(0)[r * 8 + 0], 0);
    EXPECT_EQ(zero.ImageData(0)[r * 8 + 1], 0);
    EXPECT_EQ(zero.ImageData(0)[r * 8 + 5], s[r * 8 + 3]);
    EXPECT_EQ(affine.ImageData(0)[r * 8 + 0], 127);
    // The portable rule: the last source row counts as outside.
    EXPECT_EQ(affine.ImageData(0)[r * 8 + 5], r < 5 ? s[r * 8 + 3] : 127);
    EXPECT_EQ(persp.ImageData(0)[r * 8 + 0], s[r * 8]);
    EXPECT_EQ(persp.ImageData(0)[r * 8 + 1], s[r * 8]);
    EXPECT_EQ(persp.ImageData(0)[r * 8 + 4], s[r * 8 + 2]);
  }
  // Grey bytes to floats in [0, 1].
  IMat bytes(DEV_CPU, 1, 1, 3, PIX_FMT_GRAY8);
  bytes.ImageData(0)[0] = 0, bytes.ImageData(0)[1] = 51, bytes.ImageData(0)[2] = 255;
  Matx33f id;
  id.val[0] = id.val[4] = id.val[8] = 1;
  IMat floats(DEV_CPU, 1, 1, 3, PIX_FMT_GRAYF32);
  WarpPerspective(bytes, id, floats, INTERP_BILINEAR, BORDER_REPLICATE, border);
  const float* f = reinterpret_cast<const float*>(floats.ImageData(0));
  EXPECT_FLOAT_EQ(f[0], 0.f);
  EXPECT_FLOAT_EQ(f[1], 0.2f);
  EXPECT_FLOAT_EQ(f[2], 1.f);
}

}  // namespace
}  // namespace sdk_cv
