#include <gtest/gtest.h>

#include <sstream>

#include "detect_test_kit.h"
#include "fillBlob.h"
#include "rcnnDetect.h"

namespace pixels_test {
namespace {

using detect_test::ImageOver;
using detect_test::json;

DetectorHunterParam Param(const json& doc) {
  DetectorHunterParam p;
  std::istringstream in(doc.dump());
  EXPECT_TRUE(parse_hunter_parameters("parameters", in, &p));
  return p;
}

template <typename T>
std::vector<T> Fill(const json& doc, cv_image_t image, size_t values) {
  std::vector<T> out(values + 1, T(77));
  T* end = fillBlob(Param(doc), &image, out.data());
  EXPECT_EQ(end, out.data() + values);
  out.pop_back();
  return out;
}

TEST(FillBlob, LayoutsAndVariants) {
  // NV21 2 x 2: luma, then U (odd chroma bytes) and V (even) over 2 x 2 blocks.
  std::vector<uint8_t> nv21 = {10, 20, 30, 40, 100, 200};
  EXPECT_EQ(Fill<uint8_t>(json::object(), ImageOver(nv21, 2, 2, CV_PIX_FMT_NV21), 12),
            (std::vector<uint8_t>{10, 20, 30, 40, 200, 200, 200, 200, 100, 100, 100, 100}));
  // Float NV21 normalises each plane with its own mean and deviation.
  const std::vector<float> nv21f = Fill<float>({{"image_mean", {10, 100, 50}}, {"image_std", {1, 2, 5}}},
                                               ImageOver(nv21, 2, 2, CV_PIX_FMT_NV21), 12);
  EXPECT_EQ(nv21f[3], 30.f);
  EXPECT_EQ(nv21f[4], 50.f);
  EXPECT_EQ(nv21f[11], 10.f);

  std::vector<uint8_t> bgr = {10, 20, 30, 11, 21, 31};
  EXPECT_EQ(Fill<float>({{"image_mean", {0, 0, 0}}, {"image_std", {1, 1, 1}}},
                        ImageOver(bgr, 2, 1, CV_PIX_FMT_BGR888), 6),
            (std::vector<float>{10, 11, 20, 21, 30, 31}));
  EXPECT_EQ(Fill<float>({{"input_tensor_type", 1}}, ImageOver(bgr, 2, 1, CV_PIX_FMT_RGB888), 6),
            (std::vector<float>{10, 20, 30, 11, 21, 31}));
  // Scaled: (p * factor - mean) / std; a zero or missing deviation divides by 1.
  EXPECT_EQ(Fill<float>({{"image_scale_factor", 0.5}, {"image_mean", {1, 2}}, {"image_std", {0, 4}}},
                        ImageOver(bgr, 2, 1, CV_PIX_FMT_BGR888), 6),
            (std::vector<float>{4.f, 4.5f, 2.f, 2.125f, 15.f, 15.5f}));
  std::vector<uint8_t> gray = {200, 3};
  EXPECT_EQ(Fill<uint8_t>({{"image_scale_factor", 2}}, ImageOver(gray, 2, 1, CV_PIX_FMT_GRAY8), 2),
            (std::vector<uint8_t>{144, 6}));
  std::vector<uint8_t> white = {255, 3};  // the table's last entry
  EXPECT_EQ(Fill<uint8_t>({{"image_scale_factor", 0.5}}, ImageOver(white, 2, 1, CV_PIX_FMT_GRAY8), 2),
            (std::vector<uint8_t>{127, 1}));
  EXPECT_EQ(Fill<uint8_t>({{"image_scale_factor", -1e30}}, ImageOver(gray, 2, 1, CV_PIX_FMT_GRAY8), 2),
            (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(Fill<float>(json::object(), ImageOver(gray, 2, 1, CV_PIX_FMT_GRAY8), 2),
            (std::vector<float>{200, 3}));
  // A factor of 0 means none, as 1 does.
  EXPECT_EQ(Fill<float>({{"image_scale_factor", 0}, {"image_mean", {100}}}, ImageOver(gray, 2, 1, CV_PIX_FMT_GRAY8), 2),
            (std::vector<float>{100, -97}));
}

TEST(FillBlob, RowStrideAndRefusals) {
  // 2 x 2 grey and 4 x 2 NV21 with rows padded to 6 bytes.
  std::vector<uint8_t> gray = {1, 2, 99, 99, 99, 99, 3, 4, 99, 99, 99, 99};
  EXPECT_EQ(Fill<uint8_t>(json::object(), ImageOver(gray, 2, 2, CV_PIX_FMT_GRAY8, 6), 4),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  std::vector<uint8_t> nv21 = {1, 2, 3, 4, 99, 99, 5, 6, 7, 8, 99, 99, 50, 60, 70, 80, 99, 99};
  const std::vector<uint8_t> planes =
      Fill<uint8_t>(json::object(), ImageOver(nv21, 4, 2, CV_PIX_FMT_NV21, 6), 24);
  EXPECT_EQ(std::vector<uint8_t>(planes.begin(), planes.begin() + 8),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(std::vector<uint8_t>(planes.begin() + 8, planes.begin() + 16),
            (std::vector<uint8_t>{60, 60, 80, 80, 60, 60, 80, 80}));
  EXPECT_EQ(std::vector<uint8_t>(planes.begin() + 16, planes.begin() + 24),
            (std::vector<uint8_t>{50, 50, 70, 70, 50, 50, 70, 70}));

  const DetectorHunterParam p = Param(json::object());
  std::vector<float> out(64);
  std::vector<uint8_t> odd(3 * 2 * 3 / 2 + 3);
  cv_image_t image = ImageOver(odd, 3, 2, CV_PIX_FMT_NV21);
  EXPECT_EQ(fillBlob(p, &image, out.data()), nullptr);
  image = ImageOver(odd, 2, 3, CV_PIX_FMT_NV21);  // odd height: no whole chroma rows
  EXPECT_EQ(fillBlob(p, &image, out.data()), nullptr);
  image = ImageOver(odd, 2, 2, CV_PIX_FMT_BGRA8888);
  EXPECT_EQ(fillBlob(p, &image, out.data()), nullptr);
  image = ImageOver(odd, 2, 2, CV_PIX_FMT_NV21);
  EXPECT_EQ(fillBlob(Param({{"image_scale_factor", 2}}), &image, out.data()), nullptr);
}

// The padded grey blob written straight from the grey rows equals fillBlob
// on the frame (one plane) or on its BGR copy (three), padded with zeros.
TEST(FillBlob, GreyPaddedEqualsFillThenPad) {
  std::vector<uint8_t> grey = {0, 9, 128, 255, 7, 99, 1, 2, 3, 4, 5, 99};  // 5 x 2, stride 6
  const cv_image_t frame = ImageOver(grey, 5, 2, CV_PIX_FMT_GRAY8, 6);
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) bgr.insert(bgr.end(), 3, grey[static_cast<size_t>(y) * 6 + x]);
  const json doc = {{"image_mean", {127.5, 100, 3}}, {"image_std", {127.5, 2, 0.5}}};
  const DetectorHunterParam p = Param(doc);
  const int rows = 3, cols = 8;
  for (int planes : {1, 3}) {
    const std::vector<float> plain =
        planes == 1 ? Fill<float>(doc, frame, 10) : Fill<float>(doc, ImageOver(bgr, 5, 2, CV_PIX_FMT_BGR888), 30);
    std::vector<float> want(static_cast<size_t>(planes) * rows * cols, 0.0f);
    for (int c = 0; c < planes; ++c)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
          want[(static_cast<size_t>(c) * rows + y) * cols + x] = plain[(static_cast<size_t>(c) * 2 + y) * 5 + x];
    std::vector<float> got(want.size() + 1, 77.0f);
    EXPECT_EQ(fillGreyPadded(p, &frame, planes, rows, cols, got.data()), got.data() + want.size());
    EXPECT_EQ(got.back(), 77.0f) << "written past the blob";
    got.pop_back();
    EXPECT_EQ(got, want) << planes << " planes";
  }
  std::vector<float> out(64);
  EXPECT_EQ(fillGreyPadded(p, &frame, 2, rows, cols, out.data()), nullptr);
  EXPECT_EQ(fillGreyPadded(p, &frame, 1, 1, cols, out.data()), nullptr);
  EXPECT_EQ(fillGreyPadded(p, &frame, 1, rows, 4, out.data()), nullptr);
}

TEST(FramePixels, NearestResize) {
  std::vector<uint8_t> src = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 99};
  std::vector<uint8_t> dst(6, 0);
  cv_image_t s = ImageOver(src, 5, 2, CV_PIX_FMT_GRAY8, 6);
  cv_image_t d = ImageOver(dst, 3, 2, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 2, 4, 10, 12, 14}));
  // 4 -> 3 columns: 1.5 * i rounded half up gives 0, 2, 3; one row takes row 0.
  s = ImageOver(src, 4, 2, CV_PIX_FMT_GRAY8, 6);
  std::vector<uint8_t> one(3, 0);
  d = ImageOver(one, 3, 1, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(one, (std::vector<uint8_t>{0, 2, 3}));
  // BGR pixels move as a whole.
  std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6}, bgr_out(3);
  s = ImageOver(bgr, 2, 1, CV_PIX_FMT_BGR888);
  d = ImageOver(bgr_out, 1, 1, CV_PIX_FMT_BGR888);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(bgr_out, (std::vector<uint8_t>{1, 2, 3}));
  std::vector<uint8_t> bgr4 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, bgr2(6);
  s = ImageOver(bgr4, 4, 1, CV_PIX_FMT_BGR888);
  d = ImageOver(bgr2, 2, 1, CV_PIX_FMT_BGR888);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(bgr2, (std::vector<uint8_t>{1, 2, 3, 10, 11, 12}));
  std::vector<uint8_t> bgra4(16), bgra2(8);
  for (size_t i = 0; i < bgra4.size(); ++i) bgra4[i] = static_cast<uint8_t>(i + 1);
  s = ImageOver(bgra4, 4, 1, CV_PIX_FMT_BGRA8888);
  d = ImageOver(bgra2, 2, 1, CV_PIX_FMT_BGRA8888);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(bgra2, (std::vector<uint8_t>{1, 2, 3, 4, 13, 14, 15, 16}));

  // NV21: the luma and the V, U pairs below it, each on its own grid; odd
  // sizes have no whole pairs.
  std::vector<uint8_t> nv(4 * 4 + 4 * 2), nv_out(2 * 2 + 2, 0);
  for (size_t i = 0; i < nv.size(); ++i) nv[i] = static_cast<uint8_t>(i);
  s = ImageOver(nv, 4, 4, CV_PIX_FMT_NV21);
  d = ImageOver(nv_out, 2, 2, CV_PIX_FMT_NV21);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(nv_out, (std::vector<uint8_t>{0, 3, 12, 15, 16, 17}));
  // 8 x 8 to 4 x 4: luma rows and columns 0, 2, 5, 7; chroma pair rows
  // and columns 0 and 3 of 4.
  std::vector<uint8_t> nv8(8 * 8 + 8 * 4), nv4(4 * 4 + 4 * 2, 0);
  for (size_t i = 0; i < nv8.size(); ++i) nv8[i] = static_cast<uint8_t>(i < 64 ? i : 100 + (i - 64));
  s = ImageOver(nv8, 8, 8, CV_PIX_FMT_NV21);
  d = ImageOver(nv4, 4, 4, CV_PIX_FMT_NV21);
  ASSERT_EQ(ResizeNearest(&s, &d), 0);
  EXPECT_EQ(nv4, (std::vector<uint8_t>{0, 2, 5, 7, 16, 18, 21, 23, 40, 42, 45, 47, 56, 58, 61, 63,
                                        100, 101, 106, 107, 124, 125, 130, 131}));
  s = ImageOver(nv, 4, 4, CV_PIX_FMT_NV21);
  d = ImageOver(dst, 3, 2, CV_PIX_FMT_NV21);
  EXPECT_EQ(ResizeNearest(&s, &d), -4);
  std::vector<uint8_t> roomy(64, 0);
  d = ImageOver(roomy, 2, 3, CV_PIX_FMT_NV21);
  EXPECT_EQ(ResizeNearest(&s, &d), -4);
  // A destination without rows is refused, not left as a success.
  s = ImageOver(src, 5, 2, CV_PIX_FMT_GRAY8, 6);
  d = ImageOver(roomy, 3, 0, CV_PIX_FMT_GRAY8);
  EXPECT_EQ(ResizeNearest(&s, &d), -4);

  testing::internal::CaptureStderr();
  s = ImageOver(bgr, 2, 1, CV_PIX_FMT_BGR888);
  d = ImageOver(dst, 3, 2, CV_PIX_FMT_GRAY8);
  EXPECT_EQ(ResizeNearest(&s, &d), -4);
  s = ImageOver(src, 2, 2, CV_PIX_FMT_YUV420P);
  d = ImageOver(dst, 2, 2, CV_PIX_FMT_YUV420P);
  EXPECT_EQ(ResizeNearest(&s, &d), -4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Input image pixel format mismatch.Image pixel_format not supported.");
}

TEST(FramePixels, BrightnessPaddingAndDivisor) {
  std::vector<uint8_t> rows = {10, 20, 255, 30, 41, 255};
  cv_image_t image = ImageOver(rows, 2, 2, CV_PIX_FMT_GRAY8, 3);
  EXPECT_EQ(MeanBrightness(&image), 25);  // (10 + 20 + 30 + 41) / 4, padding unread
  image.width = 0;
  EXPECT_EQ(MeanBrightness(&image), 0);

  protector::ShadowBlob blob(1, 2, 3, 5, sdk_cv::ELEM_U8, protector::ShadowBlob::RESHAPE_ANY,
                             sdk_cv::LAYOUT_NCHW);
  auto* v = static_cast<uint8_t*>(blob.data());
  for (int i = 0; i < 30; ++i) v[i] = static_cast<uint8_t>(i + 1);
  const protector::ShadowBlob padded = PadToDivisor(blob, 4);
  EXPECT_EQ(padded.shape_, (std::array<int, 4>{1, 2, 4, 8}));
  EXPECT_EQ(padded.elem_type_, sdk_cv::ELEM_U8);
  const auto* p = static_cast<const uint8_t*>(padded.data());
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[4], 5);
  EXPECT_EQ(p[5], 0);
  EXPECT_EQ(p[8], 6);
  EXPECT_EQ(p[24], 0);
  EXPECT_EQ(p[32], 16);
}

// Equalised only below the threshold; below the second one as well, the
// state says so.
TEST(FramePixels, EqualisationBelowTheThresholdOnly) {
  const std::vector<uint8_t> px = {10, 20, 30, 40};  // mean 25
  struct Case {
    int threshold, threshold2;
    bool changed;
    int state;
  } cases[] = {{25, 0, false, 0}, {26, 25, true, 1}, {26, 26, true, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> work = px;
    cv_image_t image = ImageOver(work, 2, 2, CV_PIX_FMT_GRAY8);
    DetectorHunterParam p;
    p.equalize_threshold = c.threshold;
    p.equalize_threshold2 = c.threshold2;
    ASSERT_EQ(EqualizeIfDark(p, &image), 0);
    EXPECT_EQ(work != px, c.changed) << c.threshold << " " << c.threshold2;
    EXPECT_EQ(p.equalize_state, c.state) << c.threshold << " " << c.threshold2;
  }
}

// CLAHE runs only below "equalize_threshold", on a grey frame and on a BGR
// frame's luma alike, and sets the state from "equalize_threshold2".
TEST(FramePixels, ClaheBelowTheThresholdOnly) {
  std::vector<uint8_t> grey(16 * 16), bgr;
  int sum = 0;
  for (size_t i = 0; i < grey.size(); ++i) {
    grey[i] = static_cast<uint8_t>(10 + (i * 7) % 31);
    sum += grey[i];
    bgr.insert(bgr.end(), 3, grey[i]);
  }
  const int mean = sum / 256;
  struct Case {
    int threshold, threshold2;
    bool changed;
    int state;
  } cases[] = {{mean, 0, false, 0}, {mean + 1, mean, true, 1}, {mean + 1, mean + 1, true, 2}};
  for (const bool colour : {false, true})
    for (const Case& c : cases) {
      const std::vector<uint8_t>& before = colour ? bgr : grey;
      std::vector<uint8_t> work = before;
      cv_image_t image = ImageOver(work, 16, 16, colour ? CV_PIX_FMT_BGR888 : CV_PIX_FMT_GRAY8);
      DetectorHunterParam p;
      p.equalize_threshold = c.threshold;
      p.equalize_threshold2 = c.threshold2;
      ASSERT_EQ(ClaheIfDark(p, &image), 0);
      EXPECT_EQ(work != before, c.changed) << colour << " " << c.threshold << " " << c.threshold2;
      EXPECT_EQ(p.equalize_state, c.state) << colour << " " << c.threshold << " " << c.threshold2;
    }
}

TEST(FramePixels, ClaheTilesAndBorders) {
  // 8 x 8: one-pixel tiles; each pixel maps to the top of the range through
  // its own tile, except the last row and column (the half-tile borders have
  // no extent).
  std::vector<uint8_t> px(64);
  for (int i = 0; i < 64; ++i) px[i] = static_cast<uint8_t>(10 + i);
  std::vector<uint8_t> out = px;
  ClaheInPlace(out.data(), 8, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(out[y * 8 + x], (x < 7 && y < 7) ? 73 : px[y * 8 + x]) << x << "," << y;

  // Columns past the last whole tile stay; a flat image stays flat; planes
  // below 8 x 8 are left alone.
  std::vector<uint8_t> wide(19 * 16);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>((i * 37) % 251);
  std::vector<uint8_t> wide_out = wide;
  ClaheInPlace(wide_out.data(), 19, 16, 19);
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 19; ++x) EXPECT_EQ(wide_out[y * 19 + x], wide[y * 19 + x]);
  EXPECT_NE(wide_out, wide);
  std::vector<uint8_t> flat(64 * 64, 90);
  ClaheInPlace(flat.data(), 64, 64, 64);
  EXPECT_EQ(flat, std::vector<uint8_t>(64 * 64, 90));
  std::vector<uint8_t> tiny = {5, 200, 7, 9, 1, 2, 3};
  ClaheInPlace(tiny.data(), 7, 1, 7);
  EXPECT_EQ(tiny, (std::vector<uint8_t>{5, 200, 7, 9, 1, 2, 3}));
}

TEST(FramePixels, ClaheClipsAndSpreadsEachTileHistogram) {
  // 16 x 16 of one repeated 2 x 2 tile {10, 10 / 10, 50}: every tile maps
  // alike, so the blending leaves each pixel at its tile's mapping. Range
  // 10..50, bins value - 10, clip limit max(1, 2 * 4 / 256) = 1. Bin 0
  // holds 3: clipped to 1, its excess 2 spread from the first bin at steps
  // of 256 / 2 (bin 0 is full, bin 128 takes one), then from bin 1 at
  // steps of 256 (bin 1 takes the other). Sums over bins 0, 1, 40, 128
  // are 1, 2, 3, 4 of 4 pixels, mapped to 10 + 40 * sum / 4: 10 -> 20,
  // 50 -> 40 (not 30, had the excess stayed out, nor 50 unclipped).
  std::vector<uint8_t> px(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px[static_cast<size_t>(y * 16 + x)] = (x % 2 == 1 && y % 2 == 1) ? 50 : 10;
  ClaheInPlace(px.data(), 16, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(px[static_cast<size_t>(y * 16 + x)], (x % 2 == 1 && y % 2 == 1) ? 40 : 20) << x << "," << y;

  // The lower four tile rows {10, 30 / 50, 50}: bins 0, 20, 40 hold 1, 1,
  // 2; bin 40's excess goes to bin 1 (bin 0 is full), sums 1, 3, 4 map 10,
  // 30, 50 to 20, 40, 50 (the upper map takes 30 to 30). Rows 0-7 take
  // upper tiles only, rows 9-15 lower ones only; row 8 is the mean of both
  // maps, rounded down.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool lower = y >= 8;
      px[static_cast<size_t>(y * 16 + x)] = lower ? (y % 2 == 1 ? 50 : x % 2 == 1 ? 30 : 10)
                                                  : (x % 2 == 1 && y % 2 == 1) ? 50 : 10;
    }
  ClaheInPlace(px.data(), 16, 16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int want = y < 8    ? ((x % 2 == 1 && y % 2 == 1) ? 40 : 20)
                       : y == 8 ? (x % 2 == 1 ? (30 + 40) / 2 : 20)
                                : (y % 2 == 1 ? 50 : x % 2 == 1 ? 40 : 20);
      ASSERT_EQ(px[static_cast<size_t>(y * 16 + x)], want) << x << "," << y;
    }
  }
}

TEST(FramePixels, ClaheOfAColourImageWorksOnItsLuma) {
  // A dark grey picture as GRAY8 and as BGR888 (three equal channels): the
  // colour image's every channel follows the grey image's equalisation.
  std::vector<uint8_t> grey(16 * 16), bgr(16 * 16 * 3);
  for (size_t i = 0; i < grey.size(); ++i) {
    grey[i] = static_cast<uint8_t>(20 + (i * 7) % 40);
    bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = grey[i];
  }
  DetectorHunterParam p;
  p.equalize_threshold = 100;
  p.equalize_threshold2 = 10;
  cv_image_t g = ImageOver(grey, 16, 16, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(ClaheIfDark(p, &g), 0);
  EXPECT_EQ(p.equalize_state, 1);
  cv_image_t c = ImageOver(bgr, 16, 16, CV_PIX_FMT_BGR888);
  p.equalize_state = 0;
  ASSERT_EQ(ClaheIfDark(p, &c), 0);
  EXPECT_EQ(p.equalize_state, 1);
  for (size_t i = 0; i < grey.size(); ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(bgr[3 * i + k], grey[i]) << i << " " << k;
  // Darker than the second threshold: the second state, grey or colour.
  for (size_t i = 0; i < grey.size(); ++i) {
    grey[i] = static_cast<uint8_t>(20 + (i * 7) % 40);
    bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = grey[i];
  }
  const std::vector<uint8_t> dark = bgr;
  p.equalize_threshold2 = 100;
  for (cv_image_t* image : {&g, &c}) {
    p.equalize_state = 0;
    ASSERT_EQ(ClaheIfDark(p, image), 0);
    EXPECT_EQ(p.equalize_state, 2) << image->pixel_format;
  }
  bgr = dark;
  // Bright enough: nothing changes.
  p.equalize_threshold = 10;
  const std::vector<uint8_t> grey_kept = grey;
  ASSERT_EQ(ClaheIfDark(p, &g), 0);
  EXPECT_EQ(grey, grey_kept);
  const std::vector<uint8_t> kept = bgr;
  ASSERT_EQ(ClaheIfDark(p, &c), 0);
  EXPECT_EQ(bgr, kept);
}

class Filter : public detect_test::ScriptedTest {};

DetectionBox Scored(float score, float x1 = 10, float x2 = 30) {
  DetectionBox b;
  b.x1 = x1, b.y1 = 10, b.x2 = x2, b.y2 = 30, b.score = score;
  return b;
}

TEST_F(Filter, BoundsRemapAndOrder) {
  DetectorHunterParam p = Param({{"det", {{"det_thres", 0.4}}},
                                 {"filter", {{"det_thres_high", 0.9}, {"filter_thres", 0.65}}}});
  dz_test::ScriptedBlob probs = dz_test::MakeBlob("prob", {2, 2, 1, 1});
  probs.values = {0.f, 0.5f, 0.f, 0.8f};
  Script("filter").runs = {{probs}};
  auto net = dz_test::ScriptedModel("filter");
  std::vector<uint8_t> frame(64 * 40, 100);
  const cv_image_t image = ImageOver(frame, 64, 40, CV_PIX_FMT_GRAY8);
  FilterContext ctx{&p, net.get()};
  const std::vector<DetectionBox> out = filterDetections(
      ctx, {Scored(0.9f), Scored(0.95f), Scored(0.4f), Scored(0.6f, 50, 70)}, &image);
  // Direct accepts first; 0.4 + 0.5 * 0.5 equals the threshold and goes.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].score, 0.95f);
  EXPECT_FLOAT_EQ(out[1].score, 0.4f + 0.8f * 0.5f);
  EXPECT_EQ(out[1].x1, 50.f);
  const auto& patches = Script("filter").inputs.back()[0];
  EXPECT_EQ(patches.shape, (std::array<int, 4>{2, 1, 48, 48}));
  EXPECT_EQ(patches.FloatAt(0), -28.f);
  EXPECT_EQ(patches.FloatAt(2 * 2304 - 1), -28.f);

  // Nothing between the bounds: the network does not run.
  EXPECT_EQ(filterDetections(ctx, {Scored(0.95f), Scored(0.1f)}, &image).size(), 1u);
  EXPECT_EQ(Script("filter").inputs.size(), 1u);
  // A box reduced to nothing by the border clamp still gets a (zero) slot.
  probs.values = {0.f, 0.9f};
  probs.shape = {1, 2, 1, 1};
  Script("filter").runs = {{probs}};
  ASSERT_EQ(filterDetections(ctx, {Scored(0.6f, 63, 63.5f)}, &image).size(), 1u);
  EXPECT_EQ(Script("filter").inputs.back()[0].FloatAt(100), 0.f);
  // A darkened frame's equalisation state picks its row of thresholds.
  p.filter_thres = {0.65f, 0.45f, 0.95f};
  probs.values = {0.f, 0.3f};  // 0.4 + 0.3 * 0.5 = 0.55
  Script("filter").runs = {{probs}};
  p.equalize_state = 1;
  EXPECT_EQ(filterDetections(ctx, {Scored(0.6f)}, &image).size(), 1u);
  p.equalize_state = 0;
  EXPECT_TRUE(filterDetections(ctx, {Scored(0.6f)}, &image).empty());
  // Too few probabilities: no candidate passes.
  Script("filter").runs = {{dz_test::MakeBlob("prob", {1, 1, 1, 1}, 1.f)}};
  EXPECT_TRUE(filterDetections(ctx, {Scored(0.6f), Scored(0.7f)}, &image).empty());
  // One pair for two candidates is too few as well, though it would pass one.
  probs.values = {0.f, 1.f};
  Script("filter").runs = {{probs}};
  EXPECT_TRUE(filterDetections(ctx, {Scored(0.6f), Scored(0.7f)}, &image).empty());
  // Patches equalised one by one still reach the network.
  p.equalize_hist = true;
  p.equalize_threshold = 255;
  probs.values = {0.f, 0.9f};
  Script("filter").runs = {{probs}};
  EXPECT_EQ(filterDetections(ctx, {Scored(0.6f)}, &image).size(), 1u);
}

// With the whole frame equalised before the scales, the patches are taken as
// they are; only per-scale equalisation equalises each patch.
TEST_F(Filter, PatchesAreEqualisedOnlyWithoutGlobalEqualisation) {
  DetectorHunterParam p = Param({{"det", {{"det_thres", 0.4}}},
                                 {"filter", {{"det_thres_high", 0.9}, {"filter_thres", 0.5}}}});
  p.equalize_hist = true;
  p.equalize_threshold = 255;
  Script("filter").runs = {{dz_test::MakeBlob("prob", {1, 2, 1, 1}, 1.f)}};
  auto net = dz_test::ScriptedModel("filter");
  std::vector<uint8_t> frame(64 * 40);
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(90 + k % 7);
  const cv_image_t image = ImageOver(frame, 64, 40, CV_PIX_FMT_GRAY8);
  FilterContext ctx{&p, net.get()};
  std::vector<float> patches[2];
  for (const bool global : {true, false}) {
    p.equalize_hist_global = global;
    ASSERT_EQ(filterDetections(ctx, {Scored(0.6f)}, &image).size(), 1u);
    const auto& patch = Script("filter").inputs.back()[0];
    for (int k = 0; k < 48 * 48; ++k) patches[global].push_back(patch.FloatAt(k));
  }
  // Unequalised, every patch value is a frame value less 128.
  for (float v : patches[1]) ASSERT_TRUE(v >= 90.f - 128.f && v <= 96.f - 128.f) << v;
  EXPECT_NE(patches[0], patches[1]);
}

TEST_F(Filter, PatchGrowsEachSideByAQuarterOfItsOwnExtent) {
  // Rows of value 4 y; a 40 x 10 box at rows 12..22 grows 2.5 rows up and
  // down: even-aligned rows 8..23 fill the patch.
  DetectorHunterParam p = Param({{"det", {{"det_thres", 0.4}}},
                                 {"filter", {{"det_thres_high", 0.9}, {"filter_thres", 0.5}}}});
  Script("filter").runs = {{dz_test::MakeBlob("prob", {1, 2, 1, 1}, 1.f)}};
  auto net = dz_test::ScriptedModel("filter");
  std::vector<uint8_t> frame(64 * 40);
  for (int y = 0; y < 40; ++y) std::fill(frame.begin() + 64 * y, frame.begin() + 64 * (y + 1), 4 * y);
  const cv_image_t image = ImageOver(frame, 64, 40, CV_PIX_FMT_GRAY8);
  FilterContext ctx{&p, net.get()};
  DetectionBox box = Scored(0.6f, 10, 50);
  box.y1 = 12, box.y2 = 22;
  ASSERT_EQ(filterDetections(ctx, {box}, &image).size(), 1u);
  const auto& patch = Script("filter").inputs.back()[0];
  EXPECT_EQ(patch.FloatAt(0), 4.f * 8 - 128.f);
  EXPECT_EQ(patch.FloatAt(47 * 48), 4.f * 23 - 128.f);

  // Near the right and bottom edges: pixels 2 x + 2 y; a 16 x 12 box at
  // (45, 25) grows to (41, 22)..(65, 40), cut to the frame's last column
  // and row (63, 39), every edge rounded down to even: columns 40..61 and
  // rows 22..37, whose corner pixels are the patch's corners.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) frame[static_cast<size_t>(64 * y + x)] = static_cast<uint8_t>(2 * x + 2 * y);
  box = Scored(0.6f, 45, 61);
  box.y1 = 25, box.y2 = 37;
  ASSERT_EQ(filterDetections(ctx, {box}, &image).size(), 1u);
  const auto& edge = Script("filter").inputs.back()[0];
  EXPECT_EQ(edge.FloatAt(0), 2.f * 40 + 2.f * 22 - 128.f);
  EXPECT_EQ(edge.FloatAt(47), 2.f * 61 + 2.f * 22 - 128.f);
  EXPECT_EQ(edge.FloatAt(47 * 48 + 47), 2.f * 61 + 2.f * 37 - 128.f);
  // A 16 x 16 box at (20, 16) grows by 4 each way: columns 16..39, rows
  // 12..35 (a fifth of the side would start both at odd pixels, rounded
  // down to 14 and 10).
  box = Scored(0.6f, 20, 36);
  box.y1 = 16, box.y2 = 32;
  ASSERT_EQ(filterDetections(ctx, {box}, &image).size(), 1u);
  const auto& grown = Script("filter").inputs.back()[0];
  EXPECT_EQ(grown.FloatAt(0), 2.f * 16 + 2.f * 12 - 128.f);
  EXPECT_EQ(grown.FloatAt(47 * 48 + 47), 2.f * 39 + 2.f * 35 - 128.f);
}

}  // namespace
}  // namespace pixels_test
