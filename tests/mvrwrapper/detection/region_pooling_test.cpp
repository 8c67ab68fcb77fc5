// Region layers against naive oracles, the proposal-to-pooling split into
// two sub-networks, and hostile region records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "layer_net.h"
#include "mvrwrapper/layer.h"

namespace {

using mvr_test::inputLines;
using mvr_test::LayerNet;

// Map of n images by c channels by h rows by w columns in one flat vector, columns varying
// fastest. Only y and x are clamped in at(), so on a 7 x 9 map (-1, 9) reads row 0, column 8. The
// image and channel must be in range, and h and w at least 1, because std::clamp needs an ordered
// pair of bounds.
struct Features {
  size_t n, c, h, w;
  std::vector<float> v;
  float at(size_t b, size_t ch, int64_t y, int64_t x) const {
    y = std::clamp<int64_t>(y, 0, static_cast<int64_t>(h) - 1);
    x = std::clamp<int64_t>(x, 0, static_cast<int64_t>(w) - 1);
    return v[((b * c + ch) * h + static_cast<size_t>(y)) * w + static_cast<size_t>(x)];
  }
};

// The seed fixes the generator, so a failing comparison can be repeated. With n = 0 the vector is
// empty while c, h and w keep their values, which the test over a map of no images relies on.
Features randomFeatures(size_t n, size_t c, size_t h, size_t w, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Features f{n, c, h, w, std::vector<float>(n * c * h * w)};
  for (float& x : f.v) x = u(rng);
  return f;
}

// Runs one region layer over the features and the region records.
std::vector<float> runRegionLayer(const Features& f, const std::vector<float>& rois, size_t values,
                                  const std::string& type, const std::string& settings, LayerNet& run) {
  // Records lie back to back, so 20 floats at 5 per record make 4 regions. The region input then
  // has one batch entry per region.
  const size_t r = rois.size() / values;
  const std::string text = inputLines({{"feat", {f.n, f.c, f.h, f.w}}, {"rois", {r, values, 1, 1}}}) +
                           "layer { name: \"l\" type: \"" + type +
                           "\" bottom: \"feat\" bottom: \"rois\" top: \"out\" " + settings + " }\n";
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // The null check below does the early return instead.
  EXPECT_TRUE(run.build(text)) << text;
  if (run.net == nullptr) return {};
  run.set("feat", f.v);
  run.set("rois", rois);
  run.net->forward();
  return run.get("out");
}

// For callers that need only the output values. The net ends with this call, so a test that reads
// layer state afterwards must pass its own LayerNet.
std::vector<float> runRegionLayer(const Features& f, const std::vector<float>& rois, size_t values,
                                  const std::string& type, const std::string& settings) {
  LayerNet run;
  return runRegionLayer(f, rois, values, type, settings, run);
}

// The bilinear surface of the clamped plane.
float surface(const Features& f, size_t b, size_t ch, float y, float x) {
  // floor, not a cast, keeps the fractions within 0 to 1 for negative positions: y = -1.35 gives
  // y0 = -2 and fy = 0.65, where truncation would give -1 and a negative weight. Rows -2 and -1
  // then both clamp to row 0, so the surface continues flat past the border.
  const float y0 = std::floor(y), x0 = std::floor(x);
  const float fy = y - y0, fx = x - x0;
  const int64_t iy = static_cast<int64_t>(y0), ix = static_cast<int64_t>(x0);
  auto row = [&](int64_t yy) { return (1 - fx) * f.at(b, ch, yy, ix) + fx * f.at(b, ch, yy, ix + 1); };
  return (1 - fy) * row(iy) + fy * row(iy + 1);
}

// Positions of one axis: both ends and every whole number between them.
std::vector<float> crossings(float a, float b) {
  // Within one cell the surface is linear along each axis, so its maximum over a rectangle lies at
  // a corner. Testing the ends and the cell borders between them is therefore enough. For 0.54 to
  // 1.92 the list is 0.54, 1.92, 1; it is unsorted, and a whole-numbered end appears twice,
  // neither of which affects a maximum.
  std::vector<float> p{a, b};
  for (float v = std::ceil(a); v <= b; v += 1.0f) p.push_back(v);
  return p;
}

// Compares each bin with the largest surface value over its rectangle. The four regions cover an
// interior box, one starting at negative coordinates, one less than a cell wide and one running
// past the right and bottom borders.
TEST(ROIAlign, ExactMaximumOfTheBilinearSurface) {
  const Features f = randomFeatures(2, 3, 7, 9, 11);
  const std::vector<float> rois = {0, 1.3f, 0.6f, 6.9f, 5.2f,   1, -2.0f, -1.5f, 4.4f, 3.1f,
                                   1, 3.25f, 2.5f, 3.75f, 2.9f, 0, 5.5f, 4.0f, 12.0f, 9.0f};
  // Different bin counts per axis make swapped rows and columns show up as wrong values.
  const size_t ph = 3, pw = 2;
  const float s = 0.9f;
  const std::vector<float> out =
      runRegionLayer(f, rois, 5, "ROIAlign", "roi_align_param { pooled_w: 2 pooled_h: 3 spatial_scale: 0.9 }");
  ASSERT_EQ(4 * 3 * ph * pw, out.size());
  for (size_t r = 0; r < 4; ++r) {
    const float* q = &rois[5 * r];
    // A record is image index, x1, y1, x2, y2, so the vertical start comes from q[2] and the
    // horizontal one from q[1].
    const float ya0 = q[2] * s, xa0 = q[1] * s;
    // The extent is the plain difference, without an added cell. Region 0 spans 0.54 to 4.68
    // vertically, so its three bins are 1.38 high. An inverted box would get extent 0.
    const float bh = std::max(q[4] * s - ya0, 0.0f) / ph, bw = std::max(q[3] * s - xa0, 0.0f) / pw;
    for (size_t c = 0; c < 3; ++c)
      for (size_t i = 0; i < ph; ++i)
        for (size_t j = 0; j < pw; ++j) {
          // The features can be negative, so a start at 0 would hide a bin whose maximum is below
          // 0.
          float best = -std::numeric_limits<float>::max();
          for (float y : crossings(ya0 + i * bh, ya0 + (i + 1) * bh))
            for (float x : crossings(xa0 + j * bw, xa0 + (j + 1) * bw))
              best = std::max(best, surface(f, static_cast<size_t>(q[0]), c, y, x));
          EXPECT_NEAR(best, out[((r * 3 + c) * ph + i) * pw + j], 1e-5) << r << " " << c << " " << i << " " << j;
        }
  }
}

TEST(ROIAlign, ConstantPlaneAndOneCellBin) {
  Features f{1, 1, 4, 4, std::vector<float>(16, 2.5f)};
  // Partly outside the map: indices clamp, the constant stays.
  std::vector<float> out =
      runRegionLayer(f, {0, -3, -3, 6, 5}, 5, "ROIAlign", "roi_align_param { pooled_w: 2 pooled_h: 2 }");
  for (float v : out) EXPECT_EQ(2.5f, v);
  // A bin inside the cell (1..2) x (1..2): the largest of its four corners.
  f.v = std::vector<float>(16, 0.0f);
  // With 1 at (1, 1), 4 at (2, 2) and 0 elsewhere, the surface in this cell rises towards the far
  // corner of the region used below.
  f.v[1 * 4 + 1] = 1.0f;
  f.v[2 * 4 + 2] = 4.0f;
  out = runRegionLayer(f, {0, 1.2f, 1.2f, 1.6f, 1.6f}, 5, "ROIAlign", "roi_align_param { pooled_w: 1 pooled_h: 1 }");
  ASSERT_EQ(1u, out.size());
  // At (1.6, 1.6) the surface is 0.4 x 0.4 x 1 + 0.6 x 0.6 x 4 = 1.6, while the other three
  // corners of the bin give 0.8. No whole number lies between 1.2 and 1.6, so those four corners
  // are the only candidates.
  EXPECT_NEAR(surface(f, 0, 0, 1.6f, 1.6f), out[0], 1e-6);
}

// Averaged bilinear samples, from the definition.
float podBin(const Features& f, size_t b, size_t ch, float ya, float xa, float bh, float bw, uint64_t gh,
             uint64_t gw) {
  float sum = 0;
  for (uint64_t iy = 0; iy < gh; ++iy)
    for (uint64_t ix = 0; ix < gw; ++ix) {
      // Samples sit at the centres of equal sub-cells: a bin from 1 with height 2 and two samples
      // takes y = 1.5 and 2.5.
      float y = ya + (iy + 0.5f) * bh / gh, x = xa + (ix + 0.5f) * bw / gw;
      // A sample more than one cell before the map, or past its height or width, adds nothing to
      // the sum. One between -1 and 0 is pulled to 0 below and still counts in full.
      if (y < -1 || y > f.h || x < -1 || x > f.w) continue;
      y = std::max(y, 0.0f);
      x = std::max(x, 0.0f);
      size_t yl = static_cast<size_t>(y), xl = static_cast<size_t>(x), yh = yl + 1, xh = xl + 1;
      // In the last row there is no next row to blend with, so both rows become h - 1 and the
      // fraction 0. With h = 8, y = 7.6 reads row 7 alone. This also covers y == h, which the
      // range test above lets through.
      if (yl >= f.h - 1) yl = yh = f.h - 1, y = static_cast<float>(yl);
      if (xl >= f.w - 1) xl = xh = f.w - 1, x = static_cast<float>(xl);
      const float ly = y - yl, lx = x - xl;
      sum += (1 - ly) * (1 - lx) * f.at(b, ch, yl, xl) + (1 - ly) * lx * f.at(b, ch, yl, xh) +
             ly * (1 - lx) * f.at(b, ch, yh, xl) + ly * lx * f.at(b, ch, yh, xh);
    }
  // The divisor is the full grid, skipped samples included, so a bin partly off the map is drawn
  // towards 0.
  return sum / static_cast<float>(gh * gw);
}

TEST(ROIAlignPoolingPod, AveragesOfSampleGrids) {
  const Features f = randomFeatures(2, 6, 8, 12, 21);
  // 0 derives the sample grid from the bin size; 2 fixes it at 2 x 2 for every bin.
  for (int sampleNum : {0, 2}) {
    SCOPED_TRACE(sampleNum);
    const std::vector<float> rois = {1, 0.5f, 1.0f, 10.5f, 6.0f, 0, -3.0f, 2.0f, 13.0f, 9.5f};
    const std::string settings = "roi_align_pooling_pod_param { pooled_w: 2 pooled_h: 3 spatial_scale: 1 sample_num: " +
                                 std::to_string(sampleNum) + " }";
    const std::vector<float> out = runRegionLayer(f, rois, 5, "ROIAlignPoolingPod", settings);
    ASSERT_EQ(2 * 6 * 3 * 2u, out.size());
    for (size_t r = 0; r < 2; ++r) {
      const float* q = &rois[5 * r];
      // Extents are plain differences of at least 1. Region 0 gives bins 5 wide and 5/3 high, so
      // the derived grid has 5 columns and 2 rows; region 1 gives bins 8 wide and 2.5 high, so 8
      // columns and 3 rows.
      const float bw = std::max(q[3] - q[1], 1.0f) / 2, bh = std::max(q[4] - q[2], 1.0f) / 3;
      const uint64_t gh = sampleNum > 0 ? sampleNum : static_cast<uint64_t>(std::ceil(bh));
      const uint64_t gw = sampleNum > 0 ? sampleNum : static_cast<uint64_t>(std::ceil(bw));
      if (sampleNum == 0 && r == 0) {
        EXPECT_EQ(5u, gw);  // 10 pixels in 2 columns
      }
      for (size_t c = 0; c < 6; ++c)
        for (size_t i = 0; i < 3; ++i)
          for (size_t j = 0; j < 2; ++j)
            EXPECT_NEAR(podBin(f, static_cast<size_t>(q[0]), c, q[2] + i * bh, q[1] + j * bw, bh, bw, gh, gw),
                        out[((r * 6 + c) * 3 + i) * 2 + j], 1e-5);
    }
  }
  // Four-value regions pool region r from image r; a third region has no
  // image and gives 0.
  const std::vector<float> four = {1, 1, 7, 5, 2, 0, 9, 6, 1, 1, 7, 5};
  const std::vector<float> out = runRegionLayer(f, four, 4, "ROIAlignPoolingPod",
                                                "roi_align_pooling_pod_param { pooled_w: 1 pooled_h: 1 }");
  ASSERT_EQ(3 * 6u, out.size());
  for (size_t r = 0; r < 2; ++r)
    for (size_t c = 0; c < 6; ++c) {
      // Without a leading image index the coordinates start at q[0], so x1 is q[0] and y1 is q[1].
      // The setting leaves sample_num out, and one sample per bin is expected: region 0 is 6 x 4
      // from (1, 1), so it is sampled at x = 4, y = 3.
      const float* q = &four[4 * r];
      const float bw = std::max(q[2] - q[0], 1.0f), bh = std::max(q[3] - q[1], 1.0f);
      EXPECT_NEAR(podBin(f, r, c, q[1], q[0], bh, bw, 1, 1), out[r * 6 + c], 1e-5);
    }
  for (size_t c = 0; c < 6; ++c) EXPECT_EQ(0.0f, out[12 + c]);
}

TEST(ROIMaskPooling, MaximumWithAMaskedCentre) {
  // One plane of 8 x 8 with value y * 8 + x + 1 (all positive).
  Features f{1, 1, 8, 8, std::vector<float>(64)};
  for (size_t i = 0; i < 64; ++i) f.v[i] = static_cast<float>(i + 1);
  const std::vector<float> roi = {0, 0, 0, 7, 7};
  // Plain maximum pooling of the whole region in 2 x 2 bins.
  std::vector<float> out =
      runRegionLayer(f, roi, 5, "ROIMaskPooling", "roi_mask_pooling_param { pooled_w: 2 pooled_h: 2 }");
  // Values grow along rows and then down, so the maximum is the last cell of each bin and names
  // it: 28 is row 3, column 3, and 60 is row 7, column 3. The bins are thus rows and columns 0-3
  // and 4-7.
  EXPECT_EQ((std::vector<float>{28, 32, 60, 64}), out);
  // Left half only.
  out = runRegionLayer(f, roi, 5, "ROIMaskPooling", "roi_mask_pooling_param { pooled_w: 1 pooled_h: 1 half_part: 1 }");
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(f.v[7 * 8 + 4], out[0]);  // columns 0 .. round(3.5) = 4
  // A mask over the centre: bins inside it give 0, bins crossing it their
  // unmasked maximum.
  out = runRegionLayer(f, roi, 5, "ROIMaskPooling",
                       "roi_mask_pooling_param { pooled_w: 4 pooled_h: 4 mask_scale: 0.5 }");
  ASSERT_EQ(16u, out.size());
  // Mask: round(3.5 -+ 2) = 2 .. 6 on both axes.
  // Bins of 2.5 cells from -1: rows (and columns) 0-1, 1-3, 4-6, 6-7.
  EXPECT_EQ(0.0f, out[2 * 4 + 2]);            // rows 4-6, columns 4-6: inside
  // Columns 2 and 3 of this bin are masked in rows 2 and 3, so the largest value left is row 3,
  // column 1, which is 26, not the 28 of plain pooling.
  EXPECT_EQ(f.v[3 * 8 + 1], out[1 * 4 + 1]);  // rows 1-3, columns 1-3: column 1 is unmasked
  EXPECT_EQ(f.v[1 * 8 + 7], out[0 * 4 + 3]);  // rows 0-1, columns 6-7: row 1 is unmasked
  EXPECT_EQ(f.v[7 * 8 + 7], out[3 * 4 + 3]);  // row 7 is unmasked
}

// Every bin position has its own input channel: output channel ct at bin (i, j) reads channel (ct
// * g + i) * g + j, which is why the map has 3 x 2 x 2 = 12 channels. The last region lies wholly
// outside the 10 x 12 map.
TEST(PSROIPooling, AveragesItsChannelAndRecordsIt) {
  const size_t g = 2, od = 3;
  const Features f = randomFeatures(1, od * g * g, 10, 12, 31);
  LayerNet run;
  const std::vector<float> rois = {0, 0, 0, 9, 9, 0, 2, 1, 11, 7, 0, 30, 30, 40, 40};
  const std::vector<float> out = runRegionLayer(
      f, rois, 5, "PSROIPooling", "psroi_pooling_param { output_dim: 3 group_size: 2 spatial_scale: 1 }", run);
  ASSERT_EQ(3 * od * g * g, out.size());
  // The layer's workspace holds one channel index per output element, in output order. It is
  // filled by the forward pass, so the LayerNet is kept here rather than inside the helper.
  const int32_t* channels = static_cast<const int32_t*>(run.net->getLayerByName("l")->workspace);
  for (size_t r = 0; r < 3; ++r) {
    const float* q = &rois[5 * r];
    const float ys = std::round(q[2]), xs = std::round(q[1]);
    // The rounded end cell is included, hence the + 1. Region 1 spans rows 1 to 7, so its bins are
    // 3.5 high. The floor of 0.1 keeps inverted boxes from getting a negative size.
    const float bh = std::max(std::round(q[4]) + 1 - ys, 0.1f) / g, bw = std::max(std::round(q[3]) + 1 - xs, 0.1f) / g;
    for (size_t ct = 0; ct < od; ++ct)
      for (size_t i = 0; i < g; ++i)
        for (size_t j = 0; j < g; ++j) {
          const size_t o = ((r * od + ct) * g + i) * g + j, c = (ct * g + i) * g + j;
          // Starts round down and ends round up, so neighbouring bins can share cells: region 1
          // gets rows 1 to 4 and 4 to 7. The end is exclusive. Clamping to the map size turns
          // region 2 into 10 to 10, an empty bin.
          const int64_t hs = std::clamp<int64_t>(static_cast<int64_t>(std::floor(ys + bh * i)), 0, 10);
          const int64_t he = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(ys + bh * (i + 1))), 0, 10);
          const int64_t ws = std::clamp<int64_t>(static_cast<int64_t>(std::floor(xs + bw * j)), 0, 12);
          const int64_t we = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(xs + bw * (j + 1))), 0, 12);
          float sum = 0;
          for (int64_t y = hs; y < he; ++y)
            for (int64_t x = ws; x < we; ++x) sum += f.at(0, c, y, x);
          // The empty case must be chosen before dividing, since the cell count would be 0.
          const float want = hs < he && ws < we ? sum / ((he - hs) * (we - ws)) : 0.0f;
          EXPECT_NEAR(want, out[o], 1e-5) << o;
          EXPECT_EQ(static_cast<int32_t>(c), channels[o]) << o;  // also for the empty bins of region 2
        }
  }
}

TEST(PSROIAlignPooling, InteriorSamples) {
  const Features f = randomFeatures(1, 4, 9, 9, 41);
  // One sample per bin: the bin centre.
  std::vector<float> out = runRegionLayer(f, {0, 1, 1, 6, 4}, 5, "PSROIAlignPooling",
                                          "psroi_align_pooling_param { output_dim: 1 group_size: 2 spatial_scale: 1 }");
  ASSERT_EQ(4u, out.size());
  // Ends are inclusive again: 6 - 1 + 1 = 6 wide and 4 - 1 + 1 = 4 high. The four samples fall at
  // x = 2.5 and 5.5, y = 2 and 4, each in its own channel.
  const float bw = 6.0f / 2, bh = 4.0f / 2;
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j)
      EXPECT_NEAR(surface(f, 0, i * 2 + j, 1 + bh * i + bh / 2, 1 + bw * j + bw / 2), out[i * 2 + j], 1e-5);
  // A region narrower than 0.1 after scaling: bins 0.1 / G wide, sampled at
  // their centre.
  out = runRegionLayer(f, {0, 4, 4, 3, 3}, 5, "PSROIAlignPooling",
                       "psroi_align_pooling_param { output_dim: 1 group_size: 1 spatial_scale: 1 }");
  ASSERT_EQ(1u, out.size());
  // The extent 3 + 1 - 4 = 0 is raised to 0.1, so the centre is 4 + 0.05.
  EXPECT_NEAR(surface(f, 0, 0, 4.05f, 4.05f), out[0], 1e-5);
}

TEST(ROITransform, MapsGridPointsIntoTheirRectangles) {
  LayerNet run;
  const std::string text = inputLines({{"pts", {2, 4, 1, 1}}, {"rects", {2, 4, 1, 1}}}) +
                           "layer { name: \"l\" type: \"ROITransform\" bottom: \"pts\" bottom: \"rects\" top: "
                           "\"out\" roi_transform_param { roi_pooled_w: 7 roi_pooled_h: 7 } }\n";
  ASSERT_TRUE(run.build(text));
  run.set("pts", {7, 7, 0, 0, 3.5f, 0, 7, 3.5f});
  run.set("rects", {10, 20, 24, 48, -5, -5, 9, 2});
  run.net->forward();
  // Each point is scaled by rectangle size over grid size and moved to the rectangle's corner,
  // with no added cell. In the first rectangle, 14 x 28, (7, 7) maps to (10 + 7 x 2, 20 + 7 x 4) =
  // (24, 48). In the second, 14 x 7, y = 3.5 maps to -5 + 3.5 = -1.5.
  EXPECT_EQ((std::vector<float>{24, 48, 10, 20, 2, -5, 9, -1.5f}), run.get("out"));
}

TEST(AlignmentToRoi, MouthAndEyeBoxesClippedToTheBounds) {
  // Each face has 212 floats, that is 106 points stored as x, y pairs; points not set below stay
  // at 0.
  std::vector<float> lm(2 * 212, 0.0f);
  auto set = [&lm](size_t face, size_t k, float x, float y) {
    lm[face * 212 + 2 * k] = x;
    lm[face * 212 + 2 * k + 1] = y;
  };
  for (size_t face = 0; face < 2; ++face) {
    // The shift moves only the mouth points, so both faces have the same eye points and differ in
    // the mouth box.
    const float dx = face == 0 ? 0.0f : 200.0f;
    set(face, 84, 100 + dx, 150);
    set(face, 90, 140 + dx, 150);
    set(face, 87, 120 + dx, 140);
    set(face, 93, 120 + dx, 160);
    set(face, 52, 60, 0);
    set(face, 33, 62, 0);
    set(face, 55, 80, 0);
    set(face, 37, 84, 0);
    set(face, 35, 0, 90);
    set(face, 73, 0, 100);
  }
  LayerNet run;
  ASSERT_TRUE(run.build(inputLines({{"lm", {2, 212, 1, 1}}}) +
                        "layer { name: \"l\" type: \"AlignmentToRoi\" bottom: \"lm\" top: \"mouth\" top: \"e1\" "
                        "top: \"e2\" }\n"));
  run.set("lm", lm);
  run.net->forward();
  // Mouth of face 0: centre (120, 150), size 1.5 x 40 = 60.
  const std::vector<float> mouth = run.get("mouth");
  // Each box is preceded by its face index. For face 1 the centre is (320, 150), so the box runs
  // from 290 to 350 before the right edge is limited to 256.
  EXPECT_EQ((std::vector<float>{0, 90, 120, 150, 180, 1, 290, 120, 256, 180}), mouth);
  // First eye: l = 60, r = 80, centre (70, 95), size 1.2 x 20.
  const float m = 1.0f * 1.2f * 20.0f;
  const std::vector<float> eye = run.get("e1");
  // The side is 1.2 x 20 = 24, giving 58, 83, 82, 107. The values are computed in float like m,
  // because truncation would turn a tiny shortfall into a whole unit.
  const std::vector<float> want = {0, std::trunc(70 - m / 2), std::trunc(95 - m / 2), std::trunc(70 - m / 2 + m),
                                   std::trunc(95 - m / 2 + m)};
  EXPECT_EQ(want, std::vector<float>(eye.begin(), eye.begin() + 5));
}

// Proposals feed region pooling in the second sub-network, which is
// reshaped to the number of proposals.
TEST(ProposalToPooling, SecondSubNetworkPoolsEveryProposal) {
  const size_t w = 6, h = 4, a = 1;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f), d(-0.3f, 0.3f);
  std::vector<float> scores(2 * a * w * h), deltas(4 * a * w * h);
  for (float& v : scores) v = u(rng);
  for (float& v : deltas) v = d(rng);
  // The map is four times the score grid on each axis, 16 x 24. With the pooling scale of 0.25 it
  // matches the 64 x 96 given as info below.
  const Features f = randomFeatures(1, 3, h * 4, w * 4, 8);
  const std::string text =
      inputLines({{"scores", {1, 2, h, w}}, {"deltas", {1, 4, h, w}}, {"info", {1, 3, 1, 1}},
                  {"feat", {1, 3, h * 4, w * 4}}}) +
      "layer { name: \"rpn\" type: \"RpnProposal\" bottom: \"scores\" bottom: \"deltas\" bottom: \"info\" top: "
      "\"rois\" rpn_proposal_param { anchor_scales: 2 anchor_ratios: 1 score: 0.5 test_desc_param { "
      "rpn_post_nms_top_n: 20 rpn_min_size: 4 rpn_nms_thresh: 0.5 } } }\n"
      "layer { name: \"pool\" type: \"ROIPooling\" bottom: \"feat\" bottom: \"rois\" top: \"pooled\" "
      "roi_pooling_param { pooled_w: 2 pooled_h: 2 spatial_scale: 0.25 } }\n";
  LayerNet run;
  ASSERT_TRUE(run.build(text));
  ASSERT_EQ(2u, run.net->impl()->subnets.size());
  // Before the first forward the pooled tensor is sized for the limit of 20 proposals. dim(3) is
  // the region count, as dimensions are listed from the innermost outwards.
  EXPECT_EQ(20u, run.tensor("pooled")->dim(3));
  // The planner hands an input's memory on after its last read, so every
  // input is written before every forward, as callers do.
  const auto forward = [&](const std::vector<float>& s) {
    run.set("scores", s);
    run.set("deltas", deltas);
    run.set("info", {64, 96, 1});
    run.set("feat", f.v);
    run.net->forward();
  };
  forward(scores);
  const size_t k = run.tensor("rois")->dim(3);
  // Zero proposals would leave the comparison loop empty, and exactly 20 would not show that the
  // second sub-network was reshaped, so k must lie strictly between.
  ASSERT_GT(k, 0u);
  ASSERT_LT(k, 20u);
  EXPECT_EQ((std::array<size_t, 4>{2, 2, 3, k}), mvr_test::dimsOf(*run.tensor("pooled")));
  const std::vector<float> rois = run.get("rois"), pooled = run.get("pooled");
  ASSERT_EQ(k * 12, pooled.size());
  for (size_t r = 0; r < k; ++r) {
    // Proposal records are six floats apart, with the box at positions 1 to 4.
    const float* q = &rois[6 * r];
    const int x1 = static_cast<int>(std::round(q[1] * 0.25f)), y1 = static_cast<int>(std::round(q[2] * 0.25f));
    const int x2 = static_cast<int>(std::round(q[3] * 0.25f)), y2 = static_cast<int>(std::round(q[4] * 0.25f));
    // Corners are rounded to map cells first and the end cell is included. With x1 = 2 and x2 = 6
    // the width is 5 and bw is 2.5, so the bins cover columns 2 to 4 and 4 to 6, sharing column 4.
    const float bh = std::max(y2 - y1 + 1, 1) / 2.0f, bw = std::max(x2 - x1 + 1, 1) / 2.0f;
    for (size_t c = 0; c < 3; ++c)
      for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 2; ++j) {
          const int hs = std::clamp(static_cast<int>(std::floor(i * bh)) + y1, 0, static_cast<int>(f.h));
          const int he = std::clamp(static_cast<int>(std::ceil((i + 1) * bh)) + y1, 0, static_cast<int>(f.h));
          const int ws = std::clamp(static_cast<int>(std::floor(j * bw)) + x1, 0, static_cast<int>(f.w));
          const int we = std::clamp(static_cast<int>(std::ceil((j + 1) * bw)) + x1, 0, static_cast<int>(f.w));
          float best = hs < he && ws < we ? -std::numeric_limits<float>::max() : 0.0f;
          for (int y = hs; y < he; ++y)
            for (int x = ws; x < we; ++x) best = std::max(best, f.at(0, c, y, x));
          // Exact equality holds because a maximum copies one of the inputs and does no arithmetic
          // on it.
          EXPECT_EQ(best, pooled[((r * 3 + c) * 2 + i) * 2 + j]);
        }
  }  // No proposal survives: both sub-networks run with zero regions; then
  // the proposals come back.
  forward(std::vector<float>(scores.size(), 0.0f));
  EXPECT_EQ(0u, run.tensor("rois")->dim(3));
  EXPECT_EQ(0u, run.tensor("pooled")->dim(3));
  // The same scores must bring back the same count and values, so nothing of the empty run may
  // remain in shapes or buffers.
  forward(scores);
  EXPECT_EQ(k, run.tensor("pooled")->dim(3));
  EXPECT_EQ(pooled, run.get("pooled"));
}

// Every region layer over four channels, as 2 x 2 bins.
const std::pair<const char*, const char*> kRegionLayers[] = {
    {"ROIAlign", "roi_align_param { pooled_w: 2 pooled_h: 2 }"},
    {"ROIAlignPooling", "roi_align_pooling_param { pooled_w: 2 pooled_h: 2 sample_num: 2 }"},
    {"ROIAlignPoolingPod", "roi_align_pooling_pod_param { pooled_w: 2 pooled_h: 2 sample_num: 0 }"},
    {"ROIMaskPooling", "roi_mask_pooling_param { pooled_w: 2 pooled_h: 2 mask_scale: 0.5 }"},
    {"PSROIPooling", "psroi_pooling_param { output_dim: 1 group_size: 2 spatial_scale: 1 }"},
    {"PSROIAlignPooling", "psroi_align_pooling_param { output_dim: 1 group_size: 2 spatial_scale: 1 }"},
    {"ROIPooling", "roi_pooling_param { pooled_w: 2 pooled_h: 2 }"},
};

// Records no region layer can use: bad batch indices, NaN, infinities,
// coordinates beyond the integer range. Their bins are 0 and nothing reads
// outside the map (the sanitizers watch); huge but finite and inverted
// regions still run.
TEST(HostileRegions, GiveZeroBinsAndStayInBounds) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The order matters: the first four records have a bad image index (the map has images 0 and 1)
  // and the other five bad coordinates. The check below tells the two groups apart by position.
  const std::vector<std::vector<float>> bad = {
      {-1, 1, 1, 4, 4}, {2, 1, 1, 4, 4},   {nan, 1, 1, 4, 4}, {inf, 1, 1, 4, 4}, {0, nan, 1, 4, 4},
      {0, 1, -inf, 4, 4}, {0, 1, 1, inf, 4}, {0, 3e9f, 1, 4, 4}, {0, 1, 1, 4, -5e9f}};
  // These are finite and within integer range, so their values are not fixed here; the test asks
  // only that no output is NaN.
  const std::vector<std::vector<float>> odd = {{0, 1e9f, 1e9f, -1e9f, -1e9f}, {1, 6, 5, 1, 2}, {0, -1e8f, -1e8f, 1e8f, 1e8f}};
  const Features f = randomFeatures(2, 4, 6, 7, 51);
  std::vector<float> rois;
  for (const auto& r : bad) rois.insert(rois.end(), r.begin(), r.end());
  for (const auto& r : odd) rois.insert(rois.end(), r.begin(), r.end());
  for (const auto& [type, settings] : kRegionLayers) {
    SCOPED_TRACE(type);
    const std::vector<float> out = runRegionLayer(f, rois, 5, type, settings);
    const size_t regions = bad.size() + odd.size();
    ASSERT_EQ(0u, out.size() % regions);
    // The output per region depends on the layer: 4 channels of 4 bins make 16 values, while the
    // position-sensitive layers have one output channel and make 4. Deriving it from the total
    // lets one loop serve all types.
    const size_t per = out.size() / regions;
    for (size_t i = 0; i < bad.size() * per; ++i) {
      // The kernel-backed ROIPooling computes finite out-of-range
      // coordinates (saturated) and zeroes only bad indices.
      if (std::string(type) == "ROIPooling" || std::string(type) == "ROIAlignPooling") {
        // i / per is the region number. For these two layers regions 4 to 8, the ones with bad
        // coordinates, are left out, and only the NaN check applies to them.
        if (i / per > 3) continue;
      }
      EXPECT_EQ(0.0f, out[i]) << "region " << i / per;
    }
    for (float v : out) EXPECT_FALSE(std::isnan(v));
  }
}

// A map of no images: a batch index in (-1, 0) truncates to image 0, which
// is not there. Every bin is 0 and nothing reads the map's null data.
TEST(HostileRegions, OverAMapOfNoImagesGiveZeroBins) {
  const Features f = randomFeatures(0, 4, 6, 7, 52);
  const std::vector<float> rois = {-0.5f, 1, 1, 4, 4, 0, 1, 1, 4, 4};
  for (const auto& [type, settings] : kRegionLayers) {
    SCOPED_TRACE(type);
    const std::vector<float> out = runRegionLayer(f, rois, 5, type, settings);
    // The regions still get output although the map has no images. Without this check an empty
    // result would pass the loop below unnoticed.
    EXPECT_FALSE(out.empty());
    for (float v : out) EXPECT_EQ(0.0f, v);
  }
}

}  // namespace
