// Recurrent layers: weight shapes and counts, shapes and refusals, GRU
// against a scalar reference and the SLGRNN kernel, SLGRNN and SLLSTM
// against their kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "layer_cases.h"
#include "mvr_op3_recurrent.h"
#include "mvrwrapper/x86_arm/layers/gru_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/slgrnn_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/sllstm_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::Dims;

// One row per net. The top dims and the weight figure count only when status is 0, so refused rows
// leave them empty.
struct CountCase {
  const char* layer;
  std::map<std::string, Dims> inputs;
  int status;
  Dims top;
  size_t weights;
};

TEST(RecurrentLayers, ShapesWeightCountsAndRefusals) {
  // The weight figures equal numbers of values. GRU flattens the first two input dims, so I = 8 *
  // 4 = 32, and one direction with H = 16 holds 3 * 16 * 32 + 3 * 16 * 16 + 6 * 16 = 2400; two
  // directions double that. SLGRNN with I = 64 and H = 32 holds 3072 + 96 + 6144 = 9312, and its
  // third bottom adds another 6144. SLLSTM has four gate blocks instead of three, which gives
  // 12416.
  const CountCase cases[] = {
      {R"(type: "GRU" bottom: "a" top: "t")", {{"a", {8, 4, 2, 10}}}, 7, {}, 0},
      {R"(type: "GRU" bottom: "a" top: "t" top: "s" gru_param { hidden_size: 16 bidirectional: true })",
       {{"a", {8, 4, 2, 10}}}, 0, {16, 2, 2, 10}, 4800},
      {R"(type: "GRU" bottom: "a" top: "t" gru_param { hidden_size: 16 })", {{"a", {8, 4, 2, 10}}}, 0,
       {16, 1, 2, 10}, 2400},
      {R"(type: "GRU" bottom: "a" bottom: "h" top: "t" gru_param { hidden_size: 16 })",
       {{"a", {8, 4, 2, 10}}, {"h", {16, 2, 1, 1}}}, 9, {}, 0},
      {R"(type: "SLGRNN" bottom: "a" bottom: "c" top: "t" recurrent_param { num_output: 32 })",
       {{"a", {1, 64, 3, 20}}, {"c", {3, 20}}}, 0, {1, 32, 3, 20}, 9312},
      {R"(type: "SLGRNN" bottom: "a" bottom: "c" bottom: "s" top: "t" recurrent_param { num_output: 32 })",
       {{"a", {1, 64, 3, 20}}, {"c", {3, 20}}, {"s", {64, 3}}}, 0, {1, 32, 3, 20}, 15456},
      {R"(type: "SLLSTM" bottom: "a" bottom: "c" top: "t" recurrent_param { num_output: 32 })",
       {{"a", {1, 64, 3, 20}}, {"c", {3, 20}}}, 0, {1, 32, 3, 20}, 12416},
      {R"(type: "SLGRNN" bottom: "a" top: "t" recurrent_param { num_output: 32 })", {{"a", {2, 64, 3, 20}}}, 9, {},
       0},
  };
  for (const CountCase& c : cases) {
    std::vector<std::string> names;
    for (const auto& i : c.inputs) names.push_back(i.first);
    const auto loaded =
        mvr_test::loadNet(mvr_test::declareInputs(names) + "layer { name: \"l\" " + c.layer + " }", c.inputs);
    EXPECT_EQ(c.status, loaded.status) << c.layer;
    // Stops after the status check when a refusal was expected or the load failed, so the layer is
    // read only after a successful load.
    if (c.status != 0 || loaded.status != 0) continue;
    EXPECT_EQ(c.top, loaded.topDims("t")) << c.layer;
    EXPECT_EQ(c.weights, loaded.layer()->weightByteSize()) << c.layer;
  }
  // The state top drops the time axis and is laid out (H, B, D). Batch and direction are both 2
  // here, so this shape alone does not show their order.
  const auto bidi = mvr_test::loadNet(mvr_test::declareInputs({"a"}) + R"(layer { name: "l" type: "GRU" bottom: "a"
      top: "t" top: "s" gru_param { hidden_size: 16 bidirectional: true } })",
                                      {{"a", {8, 4, 2, 10}}});
  EXPECT_EQ((Dims{16, 2, 2}), bidi.topDims("s"));

  // From the message: a negative hidden size is refused; bidirectional only
  // when set.
  caffe::LayerParameter m;
  m.set_name("l");
  m.set_type("GRU");
  m.add_bottom("a");
  m.add_top("t");
  // One message is edited and loaded three times, so the name, type, bottom and top carry over and
  // only hidden_size and bidirectional change.
  m.mutable_gru_param()->set_hidden_size(-4);
  EXPECT_EQ(7, mvr_test::loadMessage(m, {{"a", {4, 1, 1, 3}}}).status);
  m.mutable_gru_param()->set_hidden_size(5);
  const auto fromMessage = mvr_test::loadMessage(m, {{"a", {4, 1, 1, 3}}});
  ASSERT_EQ(0, fromMessage.status);
  EXPECT_FALSE(static_cast<GRUParameterX86_ARM*>(fromMessage.layer())->bidirectional);
  // I = 4 and 3 * H = 15, so W has 60 values, R has 75 and the two biases have 30, 165 in all. The
  // bidirectional load below needs 330.
  EXPECT_EQ(4u * 15 + 5 * 15 + 30, fromMessage.layer()->weightByteSize());
  m.mutable_gru_param()->set_bidirectional(true);
  const auto both = mvr_test::loadMessage(m, {{"a", {4, 1, 1, 3}}});
  ASSERT_EQ(0, both.status);
  EXPECT_TRUE(static_cast<GRUParameterX86_ARM*>(both.layer())->bidirectional);
  EXPECT_EQ(2 * (4u * 15 + 5 * 15 + 30), both.layer()->weightByteSize());
  EXPECT_EQ((Dims{5, 2, 1, 3}), both.topDims("t"));
}

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// Scalar GRU of one direction over (I, B, T) input, weights laid out as the
// layer loads them; writes (H, D, B, T) output at direction d and the last h.
void referenceGRU(const std::vector<float>& x, const float* w, size_t I, size_t H, size_t B, size_t T, size_t D,
                  size_t d, const float* h0, std::vector<float>& out, float* last) {
  // One direction's block is W (3H rows of I), R (3H rows of H), then two biases of 3H each. Rows
  // come in groups of H: update gate, reset gate, new state.
  const float* W = w;
  const float* R = W + 3 * H * I;
  const float* b1 = R + 3 * H * H;
  const float* b2 = b1 + 3 * H;
  for (size_t b = 0; b < B; ++b) {
    std::vector<float> h(H, 0.0f);
    // The starting state is indexed with direction outermost, then item, then H values. Without h0
    // the state starts at zero.
    if (h0 != nullptr) h.assign(h0 + (d * B + b) * H, h0 + (d * B + b + 1) * H);
    for (size_t s = 0; s < T; ++s) {
      // Direction 1 walks the steps backwards. With T = 4, s = 0 reads t = 3.
      const size_t t = d == 0 ? s : T - 1 - s;
      std::vector<float> P(3 * H), Q(3 * H);
      for (size_t r = 0; r < 3 * H; ++r) {
        double p = b1[r], q = b2[r];
        for (size_t i = 0; i < I; ++i) p += double(W[r * I + i]) * x[(t * B + b) * I + i];
        // All 3H recurrent sums are taken from the previous step's h, so they must be finished
        // before the loop below starts overwriting h.
        for (size_t i = 0; i < H; ++i) q += double(R[r * H + i]) * h[i];
        P[r] = static_cast<float>(p);
        Q[r] = static_cast<float>(q);
      }
      for (size_t j = 0; j < H; ++j) {
        const float z = sigmoid(P[j] + Q[j]), r = sigmoid(P[H + j] + Q[H + j]);
        // The reset gate scales the whole recurrent sum, its bias included. That is why P and Q
        // are kept apart until here, and why the two biases cannot simply be added together for
        // this row group.
        const float n = std::tanh(P[2 * H + j] + r * Q[2 * H + j]);
        h[j] = z * h[j] + (1 - z) * n;
        // Written at t, not s, so both directions line up with the input's time. With B = 2, D = 2
        // and H = 5, step 1, item 0, direction 1 starts at ((1 * 2 + 0) * 2 + 1) * 5 = 25.
        out[((t * B + b) * D + d) * H + j] = h[j];
      }
    }
    if (last != nullptr) std::memcpy(last + (d * B + b) * H, h.data(), H * sizeof(float));
  }
}

void expectNear(const std::vector<float>& expected, const std::vector<float>& got, float tol, const char* what) {
  // A fatal failure returns from this helper only, which keeps the loop from indexing past a
  // shorter vector; the calling test goes on.
  ASSERT_EQ(expected.size(), got.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(expected[i], got[i], tol) << what << " " << i;
}

TEST(RecurrentLayers, BidirectionalGRUWithStatesMatchesAScalarReference) {
  const size_t I = 6, H = 5, B = 2, T = 4, D = 2;
  const size_t perSet = 3 * H * I + 3 * H * H + 6 * H;
  std::vector<float> w = mvr_test::seededValues(2 * perSet, 31);
  // Scaled before runLayer receives w, so the layer and the reference work from the same values.
  for (float& v : w) v *= 0.5f;
  mvr_test::LayerRun r = mvr_test::runLayer(
      R"(type: "GRU" bottom: "a" bottom: "h" top: "t" top: "s" gru_param { hidden_size: 5 bidirectional: true })",
      {{"a", {3, 2, B, T}}, {"h", {H, B, D}}}, 7, {{"l", w}});
  ASSERT_TRUE(r.ok);
  // A lower bound, not an exact size: (10 + 120 + 15) floats, or 580 bytes, for these dimensions.
  EXPECT_GE(mvr_test::layerOf(*r.net)->workspaceSize, (B * H + T * B * 3 * H + 3 * H) * sizeof(float));
  ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
  std::vector<float> out(H * D * B * T), last(H * B * D);
  // Each direction reads its own set of 195 weights and fills only its own slots of out and last,
  // so both calls are needed before comparing.
  for (size_t d = 0; d < D; ++d)
    referenceGRU(r.in["a"], w.data() + d * perSet, I, H, B, T, D, d, r.data("h"), out, last.data());
  expectNear(out, mvr_test::readTensor(*r.net, "t"), 1e-5f, "output");
  expectNear(last, mvr_test::readTensor(*r.net, "s"), 1e-5f, "state");
}

TEST(RecurrentLayers, OneWayGRUEqualsTheSlgrnnKernel) {
  const size_t I = 7, H = 6, B = 3, T = 5;
  std::vector<float> w = mvr_test::seededValues(3 * H * I + 3 * H * H + 6 * H, 41);
  // The kernel takes a single bias. A nonzero recurrent bias would be scaled by the reset gate and
  // have no counterpart there, so the last 18 values are cleared.
  std::fill(w.end() - 3 * H, w.end(), 0.0f);  // Rb = 0
  mvr_test::LayerRun r =
      mvr_test::runLayer(R"(type: "GRU" bottom: "a" top: "t" gru_param { hidden_size: 6 })", {{"a", {I, 1, B, T}}},
                         3, {{"l", w}});
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));

  mvr_tensor_desc x, wh, bias, wx, out;
  // The layer's input is (I, 1, B, T) and the kernel's is (1, I, B, T). The extent of 1 leaves the
  // element order the same, so one buffer serves both.
  mvr_tensor_desc_init_4d(FLOAT32, 1, I, B, T, &x);
  mvr_tensor_desc_init_2d(FLOAT32, H, 3 * H, &wh);
  mvr_tensor_desc_init_1d(FLOAT32, 3 * H, &bias);
  mvr_tensor_desc_init_2d(FLOAT32, I, 3 * H, &wx);
  mvr_tensor_desc_init_4d(FLOAT32, 1, H, B, T, &out);
  const float* W = w.data();
  const float* R = W + 3 * H * I;
  const float* b1 = R + 3 * H * H;
  mvr_kernel_context* ctx = r.loaded.layer()->context;
  size_t bytes = 0;
  ASSERT_EQ(0, mvr_slgrnn_workspace_size(ctx, &x, nullptr, nullptr, &out, &bytes));
  std::vector<unsigned char> ws(bytes);
  std::vector<float> expected(H * B * T);
  // The kernel takes recurrent weights, bias, then input weights, whereas the GRU layer stores W
  // first; the pointers are passed in the kernel's order.
  ASSERT_EQ(0, mvr_slgrnn_forward(ctx, &x, r.data("a"), nullptr, nullptr, nullptr, nullptr, &wh, R, &bias, b1, &wx, W,
                                  nullptr, nullptr, &out, expected.data(), ws.data()));
  expectNear(expected, mvr_test::readTensor(*r.net, "t"), 1e-5f, "slgrnn");
}

TEST(RecurrentLayers, SlgrnnAndSllstmMatchTheirKernels) {
  const size_t I = 5, H = 4, B = 2, T = 6;
  for (const char* type : {"SLGRNN", "SLLSTM"}) {
    const size_t G = std::string(type) == "SLGRNN" ? 3 : 4;
    for (size_t bottomsUsed = 1; bottomsUsed <= 3; ++bottomsUsed) {
      std::map<std::string, Dims> inputs = {{"a", {1, I, B, T}}};
      std::string layer = std::string("type: \"") + type + "\" bottom: \"a\"";
      if (bottomsUsed >= 2) {
        inputs["b"] = {B, T};
        layer += " bottom: \"b\"";
      }
      if (bottomsUsed >= 3) {
        inputs["c"] = {I, B};
        layer += " bottom: \"c\"";
      }
      layer += " top: \"t\" recurrent_param { num_output: 4 }";
      // Order in w: recurrent, bias, input, then static weights if there is a third bottom. For
      // SLGRNN that is 48 + 12 + 60 = 120 values, or 180 with the static block.
      const size_t count = G * H * H + G * H + G * H * I + (bottomsUsed >= 3 ? G * H * I : 0);
      const std::vector<float> w = mvr_test::seededValues(count, 51);
      mvr_test::LayerRun r = mvr_test::runLayer(layer, inputs, 5, {{"l", w}});
      ASSERT_TRUE(r.ok) << layer;
      if (bottomsUsed >= 2) {
        // Flags: item 1 restarts at step 3.
        std::vector<float> flags(B * T, 1.0f);
        flags[3 * B + 1] = 0.0f;
        // Both the kept copy and the net's input are replaced, before the forward run, so the
        // direct kernel call and the layer see the same flags.
        r.in["b"] = flags;
        mvr_test::setInput(*r.net, "b", flags);
      }
      ASSERT_EQ(0, mvr_test::forwardStatus(*r.net)) << layer;
      const auto* p = static_cast<SlRecurrentParameterCommon*>(r.loaded.layer());
      const Layer* l = mvr_test::layerOf(*r.net);
      std::vector<unsigned char> ws(l->workspaceSize);
      std::vector<float> expected(H * B * T);
      auto d = [&](const char* n) { return &r.net->getTensorByName(n)->desc; };
      const bool hasB = bottomsUsed >= 2, hasC = bottomsUsed >= 3;
      // The two kernels share one signature, so a single call below covers both types, with null
      // for each absent bottom.
      const auto run = G == 3 ? mvr_slgrnn_forward : mvr_sllstm_forward;
      ASSERT_EQ(0, run(p->context, d("a"), r.data("a"), hasB ? d("b") : nullptr, hasB ? r.data("b") : nullptr,
                       hasC ? d("c") : nullptr, hasC ? r.data("c") : nullptr, &p->recurrentWeights.desc, w.data(),
                       &p->bias.desc, w.data() + G * H * H, &p->inputWeights.desc, w.data() + G * H * H + G * H,
                       hasC ? &p->staticWeights.desc : nullptr, hasC ? w.data() + G * H * H + G * H + G * H * I : nullptr,
                       d("t"), expected.data(), ws.data()));
      const std::vector<float> got = mvr_test::readTensor(*r.net, "t");
      // Compared bit for bit, with no tolerance, because the direct call uses the layer's own
      // descriptors and the same weights.
      EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), expected.size() * 4)) << layer;
    }
  }
}

TEST(RecurrentLayers, HalfPrecisionModelsAreRefused) {
  for (const char* layer : {R"(type: "SLLSTM" bottom: "a" top: "t" recurrent_param { num_output: 4 })",
                            R"(type: "GRU" bottom: "a" top: "t" gru_param { hidden_size: 4 })"}) {
    auto loaded = mvr_test::loadNet(mvr_test::declareInputs({"a"}) + "layer { name: \"l\" " + layer + " }",
                                    {{"a", {1, 5, 2, 3}}}, {}, FLOAT16);
    // Loading half-precision input succeeds; the refusal comes only when the model is prepared.
    ASSERT_EQ(0, loaded.status) << layer;
    EXPECT_EQ(1, mvr_test::prepareStatus(*loaded.model)) << layer;
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
