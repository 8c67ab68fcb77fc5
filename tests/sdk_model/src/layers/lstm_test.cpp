// "Lstm": the hidden size readers, the recurrence against an oracle that
// makes the same kernel calls, the worked numbers, and the refusals.
#include <cmath>

#include "layers/lstm_layer.h"
#include "mvr_gemm.h"
#include "mvr_vec_math.h"
#include "own_layer_test_util.h"

namespace own_test {
namespace {

std::string lstmText(size_t T, size_t B, size_t I, const std::string& hidden) {
  return "input: \"x\" input_dim: " + std::to_string(T) + " input_dim: " + std::to_string(B) +
         " input_dim: 1 input_dim: " + std::to_string(I) +
         "\nlayer { name: \"lstm\" type: \"Lstm\" bottom: \"x\" top: \"h\" cal_affine_mat_param { " + hidden + " } }\n";
}

// An empty `hidden` leaves the landmark_x list without entries. H comes last with a default of 1,
// since only a refusal case sets another height.
caffe::NetParameter lstmMessage(int64_t T, int64_t B, int64_t I, std::vector<float> hidden, int64_t H = 1) {
  caffe::NetParameter net;
  addInput(net, "x", {T, B, H, I});
  auto* p = addLayer(net, "lstm", "Lstm", {"x"}, {"h"})->mutable_calc_affine_mat_param();
  for (float v : hidden) p->add_landmark_x(v);
  return net;
}

// All weights go into one flat blob with no shape, so their order in `w` is the only layout: input
// weights, recurrent weights, bias.
caffe::NetParameter weightMessage(const Floats& w) {
  caffe::NetParameter weights;
  auto* l = weights.add_layer();
  l->set_name("lstm");
  auto* blob = l->add_blobs();
  for (float v : w) blob->add_data(v);
  return weights;
}

// The recurrence as written: the same kernel calls for the products, then
// the gates in double precision.
Floats oracle(const Floats& x, const Floats& w, size_t T, size_t B, size_t I, size_t Hd) {
  const size_t G = 4 * Hd, M = T * B;
  const float* wx = w.data();
  // With I = 5 and Hd = 6, G is 24: the input weights take 120 values, the recurrent ones start at
  // 120 and take 144, and the 24 biases start at 264.
  const float* wh = wx + G * I;
  const float* bias = wh + G * Hd;
  std::vector<char> ws(1 << 20);
  Floats P(M * G), R(B * G), ones(M, 1.0f), c(M * Hd), h(M * Hd), zero(B * Hd, 0.0f);
  mvr_sgemm_nt(0, int(M), int(G), int(I), int(I), x.data(), int(I), wx, 1, 0, ws.data(), int(G), P.data());
  // A column of M ones times the bias row adds the same bias to each row of P, on top of the input
  // product already there.
  mvr_sgemm_nn(int(M), int(G), 1, ones.data(), 1, bias, int(G), ws.data(), 1, 1, P.data(), int(G));
  auto sig = [](float v) { return float(1.0 / (std::exp(-double(v)) + 1.0)); };
  for (size_t t = 0; t < T; ++t) {
    // Both states are read one step back, B * Hd values earlier; the first step has no earlier row
    // and reads zeros instead.
    const float* hp = t == 0 ? zero.data() : h.data() + (t - 1) * B * Hd;
    const float* cp = t == 0 ? zero.data() : c.data() + (t - 1) * B * Hd;
    if (t > 0) mvr_sgemm_nt(0, int(B), int(G), int(Hd), int(Hd), hp, int(Hd), wh, 1, 0, ws.data(), int(G), R.data());
    for (size_t b = 0; b < B; ++b) {
      float* p = P.data() + (t * B + b) * G;
      // P is updated in place, so this must come before the gates of the row are read. The first
      // step skips it because R has not been computed yet.
      if (t > 0) mvr_vec_add_f32(G, p, R.data() + b * G, p);
      for (size_t k = 0; k < Hd; ++k) {
        // Each row of P holds four blocks of Hd values in the order i, f, o, g. Swapping two
        // blocks here would pair the gates with the wrong weights.
        const float i = sig(p[k]), f = t == 0 ? 0.0f : sig(p[Hd + k]), o = sig(p[2 * Hd + k]);
        const float g = float(std::tanh(double(p[3 * Hd + k])));
        const float cell = f * cp[b * Hd + k] + i * g;
        c[(t * B + b) * Hd + k] = cell;
        // The product is formed in double and rounded to float once. The tests compare bits, so
        // rounding tanh to float first could change the last digit.
        h[(t * B + b) * Hd + k] = float(double(o) * std::tanh(double(cell)));
      }
    }
  }
  return h;
}

TEST(Lstm, MatchesTheOracleFromTextAndMessage) {
  const size_t T = 4, B = 3, I = 5, Hd = 6;
  // 120 + 144 + 24 = 288 values, the same split the oracle uses.
  const size_t count = 4 * Hd * I + 4 * Hd * Hd + 4 * Hd;
  const Floats w = seeded(count, 41, 0.5f), x = seeded(T * B * I, 42);
  Runner text, message;
  ASSERT_TRUE(loadText(text, lstmText(T, B, I, "landmark_x: 6"), {{"lstm", w}}));
  // The message's hidden size is its first landmark_x value, truncated.
  ASSERT_TRUE(loadMessage(message, lstmMessage(T, B, I, {6.9f, 100.0f}), weightMessage(w)));
  const Floats expected = oracle(x, w, T, B, I, Hd);
  for (Runner* r : {&text, &message}) {
    ASSERT_TRUE(prepare(*r));
    EXPECT_EQ((std::vector<size_t>{T, B, 1, Hd}), dims(*r->net.getTensorByName("h")));
    expectBits(expected, r->run({{"x", x}}, {"h"})["h"]);
    expectBits(expected, r->run({{"x", x}}, {"h"})["h"], "second run starts from zero states");
  }
}

TEST(Lstm, WorkedNumbersAndIndependentSequences) {
  // Hd 2, I 1: input weights 1, recurrent weights and bias 0.
  Floats w(4 * 2 * 1 + 4 * 2 * 2 + 4 * 2, 0.0f);
  for (size_t i = 0; i < 8; ++i) w[i] = 1.0f;
  Runner r;
  ASSERT_TRUE(loadMessage(r, lstmMessage(2, 1, 1, {2}), weightMessage(w)));
  ASSERT_TRUE(prepare(r));
  const Floats h = r.run({{"x", {1, 0}}}, {"h"})["h"];
  // Step one has x = 1: i = o = sig(1) = 0.731059 and g = tanh(1) = 0.761594, so c = 0.556770 and
  // h = 0.731059 * tanh(c) = 0.369606. Step two has x = 0: i = f = o = 0.5 and g = 0, so c halves
  // to 0.278385 and h = 0.5 * tanh(c) = 0.135705.
  const Floats expected = {0.369606f, 0.369606f, 0.135705f, 0.135705f};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], h[i], 1e-6) << i;
  auto* cells = &static_cast<Lstm*>(r.net.getLayerByName("lstm"))->cells;
  // Cells are stored for every step, Hd = 2 per row, so c[0] belongs to the first step and c[2] to
  // the second.
  const float* c = static_cast<const float*>(cells->getDataPtr());
  EXPECT_NEAR(0.556770f, c[0], 1e-6);
  EXPECT_NEAR(0.278385f, c[2], 1e-6);

  // Zero weights give zero outputs; with B = 2 the first sequence does not
  // see the second; T = 1 gives c = i g.
  const size_t T = 3, B = 2, I = 3, Hd = 4, count = 4 * Hd * I + 4 * Hd * Hd + 4 * Hd;
  Runner zero, pair, single;
  ASSERT_TRUE(loadMessage(zero, lstmMessage(T, B, I, {4}), weightMessage(Floats(count, 0.0f))));
  ASSERT_TRUE(prepare(zero));
  EXPECT_EQ(Floats(T * B * Hd, 0.0f), zero.run({{"x", seeded(T * B * I, 1)}}, {"h"})["h"]);
  const Floats wr = seeded(count, 43, 0.5f);
  ASSERT_TRUE(loadMessage(pair, lstmMessage(T, B, I, {4}), weightMessage(wr)));
  ASSERT_TRUE(prepare(pair));
  Floats x1 = seeded(T * B * I, 44), x2 = x1;
  for (size_t t = 0; t < T; ++t)
    for (size_t k = 0; k < I; ++k) x2[(t * B + 1) * I + k] += 1.0f;  // sequence 1 only
  const Floats h1 = pair.run({{"x", x1}}, {"h"})["h"], h2 = pair.run({{"x", x2}}, {"h"})["h"];
  for (size_t t = 0; t < T; ++t)
    for (size_t k = 0; k < Hd; ++k) {
      EXPECT_EQ(h1[t * B * Hd + k], h2[t * B * Hd + k]);
      EXPECT_NE(h1[(t * B + 1) * Hd + k], h2[(t * B + 1) * Hd + k]);
    }
  ASSERT_TRUE(loadMessage(single, lstmMessage(1, 1, I, {4}), weightMessage(wr)));
  ASSERT_TRUE(prepare(single));
  const Floats xs = seeded(I, 45);
  expectBits(oracle(xs, wr, 1, 1, I, Hd), single.run({{"x", xs}}, {"h"})["h"]);
}

// The three forms are an empty parameter block, a value that is no number and a message without
// entries. Each still loads and prepares, and yields an output of zero elements.
TEST(Lstm, MissingHiddenSizeGivesAnEmptyLayerWithTheMessage) {
  const std::string line = "cal_affine_mat_param get value failed\n";
  for (int form = 0; form < 3; ++form) {
    Runner r;
    testing::internal::CaptureStderr();
    bool loaded = false;
    if (form == 0) loaded = loadText(r, lstmText(2, 1, 3, ""));
    if (form == 1) loaded = loadText(r, lstmText(2, 1, 3, "landmark_x: wide"));
    if (form == 2) loaded = loadMessage(r, lstmMessage(2, 1, 3, {}));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << form;
    EXPECT_NE(std::string::npos, err.find(line)) << form;
    ASSERT_TRUE(prepare(r));
    EXPECT_EQ(0u, r.run({{"x", seeded(6, 2)}}, {"h"})["h"].size());
  }
}

TEST(Lstm, Refusals) {
  const Floats w = seeded(4 * 2 * 3 + 4 * 2 * 2 + 4 * 2, 3);
  // At 6e8 the hidden size itself fits an int, but four gates give 2.4e9 rows, above 2147483647.
  // The last case passes 47 of the 48 weights needed (24 + 16 + 8).
  struct Case {
    const char* what;
    caffe::NetParameter net;
    caffe::NetParameter weights;
    int type;
  } cases[] = {
      {"height 2", lstmMessage(2, 1, 3, {2}, 2), weightMessage(w), hpc::mvrwrapper::FLOAT32},
      {"half-precision model", lstmMessage(2, 1, 3, {2}), weightMessage(w), hpc::mvrwrapper::FLOAT16},
      {"gate rows beyond int", lstmMessage(2, 1, 3, {6e8f}), weightMessage(w), hpc::mvrwrapper::FLOAT32},
      {"hidden size near 2^32", lstmMessage(2, 1, 3, {4e9f}), weightMessage(w), hpc::mvrwrapper::FLOAT32},
      {"one weight short", lstmMessage(2, 1, 3, {2}), weightMessage(Floats(w.begin(), w.end() - 1)),
       hpc::mvrwrapper::FLOAT32},
  };
  for (const Case& c : cases) {
    Runner r;
    EXPECT_FALSE(loadMessage(r, c.net, c.weights, c.type)) << c.what;
  }
  // An input whose vector length changes after the build no longer fits the
  // weights.
  Runner r;
  ASSERT_TRUE(loadMessage(r, lstmMessage(2, 1, 3, {2}), weightMessage(w)));
  ASSERT_TRUE(prepare(r));
  // reshape takes the axes innermost first, so this is I = 4 with T = 2, while the weights were
  // built for I = 3.
  r.net.getTensorByName("x")->reshape(4, 1, 1, 2);
  EXPECT_FALSE(r.net.prepare());
  r.net.getTensorByName("x")->reshape(3, 1, 5, 7);  // more steps and sequences are fine
  ASSERT_TRUE(r.net.prepare());
  expectBits(oracle(seeded(105, 4), w, 7, 5, 3, 2), r.run({{"x", seeded(105, 4)}}, {"h"})["h"]);
}

// Weights the shapes declare beyond those given are refused before any
// memory is reserved for them (here 4 x 64 gates over 2^20 inputs, 1 GB).
TEST(Lstm, DeclaredWeightsBeyondTheGivenAreRefusedBeforeReserving) {
  const int64_t inputs = int64_t{1} << 20;
  Runner r;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loadMessage(r, lstmMessage(2, 1, inputs, {64}), weightMessage(seeded(8, 3))));
  const std::string log = testing::internal::GetCapturedStderr();
  // 268435456 + 16384 + 256 = 268452096 floats. Finding this number in the log shows that the
  // weight count caused the refusal, not some other check.
  const size_t needed = 4 * 64 * static_cast<size_t>(inputs) + 4 * 64 * 64 + 4 * 64;
  EXPECT_NE(std::string::npos,
            log.find("Weights given for lstm are fewer than its shape needs: " + std::to_string(needed)))
      << log;
}

}  // namespace
}  // namespace own_test
