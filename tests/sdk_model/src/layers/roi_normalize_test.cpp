// "ChannelNormalize" and "ROI": the plane statistics, window geometry,
// both samplings, centres from the settings or an input, residuals and the
// refusals.
#include <cmath>

#include "layers/affine_trans.h"
#include "layers/roi_layer.h"
#include "own_layer_test_util.h"

namespace own_test {
namespace {

TEST(ChannelNormalize, PlanesBecomeZeroMeanUnitDeviation) {
  const std::string text = R"(input: "x" input_dim: 2 input_dim: 3 input_dim: 1 input_dim: 4
layer { name: "norm" type: "ChannelNormalize" bottom: "x" top: "y" })";
  caffe::NetParameter net;
  addInput(net, "x", {2, 3, 1, 4});
  addLayer(net, "norm", "ChannelNormalize", {"x"}, {"y"});
  Runner fromText, fromMessage;
  ASSERT_TRUE(loadText(fromText, text));
  ASSERT_TRUE(loadMessage(fromMessage, net));
  // Planes: [1 2 3 4], zeros, a constant whose variance rounds below zero,
  // then seeded values.
  Floats x = {1, 2, 3, 4, 0, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0.1f};
  const Floats rest = seeded(12, 21, 5.0f);
  x.insert(x.end(), rest.begin(), rest.end());
  for (Runner* r : {&fromText, &fromMessage}) {
    ASSERT_TRUE(prepare(*r));
    const Floats y = r->run({{"x", x}}, {"y"})["y"];
    const float expected[] = {-1.3416f, -0.4472f, 0.4472f, 1.3416f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], y[i], 1e-4);
    for (size_t i = 4; i < 12; ++i) EXPECT_EQ(0.0f, y[i]) << i;  // never NaN
    // The remaining planes against the scalar formulas, bit for bit.
    for (size_t p = 3; p < 6; ++p) {
      float sum = 0, sq = 0;
      for (size_t i = 0; i < 4; ++i) sum += x[4 * p + i], sq += x[4 * p + i] * x[4 * p + i];
      const float mean = sum / 4, var = sq / 4 - mean * mean, dev = std::sqrt(var > 0 ? var : 0);
      const float scale = double(dev) < 1e-6 ? 1.0f : 1.0f / dev;
      for (size_t i = 0; i < 4; ++i) {
        const float e = (x[4 * p + i] - mean) * scale;
        EXPECT_EQ(0, std::memcmp(&e, &y[4 * p + i], 4)) << p << "," << i;
      }
    }
  }
}

TEST(ChannelNormalize, LanePathsEqualTheScalarFormulas) {
  // 13 planes go as 8 + 4 + 1; 7 values per plane as one block and a tail.
  // The second shape runs in place on 63-value planes.
  struct Case {
    std::vector<int64_t> shape;
    bool inPlace;
  } cases[] = {{{1, 13, 1, 7}, false}, {{3, 3, 7, 9}, true}};
  for (const Case& c : cases) {
    caffe::NetParameter net;
    addInput(net, "x", c.shape);
    addLayer(net, "norm", "ChannelNormalize", {"x"}, {c.inPlace ? "x" : "y"});
    Runner r;
    ASSERT_TRUE(loadMessage(r, net));
    ASSERT_TRUE(prepare(r));
    const size_t s = size_t(c.shape[2] * c.shape[3]), planes = size_t(c.shape[0] * c.shape[1]);
    const Floats x = seeded(s * planes, 22, 3.0f);
    const Floats y = r.run({{"x", x}}, {c.inPlace ? "x" : "y"})[c.inPlace ? "x" : "y"];
    Floats e;
    for (size_t p = 0; p < planes; ++p) {
      float sum = 0, sq = 0;
      for (size_t i = 0; i < s; ++i) sum += x[s * p + i], sq += x[s * p + i] * x[s * p + i];
      const float mean = sum / float(s), dev = std::sqrt(sq / float(s) - mean * mean);
      for (size_t i = 0; i < s; ++i) e.push_back((x[s * p + i] - mean) * (1.0f / dev));
    }
    expectBits(e, y);
  }
}

// ---- ROI ----

std::string roiText(const std::string& settings, const char* shape = "input_dim: 1 input_dim: 1 input_dim: 32 input_dim: 32") {
  return std::string("input: \"x\" ") + shape + "\nlayer { name: \"roi\" type: \"ROI\" bottom: \"x\" top: \"y\" roi_param { " +
         settings + " } }\n";
}

Floats indexMap(size_t n) {
  Floats v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(i);
  return v;
}

TEST(ROI, BilinearWindowsAtTheEdges) {
  const Floats x = indexMap(32 * 32);  // value = 32 row + column
  struct Case {
    const char* settings;
    // Expected window (4 x 4) as a function of window row and column; -1
    // for cells that stay 0.
    float (*value)(int r, int q);
  } cases[] = {
      {"crop_h: 4 crop_w: 4 center_x: 10 center_y: 10", [](int r, int q) { return float(32 * (8 + r) + 8 + q); }},
      // x0 = y0 = -1: row and column 0 stay 0, the rest copy input 0 to 2.
      {"crop_h: 4 crop_w: 4 center_x: 1 center_y: 1",
       [](int r, int q) { return r == 0 || q == 0 ? 0.0f : float(32 * (r - 1) + q - 1); }},
      // x0 = 29: source columns 29 and 30 can be left samples, 31 cannot.
      {"crop_h: 4 crop_w: 4 center_x: 31 center_y: 10",
       [](int r, int q) { return q >= 2 ? 0.0f : float(32 * (8 + r) + 29 + q); }},
      // Any text other than the two names samples bilinearly.
      {"crop_h: 4 crop_w: 4 center_x: 10 center_y: 10 type: CUBIC",
       [](int r, int q) { return float(32 * (8 + r) + 8 + q); }},
  };
  for (const Case& c : cases) {
    Runner r;
    ASSERT_TRUE(loadText(r, roiText(c.settings)));
    ASSERT_TRUE(prepare(r));
    const Floats y = r.run({{"x", x}}, {"y"})["y"];
    ASSERT_EQ(16u, y.size());
    for (int row = 0; row < 4; ++row)
      for (int q = 0; q < 4; ++q) EXPECT_EQ(c.value(row, q), y[4 * row + q]) << c.settings << " " << row << "," << q;
  }
}

TEST(ROI, FractionalBilinearMatchesTheScalarSumsBitForBit) {
  // 9-wide windows (two vector steps and a tail) at fractional centres from
  // input 1, two items, three channels.
  caffe::NetParameter net;
  addInput(net, "x", {2, 3, 20, 24});
  addInput(net, "c", {2, 1, 1, 4});
  auto* p = addLayer(net, "roi", "ROI", {"x", "c"}, {"y"})->mutable_roi_param();
  p->set_crop_h(5);
  p->set_crop_w(9);
  Runner r;
  ASSERT_TRUE(loadMessage(r, net));
  ASSERT_TRUE(prepare(r));
  EXPECT_EQ((std::vector<size_t>{2, 6, 5, 9}), dims(*r.net.getTensorByName("y")));
  const Floats x = seeded(2 * 3 * 20 * 24, 31);
  const Floats centres = {7.3f, 6.8f, 21.61f, 2.2f, 12.45f, 10.05f, -0.7f, 18.9f};
  const Floats y = r.run({{"x", x}, {"c", centres}}, {"y"})["y"];
  Floats e(y.size(), 0.0f);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) {
      const float x0 = float(double(centres[4 * i + 2 * k]) - 4.5), y0 = float(double(centres[4 * i + 2 * k + 1]) - 2.5);
      const int sx = int(std::floor(x0)), sy = int(std::floor(y0));
      const float fx = x0 - sx, fy = y0 - sy;
      for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 5; ++row)
          for (int q = 0; q < 9; ++q) {
            const int X = sx + q, Y = sy + row;
            if (X < 0 || Y < 0 || X + 1 >= 24 || Y + 1 >= 20) continue;
            const float* s = x.data() + (i * 3 + c) * 480;
            float v = 0.0f + (1 - fx) * (1 - fy) * s[Y * 24 + X];
            v += fx * (1 - fy) * s[Y * 24 + X + 1];
            v += (1 - fx) * fy * s[(Y + 1) * 24 + X];
            v += fx * fy * s[(Y + 1) * 24 + X + 1];
            e[(((i * 2 + k) * 3 + c) * 5 + row) * 9 + q] = v;
          }
    }
  expectBits(e, y);
}

TEST(ROI, NearestWithResidualsAndStackedChannels) {
  // Three fixed centres on 16 channels: 48 output channels, channel 17 is
  // channel 1 of the second centre.
  caffe::NetParameter net;
  addInput(net, "x", {1, 16, 12, 12});
  auto* p = addLayer(net, "roi", "ROI", {"x"}, {"y", "res"})->mutable_roi_param();
  p->set_crop_h(2);
  p->set_crop_w(4);
  p->set_type(caffe::INTERP_NEAREST);
  for (float v : {10.5f, 10.4f, 3.0f}) p->add_center_x(v);
  for (float v : {3.0f, 4.5f, -5.6f}) p->add_center_y(v);
  p->add_center_y(99.0f);  // unpaired: ignored
  Runner r;
  ASSERT_TRUE(loadMessage(r, net));
  ASSERT_TRUE(prepare(r));
  EXPECT_EQ((std::vector<size_t>{1, 48, 2, 4}), dims(*r.net.getTensorByName("y")));
  const Floats x = indexMap(16 * 144);
  const Blobs out = r.run({{"x", x}}, {"y", "res"});
  // x0 = 8.5 -> 9 (residual 0.5); 8.4 -> 8 (-0.4); y0 = 3.5 -> 4 (0.5); -6.6 -> -7 (-0.4).
  const Floats res = out.at("res");
  const float expectedRes[] = {0.5f, 2.0f - 2.0f, 8.0f - 8.4f, 4.0f - 3.5f, 1.0f - 1.0f, -7.0f - (-6.6f)};
  ASSERT_EQ(6u, res.size());
  EXPECT_FLOAT_EQ(expectedRes[0], res[0]);
  EXPECT_FLOAT_EQ(expectedRes[1], res[1]);
  EXPECT_FLOAT_EQ(expectedRes[2], res[2]);
  EXPECT_FLOAT_EQ(expectedRes[3], res[3]);
  EXPECT_FLOAT_EQ(expectedRes[4], res[4]);
  EXPECT_NEAR(expectedRes[5], res[5], 1e-6);
  const Floats& y = out.at("y");
  // Centre 0: start (9, 2); columns 9..11 copy, column 12 is past the edge.
  EXPECT_EQ(144.0f * 0 + 2 * 12 + 9, y[0]);
  EXPECT_EQ(0.0f, y[3]);
  // Channel 17 = centre 1, channel 1: start (8, 4).
  EXPECT_EQ(144.0f + 4 * 12 + 8, y[17 * 8]);
  // Centre 2 starts at y -7: the window's two rows stay 0.
  for (size_t i = 32 * 8; i < 48 * 8; ++i) EXPECT_EQ(0.0f, y[i]) << i;
}

TEST(ROI, NonFiniteCentresSaturateAndCopyNothing) {
  caffe::NetParameter net;
  addInput(net, "x", {1, 1, 8, 8});
  addInput(net, "c", {1, 1, 1, 6});
  for (int type : {0, 1}) {
    net.clear_layer();
    auto* p = addLayer(net, "roi", "ROI", {"x", "c"}, {"y"})->mutable_roi_param();
    p->set_crop_h(3);
    p->set_crop_w(3);
    p->set_type(static_cast<caffe::InterpolationType>(type));
    Runner r;
    ASSERT_TRUE(loadMessage(r, net));
    ASSERT_TRUE(prepare(r));
    const Floats y = r.run({{"x", indexMap(64)}, {"c", {NAN, 3.0f, 1e30f, -1e30f, -INFINITY, INFINITY}}}, {"y"})["y"];
    ASSERT_EQ(27u, y.size());
    for (size_t i = 9; i < 27; ++i) EXPECT_EQ(0.0f, y[i]) << type << " " << i;
  }
}

TEST(ROI, Refusals) {
  Runner unequal, none, negative;
  EXPECT_FALSE(loadText(unequal, roiText("crop_h: 2 crop_w: 2 center_x: 1 center_x: 2 center_y: 1")));
  EXPECT_FALSE(loadText(none, roiText("crop_h: 2 crop_w: 2")));
  EXPECT_FALSE(loadText(negative, roiText("crop_h: -2 crop_w: 2 center_x: 1 center_y: 1")));
  caffe::NetParameter net;
  addInput(net, "x", {2, 1, 8, 8});
  addInput(net, "c", {1, 1, 1, 4});
  auto* p = addLayer(net, "roi", "ROI", {"x", "c"}, {"y"})->mutable_roi_param();
  p->set_crop_h(2);
  p->set_crop_w(2);
  Runner smallBatch;
  ASSERT_TRUE(loadMessage(smallBatch, net));
  EXPECT_FALSE(prepare(smallBatch));
}

}  // namespace
}  // namespace own_test

namespace own_test {
namespace {

// Schema uint32 sizes above 2^31 - 1 clamp instead of wrapping negative.
TEST(OwnLayerReaders, Uint32SizesSaturate) {
  caffe::LayerParameter roi;
  roi.mutable_roi_param()->set_crop_h(3000000000u);
  roi.mutable_roi_param()->set_crop_w(7);
  ROIParameter r;
  r.readFromMessage(roi);
  EXPECT_EQ(INT32_MAX, r.crop_h);
  EXPECT_EQ(7, r.crop_w);
  caffe::LayerParameter warp;
  warp.mutable_affine_trans_param()->set_output_w(4294967295u);
  AffineTransParameter w;
  w.output_h = 5;  // not in the message: kept
  w.readFromMessage(warp);
  EXPECT_EQ(INT32_MAX, w.output_w);
  EXPECT_EQ(5, w.output_h);
  EXPECT_TRUE(w.affine_mat.empty());  // the six zeros are replaced by the empty list
}

}  // namespace
}  // namespace own_test
