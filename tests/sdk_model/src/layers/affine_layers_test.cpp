// "AffineTransPoint", "AffineTrans" and "CalcAffineMat": readers, shapes,
// arithmetic against scalar oracles, refusals, and one chain of the three
// kinds of layer (fit, warp, crop) against a closed form.
#include <cmath>
#include <limits>

#include "layers/affine_trans.h"
#include "layers/affine_trans_point.h"
#include "layers/calc_affine_mat.h"
#include "own_layer_test_util.h"

namespace own_test {
namespace {

using hpc::mvrwrapper::Tensor;

// ---- AffineTransPoint ----

const char* kPointText = R"(
input: "p" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 4
layer { name: "map" type: "AffineTransPoint" bottom: "p" top: "q"
        affine_trans_point_param { affine_mat: 2 affine_mat: 0 affine_mat: 10 affine_mat: 0 affine_mat: 2
                                   affine_mat: 20 %s } }
)";

std::string pointText(const char* extra) {
  char text[512];
  std::snprintf(text, sizeof text, kPointText, extra);
  return text;
}

caffe::NetParameter pointMessage(bool inverse, size_t matrixValues = 6) {
  caffe::NetParameter net;
  addInput(net, "p", {1, 1, 1, 4});
  auto* p = addLayer(net, "map", "AffineTransPoint", {"p"}, {"q"})->mutable_affine_trans_point_param();
  const float m[6] = {2, 0, 10, 0, 2, 20};
  for (size_t i = 0; i < matrixValues; ++i) p->add_affine_mat(m[i]);
  p->set_inverse(inverse);
  return net;
}

TEST(AffineTransPoint, FixedMatrixAndInverseFromTextAndMessage) {
  struct Case {
    bool inverse;
    Floats in, out;
  } cases[] = {{false, {1, 1, 0, 0}, {12, 22, 10, 20}}, {true, {12, 22, 10, 20}, {1, 1, 0, 0}}};
  for (const Case& c : cases) {
    Runner text, message;
    ASSERT_TRUE(loadText(text, pointText(c.inverse ? "inverse: true" : "")));
    ASSERT_TRUE(loadMessage(message, pointMessage(c.inverse)));
    for (Runner* r : {&text, &message}) {
      ASSERT_TRUE(prepare(*r));
      EXPECT_EQ(c.out, r->run({{"p", c.in}}, {"q"})["q"]) << c.inverse;
    }
  }
  // Any other text than "true" or "false" reads as false.
  Runner odd;
  ASSERT_TRUE(loadText(odd, pointText("inverse: yes")));
  ASSERT_TRUE(prepare(odd));
  EXPECT_EQ((Floats{12, 22, 10, 20}), odd.run({{"p", {1, 1, 0, 0}}}, {"q"})["q"]);
}

// Scalar formulas of the layer, the reference for the vector path.
Floats mapPoints(const Floats& m, bool inverse, const Floats& in, size_t n) {
  // Items are 2 * pairs floats apart; an odd float per item is left at the end.
  Floats out = in;
  const size_t pairs = in.size() / n / 2;
  for (size_t i = 0; i < n; ++i) {
    const float* k = m.data() + (m.size() > 6 ? 6 * i : 0);
    const float d = 1.0f / (k[0] * k[4] - k[1] * k[3]);
    const float a = k[4] * d, b = k[1] * d, c = k[0] * d, e = k[3] * d;
    for (size_t j = 0; j < pairs; ++j) {
      const size_t at = 2 * pairs * i + 2 * j;
      const float x = in[at], y = in[at + 1];
      if (!inverse) {
        out[at] = k[2] + (x * k[0] + y * k[1]);
        out[at + 1] = k[5] + (x * k[3] + y * k[4]);
      } else {
        out[at] = a * (x - k[2]) - b * (y - k[5]);
        out[at + 1] = c * (y - k[5]) - e * (x - k[2]);
      }
    }
  }
  return out;
}

TEST(AffineTransPoint, PerItemMatricesMatchTheScalarFormulasBitForBit) {
  // 2 items of 19 floats: 9 pairs each (two vector steps and a tail); the
  // items are read 18 floats apart, so the last two floats stay as they were.
  for (bool inverse : {false, true}) {
    caffe::NetParameter net;
    addInput(net, "p", {2, 1, 1, 19});
    addInput(net, "m", {2, 1, 2, 3});
    addLayer(net, "map", "AffineTransPoint", {"p", "m"}, {"p"})
        ->mutable_affine_trans_point_param()
        ->set_inverse(inverse);
    Runner r;
    ASSERT_TRUE(loadMessage(r, net));
    ASSERT_TRUE(prepare(r));
    const Floats points = seeded(38, 3, 50.0f), m = seeded(12, 4, 3.0f);
    Floats expected = mapPoints(m, inverse, points, 2);
    const Floats got = r.run({{"p", points}, {"m", m}}, {"p"})["p"];
    expectBits(expected, got, inverse ? "inverse" : "forward");
    EXPECT_EQ(points[36], got[36]);
    EXPECT_EQ(points[37], got[37]);
  }
}

TEST(AffineTransPoint, OutputFollowsALargerInput) {
  Runner r;
  ASSERT_TRUE(loadText(r, pointText("")));
  ASSERT_TRUE(prepare(r));
  auto* in = r.net.getTensorByName("p");
  in->reshape(40, 1, 1, 3);  // 3 items of 20 pairs, built for 1 of 2
  ASSERT_TRUE(r.net.prepare());
  EXPECT_EQ((std::vector<size_t>{3, 1, 1, 40}), dims(*r.net.getTensorByName("q")));
  const Floats points = seeded(120, 5, 10.0f);
  const Floats got = r.run({{"p", points}}, {"q"})["q"];
  expectBits(mapPoints({2, 0, 10, 0, 2, 20}, false, points, 3), got);
}

TEST(AffineTransPoint, CallerMemoryBoundAfterPreparationIsUsed) {
  Runner r;
  ASSERT_TRUE(loadText(r, pointText("")));
  ASSERT_TRUE(prepare(r));
  r.run({{"p", {0, 0, 0, 0}}}, {"q"});
  float in[4] = {1, 1, 2, 3}, out[4] = {0, 0, 0, 0};
  r.net.getTensorByName("p")->setRawPtr(in);
  r.net.getTensorByName("q")->setRawPtr(out);
  r.net.forward();
  EXPECT_EQ((Floats{12, 22, 14, 26}), Floats(out, out + 4));
}

TEST(AffineTransPoint, Refusals) {
  Runner shortMatrix;
  EXPECT_FALSE(loadMessage(shortMatrix, pointMessage(false, 5)));
  struct Case {
    const char* what;
    std::vector<int64_t> points, matrices;
  } cases[] = {{"five floats per item", {2, 1, 1, 4}, {2, 1, 1, 5}},
               {"fewer matrices than items", {3, 1, 1, 4}, {2, 1, 2, 3}}};
  for (const Case& c : cases) {
    caffe::NetParameter net;
    addInput(net, "p", c.points);
    addInput(net, "m", c.matrices);
    addLayer(net, "map", "AffineTransPoint", {"p", "m"}, {"q"});
    Runner r;
    ASSERT_TRUE(loadMessage(r, net)) << c.what;
    EXPECT_FALSE(prepare(r)) << c.what;
  }
}

// ---- AffineTrans ----

// The layer's arithmetic written out plainly: tables, then the weighted
// sums, for one matrix per output item.
Floats warpOracle(const Floats& src, size_t n, size_t c, size_t h, size_t w, const Floats& m, size_t outH,
                  size_t outW, float border) {
  Floats out;
  const float fill = static_cast<float>(static_cast<int>(border));
  for (size_t i = 0; i < n; ++i) {
    const float* k = m.data() + (m.size() > 6 ? 6 * i : 0);
    const float det = k[0] * k[4] - k[1] * k[3];
    const float p = k[4] / det, q = -k[3] / det, r = -k[1] / det, s = k[0] / det;
    for (size_t ch = 0; ch < c; ++ch) {
      const float* plane = src.data() + (i * c + ch) * h * w;
      for (size_t y = 0; y < outH; ++y)
        for (size_t x = 0; x < outW; ++x) {
          const float sx = (static_cast<float>(x) - k[2]) * p + (static_cast<float>(y) - k[5]) * r;
          const float sy = (static_cast<float>(x) - k[2]) * q + (static_cast<float>(y) - k[5]) * s;
          const long x0 = static_cast<long>(std::floor(sx)), y0 = static_cast<long>(std::floor(sy));
          if (x0 < 0 || y0 < 0 || x0 >= static_cast<long>(w) - 1 || y0 >= static_cast<long>(h) - 1) {
            out.push_back(fill);
            continue;
          }
          const float fx = sx - x0, fy = sy - y0;
          const float* a = plane + y0 * w + x0;
          float v = 0.0f + (1 - fx) * (1 - fy) * a[0];
          v += fx * (1 - fy) * a[1];
          v += (1 - fx) * fy * a[w];
          v += fx * fy * a[w + 1];
          out.push_back(v);
        }
    }
  }
  return out;
}

std::string warpText(const char* settings, const char* shape = "input_dim: 1 input_dim: 2 input_dim: 5 input_dim: 6") {
  return std::string("input: \"x\" ") + shape +
         "\nlayer { name: \"warp\" type: \"AffineTrans\" bottom: \"x\" top: \"y\" affine_trans_param { " + settings +
         " } }\n";
}

TEST(AffineTrans, IdentityKeepsPixelsAndTruncatesTheBorderValue) {
  const Floats x = seeded(60, 7);
  for (float border : {2.7f, -1.5f}) {
    char settings[200];
    std::snprintf(settings, sizeof settings,
                  "affine_mat: 1 affine_mat: 0 affine_mat: 0 affine_mat: 0 affine_mat: 1 affine_mat: 0 "
                  "border_value: %g output_h: 112",
                  border);
    Runner r;
    ASSERT_TRUE(loadText(r, warpText(settings)));
    ASSERT_TRUE(prepare(r));
    EXPECT_EQ((std::vector<size_t>{1, 2, 5, 6}), dims(*r.net.getTensorByName("y")));  // output_w 0: input size
    const Floats y = r.run({{"x", x}}, {"y"})["y"];
    for (size_t i = 0; i < y.size(); ++i) {
      const bool edge = i % 6 == 5 || (i / 6) % 5 == 4;
      EXPECT_EQ(edge ? std::trunc(border) : x[i], y[i]) << i;
    }
  }
}

TEST(AffineTrans, FixedAndPerItemMatricesMatchTheOracleBitForBit) {
  const float a = 0.9f * std::cos(0.3f), b = 0.9f * std::sin(0.3f);
  const Floats fixed = {a, -b, 3.5f, b, a, -1.25f};
  // Fixed matrix, output 9 x 7 from the message form.
  caffe::NetParameter net;
  addInput(net, "x", {2, 3, 8, 10});
  auto* p = addLayer(net, "warp", "AffineTrans", {"x"}, {"y"})->mutable_affine_trans_param();
  for (float v : fixed) p->add_affine_mat(v);
  p->set_output_h(9);
  p->set_output_w(7);
  p->set_border_value(-3.9f);
  Runner r;
  ASSERT_TRUE(loadMessage(r, net));
  ASSERT_TRUE(prepare(r));
  const Floats x = seeded(2 * 3 * 8 * 10, 8);
  expectBits(warpOracle(x, 2, 3, 8, 10, fixed, 9, 7, -3.9f), r.run({{"x", x}}, {"y"})["y"], "fixed");

  // Two matrices from input 1 for an input of three items: two output items.
  caffe::NetParameter perItem;
  addInput(perItem, "x", {3, 3, 8, 10});
  addInput(perItem, "m", {2, 1, 2, 3});
  addLayer(perItem, "warp", "AffineTrans", {"x", "m"}, {"y"});
  Runner q;
  ASSERT_TRUE(loadMessage(q, perItem));
  ASSERT_TRUE(prepare(q));
  EXPECT_EQ((std::vector<size_t>{2, 3, 8, 10}), dims(*q.net.getTensorByName("y")));
  Floats m = fixed;
  m.insert(m.end(), {1.1f, 0.2f, -2.0f, -0.1f, 0.8f, 1.5f});
  const Floats x3 = seeded(3 * 3 * 8 * 10, 9);
  expectBits(warpOracle(x3, 2, 3, 8, 10, m, 8, 10, 0.0f), q.run({{"x", x3}, {"m", m}}, {"y"})["y"], "per item");
}

// An empty batch or no channels: an output of no values, whatever size its
// planes are declared at, prepares and runs without reserving sample tables
// for them (46000 x 46000 pixels would take 34 GB).
TEST(AffineTrans, AnOutputOfNoValuesReservesNoTables) {
  for (const std::vector<int64_t>& input : {std::vector<int64_t>{0, 1, 4, 4}, std::vector<int64_t>{1, 0, 4, 4}}) {
    SCOPED_TRACE(input[0]);
    caffe::NetParameter net;
    addInput(net, "x", input);
    auto* p = addLayer(net, "warp", "AffineTrans", {"x"}, {"y"})->mutable_affine_trans_param();
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) p->add_affine_mat(v);
    p->set_output_h(46000);
    p->set_output_w(46000);
    Runner r;
    ASSERT_TRUE(loadMessage(r, net));
    ASSERT_TRUE(prepare(r));
    EXPECT_TRUE(r.run({}, {"y"})["y"].empty());
  }
}

TEST(AffineTrans, SingularAndNonFiniteMatricesStayInBounds) {
  caffe::NetParameter net;
  addInput(net, "x", {1, 1, 6, 6});
  addInput(net, "m", {1, 1, 2, 3});
  addLayer(net, "warp", "AffineTrans", {"x", "m"}, {"y"})->mutable_affine_trans_param()->set_border_value(1e20f);
  Runner r;
  ASSERT_TRUE(loadMessage(r, net));
  ASSERT_TRUE(prepare(r));
  const float inf = INFINITY, nan = NAN;
  for (const Floats& m : {Floats{0, 0, 0, 0, 0, 0}, Floats{nan, 0, 0, 0, 1, 0}, Floats{1, 0, inf, 0, 1, -inf},
                          Floats{1e-30f, 0, 1e30f, 0, 1e-30f, 0}}) {
    const Floats y = r.run({{"x", seeded(36, 1)}, {"m", m}}, {"y"})["y"];
    EXPECT_EQ(36u, y.size());  // the values are free; the run must stay in bounds
  }
}

TEST(AffineTrans, Refusals) {
  Runner noMatrix;  // text without matrix values and no matrix input
  EXPECT_FALSE(loadText(noMatrix, warpText("output_h: 3")));
  struct Case {
    const char* what;
    std::vector<int64_t> x, m;
  } cases[] = {{"four floats per matrix", {2, 1, 4, 4}, {2, 1, 1, 4}},
               {"more matrices than items", {1, 1, 4, 4}, {2, 1, 2, 3}}};
  for (const Case& c : cases) {
    caffe::NetParameter net;
    addInput(net, "x", c.x);
    addInput(net, "m", c.m);
    addLayer(net, "warp", "AffineTrans", {"x", "m"}, {"y"});
    Runner r;
    ASSERT_TRUE(loadMessage(r, net)) << c.what;
    EXPECT_FALSE(prepare(r)) << c.what;
  }
}

// ---- CalcAffineMat ----

// The least-squares similarity in closed form (double precision).
Floats closedFormFit(const Floats& pts, const Floats& rx, const Floats& ry) {
  const size_t n = pts.size() / 2;
  double mx = 0, my = 0, mX = 0, mY = 0;
  for (size_t j = 0; j < n; ++j) mx += pts[2 * j], my += pts[2 * j + 1], mX += rx[j], mY += ry[j];
  mx /= n, my /= n, mX /= n, mY /= n;
  double sa = 0, sb = 0, ss = 0;
  for (size_t j = 0; j < n; ++j) {
    const double x = pts[2 * j] - mx, y = pts[2 * j + 1] - my, X = rx[j] - mX, Y = ry[j] - mY;
    sa += x * X + y * Y;
    sb += y * X - x * Y;
    ss += x * x + y * y;
  }
  const double a = sa / ss, b = sb / ss;
  const double tx = mX - a * mx - b * my, ty = mY + b * mx - a * my;
  return {float(a), float(b), float(tx), float(-b), float(a), float(ty)};
}

caffe::NetParameter fitMessage(const Floats& rx, const Floats& ry, int64_t items, int64_t floatsPerItem) {
  caffe::NetParameter net;
  addInput(net, "pts", {items, 1, 1, floatsPerItem});
  auto* p = addLayer(net, "fit", "CalcAffineMat", {"pts"}, {"mat"})->mutable_calc_affine_mat_param();
  for (float v : rx) p->add_landmark_x(v);
  for (float v : ry) p->add_landmark_y(v);
  return net;
}

std::string fitText(const Floats& rx, const Floats& ry, int items, int floatsPerItem) {
  std::string t = "input: \"pts\" input_dim: " + std::to_string(items) + " input_dim: 1 input_dim: 1 input_dim: " +
                  std::to_string(floatsPerItem) +
                  "\nlayer { name: \"fit\" type: \"CalcAffineMat\" bottom: \"pts\" top: \"mat\" calc_affine_mat_param {";
  for (float v : rx) t += " landmark_x: " + std::to_string(v);
  for (float v : ry) t += " landmark_y: " + std::to_string(v);
  return t + " } }\n";
}

TEST(CalcAffineMat, FitsMatchTheClosedForm) {
  const Floats rx = {30.f, 70.f, 50.f, 35.f, 65.f}, ry = {40.f, 40.f, 60.f, 80.f, 80.f};
  Floats same, half, noisy = seeded(10, 12, 40.0f);
  for (size_t j = 0; j < 5; ++j) {
    same.insert(same.end(), {rx[j], ry[j]});
    half.insert(half.end(), {0.5f * rx[j], 0.5f * ry[j]});
  }
  Floats items = same;
  items.insert(items.end(), half.begin(), half.end());
  items.insert(items.end(), noisy.begin(), noisy.end());
  // 11 floats per item give 5 points; items are read 10 floats apart, so
  // the last three floats are never read.
  Floats padded = items;
  padded.insert(padded.end(), {1e9f, 1e9f, 1e9f});
  Runner text, message;
  ASSERT_TRUE(loadText(text, fitText(rx, ry, 3, 11)));
  ASSERT_TRUE(loadMessage(message, fitMessage(rx, ry, 3, 11)));
  for (Runner* r : {&text, &message}) {
    ASSERT_TRUE(prepare(*r));
    EXPECT_EQ((std::vector<size_t>{3, 1, 2, 3}), dims(*r->net.getTensorByName("mat")));
    const Floats mat = r->run({{"pts", padded}}, {"mat"})["mat"];
    const Floats expected[] = {{1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0},
                               closedFormFit(noisy, rx, ry)};
    // 1e-5 relative: to the value for a and b, to the coordinates' size
    // (80) for the translations.
    for (size_t i = 0; i < 3; ++i)
      for (size_t k = 0; k < 6; ++k) {
        const double scale = k == 2 || k == 5 ? 80.0 : 1.0 + std::fabs(expected[i][k]);
        EXPECT_NEAR(expected[i][k], mat[6 * i + k], 1e-5 * scale) << i << "," << k;
      }
  }
}

TEST(CalcAffineMat, PointsThatAreNotFiniteGiveNoMatrix) {
  // Not finite in, not finite out: never a solve of an undefined
  // decomposition (which read outside it).
  const float rx[3] = {30, 70, 50}, ry[3] = {40, 40, 60};
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const float points[6] = {30, 40, bad, 40, 50, 60};
    float out[6] = {};
    ::fitSimilarity(points, 3, rx, ry, out);
    for (float v : out) EXPECT_TRUE(std::isnan(v)) << bad;
  }
}

TEST(CalcAffineMat, ReadersPairTheListsAndShortListsAreRefused) {
  // Three x values, two y values: the message reader keeps two pairs, so
  // items of two points load and three points are refused.
  const Floats rx = {1, 2, 3}, ry = {4, 5};
  Runner two, three, textThree;
  EXPECT_TRUE(loadMessage(two, fitMessage(rx, ry, 1, 4)));
  EXPECT_FALSE(loadMessage(three, fitMessage(rx, ry, 1, 6)));
  EXPECT_FALSE(loadText(textThree, fitText(rx, ry, 1, 6)));
  // A later, larger input is refused at preparation.
  Runner grow;
  ASSERT_TRUE(loadMessage(grow, fitMessage(rx, ry, 1, 4)));
  ASSERT_TRUE(prepare(grow));
  grow.net.getTensorByName("pts")->reshape(8, 1, 1, 1);
  EXPECT_FALSE(grow.net.prepare());
}

// ---- The chain: fit, warp by the fitted matrix, crop ----

TEST(AffineChain, FitWarpAndCropAgreeWithTheClosedForm) {
  // The true map M carries the points onto the references; the image is a
  // linear ramp, which bilinear sampling reproduces, so every crop value is
  // the ramp at M's inverse image of its position.
  const double s = 1.1, t = 0.2, tx = 2.0, ty = -1.5;
  const double ma = s * std::cos(t), mb = s * std::sin(t);
  const Floats pts = {8.f, 9.f, 20.f, 10.f, 15.f, 22.f, 10.f, 18.f};
  Floats rx, ry;
  for (size_t j = 0; j < 4; ++j) {
    rx.push_back(float(ma * pts[2 * j] + mb * pts[2 * j + 1] + tx));
    ry.push_back(float(-mb * pts[2 * j] + ma * pts[2 * j + 1] + ty));
  }
  std::string text = fitText(rx, ry, 1, 8);
  text.insert(0, "input: \"img\" input_dim: 1 input_dim: 2 input_dim: 32 input_dim: 32\n");
  text += R"(layer { name: "warp" type: "AffineTrans" bottom: "img" bottom: "mat" top: "warped" }
layer { name: "crop" type: "ROI" bottom: "warped" top: "crop"
        roi_param { crop_h: 6 crop_w: 8 center_x: 16 center_y: 15 } }
)";
  Runner r;
  ASSERT_TRUE(loadText(r, text));
  ASSERT_TRUE(prepare(r));
  Floats img(2 * 32 * 32);
  auto ramp = [](size_t c, double x, double y) { return c == 0 ? 0.5 * x + 0.25 * y + 1 : 2.0 - 0.125 * x + 0.5 * y; };
  for (size_t c = 0; c < 2; ++c)
    for (size_t y = 0; y < 32; ++y)
      for (size_t x = 0; x < 32; ++x) img[(c * 32 + y) * 32 + x] = float(ramp(c, x, y));
  const Floats crop = r.run({{"pts", pts}, {"img", img}}, {"crop"})["crop"];
  ASSERT_EQ(2u * 6 * 8, crop.size());
  const double det = ma * ma + mb * mb;
  for (size_t c = 0; c < 2; ++c)
    for (size_t row = 0; row < 6; ++row)
      for (size_t col = 0; col < 8; ++col) {
        const double u = 12.0 + col - tx, v = 12.0 + row - ty;  // window starts at (12, 12)
        const double x = (ma * u - mb * v) / det, y = (mb * u + ma * v) / det;
        EXPECT_NEAR(ramp(c, x, y), crop[(c * 6 + row) * 8 + col], 2e-3) << c << " " << row << " " << col;
      }
}

}  // namespace
}  // namespace own_test

