/*
 * Checks the LSTM and GRU forward calls against a plain double-precision model of the same cells.
 * A Net holds the sizes and picks the cell; reference() computes the expected states step by step,
 * while run() queries the workspace, allocates it and calls the kernel. Both take the same flat
 * arrays in the same argument order, so a test can hand one data set to each and compare element
 * by element. Two further tests need no reference: one has a result known in advance, the other
 * expects a refusal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvr_op3_recurrent.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

// Sizes of one case: i inputs per step, n sequences, t steps, h state values. g() is the number of
// gate blocks, so weights and biases have g() * h rows: 20 for an LSTM with h = 5, 15 for a GRU.
struct Net {
  int i, n, t, h;
  bool lstm;
  int g() const { return lstm ? 4 : 3; }
};

double sig(double v) { return 1.0 / (std::exp(-v) + 1.0); }

// Double-precision reference of both cells with markers and a static input.
std::vector<double> reference(const Net& s, const std::vector<float>& x, const float* markers, const float* stat,
                              const std::vector<float>& wh, const std::vector<float>& b, const std::vector<float>& wx,
                              const std::vector<float>& ws) {
  const int gh = s.g() * s.h;
  std::vector<double> out(static_cast<size_t>(s.t) * s.n * s.h), cell(out.size());
  for (int t = 0; t < s.t; ++t)
    for (int n = 0; n < s.n; ++n) {
      // Step 0 starts from zero whatever its marker says. Later steps keep the state only for a
      // marker above 0, and null markers mean the state is kept throughout.
      const bool carry = t > 0 && (markers == nullptr || markers[t * s.n + n] > 0.0f);
      std::vector<double> hp(s.h, 0.0), cp(s.h, 0.0), pre(gh), rec(gh);
      if (carry)
        for (int k = 0; k < s.h; ++k) {
          hp[k] = out[((t - 1) * s.n + n) * s.h + k];
          cp[k] = cell[((t - 1) * s.n + n) * s.h + k];
        }
      // The input part with the bias (pre) and the recurrent part (rec) stay apart because the GRU
      // scales only the recurrent part by its reset gate.
      for (int r = 0; r < gh; ++r) {
        double p = b[r], q = 0.0;
        for (int j = 0; j < s.i; ++j) p += static_cast<double>(x[(t * s.n + n) * s.i + j]) * wx[r * s.i + j];
        // The static input has one row per sequence and no step index, so the same values are
        // added at every step.
        if (stat)
          for (int j = 0; j < s.i; ++j) p += static_cast<double>(stat[n * s.i + j]) * ws[r * s.i + j];
        for (int j = 0; j < s.h; ++j) q += hp[j] * wh[r * s.h + j];
        pre[r] = p;
        rec[r] = q;
      }
      for (int k = 0; k < s.h; ++k) {
        const size_t at = (static_cast<size_t>(t) * s.n + n) * s.h + k;
        if (s.lstm) {
          // The LSTM rows come in blocks of h: input gate, forget gate, output gate, candidate.
          const double ig = sig(pre[k] + rec[k]), fg = sig(pre[s.h + k] + rec[s.h + k]);
          const double og = sig(pre[2 * s.h + k] + rec[2 * s.h + k]), cg = std::tanh(pre[3 * s.h + k] + rec[3 * s.h + k]);
          cell[at] = cg * ig + fg * cp[k];
          out[at] = og * std::tanh(cell[at]);
        } else {
          const double z = sig(rec[k] + pre[k]), r = sig(rec[s.h + k] + pre[s.h + k]);
          // The reset gate multiplies the finished recurrent product, not the previous state
          // before the product. The two orders give different results.
          const double c = std::tanh(pre[2 * s.h + k] + rec[2 * s.h + k] * r);
          // z weights the old state and 1 - z the candidate, so z = 1 keeps the state.
          out[at] = z * hp[k] + c * (1.0 - z);
        }
      }
    }
  return out;
}

std::vector<float> run(const Net& s, const std::vector<float>& x, const float* markers, const float* stat,
                       const std::vector<float>& wh, const std::vector<float>& b, const std::vector<float>& wx,
                       const std::vector<float>& ws) {
  auto ctx = make_context(1);
  const mvr_tensor_desc xd = desc4(1, s.i, s.n, s.t), od = desc4(1, s.h, s.n, s.t), any = desc2(1, 1);
  size_t bytes = 0;
  auto query = s.lstm ? mvr_sllstm_workspace_size : mvr_slgrnn_workspace_size;
  // EXPECT is used here because ASSERT needs a function returning void; after a failure run()
  // therefore goes on.
  EXPECT_EQ(query(ctx.get(), &xd, nullptr, nullptr, &od, &bytes), 0);
  std::vector<char> ws_buf(bytes);
  // Both cells give values within -1 to 1, so an element left at -9 fails the comparison.
  std::vector<float> out(static_cast<size_t>(s.t) * s.n * s.h, -9.0f);
  auto fwd = s.lstm ? mvr_sllstm_forward : mvr_slgrnn_forward;
  // One 1x1 descriptor serves markers, static input, weights and biases; only xd and od carry the
  // real sizes.
  EXPECT_EQ(fwd(ctx.get(), &xd, x.data(), &any, markers, &any, stat, &any, wh.data(), &any, b.data(), &any, wx.data(),
                &any, ws.data(), &od, out.data(), ws_buf.data()),
            0);
  return out;
}

}  // namespace

TEST(Ops3Recurrent, LstmAndGruAgainstReferenceWithMarkersAndStaticInput) {
  for (bool lstm : {true, false}) {
    const Net s{3, 2, 4, 5, lstm};
    const int gh = s.g() * s.h;
    auto x = random_floats(static_cast<size_t>(s.t) * s.n * s.i, 70);
    auto wh = random_floats(static_cast<size_t>(gh) * s.h, 71), b = random_floats(gh, 72);
    auto wx = random_floats(static_cast<size_t>(gh) * s.i, 73), ws = random_floats(static_cast<size_t>(gh) * s.i, 74);
    auto stat = random_floats(static_cast<size_t>(s.n) * s.i, 75);
    // Sequence 1 restarts at step 2.
    const float markers[8] = {0, 0, 1, 1, 1, 0, 1, 1};
    // Variant 0 has neither option, 1 adds the markers, 2 adds the static input on top of them.
    for (int variant = 0; variant < 3; ++variant) {
      const float* m = variant >= 1 ? markers : nullptr;
      const float* st = variant == 2 ? stat.data() : nullptr;
      auto got = run(s, x, m, st, wh, b, wx, ws);
      auto want = reference(s, x, m, st, wh, b, wx, ws);
      for (size_t k = 0; k < got.size(); ++k) ASSERT_NEAR(got[k], want[k], 2e-5) << lstm << " " << variant << " " << k;
    }
  }
}

TEST(Ops3Recurrent, GruWithSaturatedUpdateGateKeepsState) {
  // A huge update-gate bias makes z = 1: h stays at its zero start.
  const Net s{2, 1, 3, 2, false};
  auto x = random_floats(6, 80), wh = random_floats(12, 81), wx = random_floats(12, 82);
  std::vector<float> ws(12, 0.0f);
  std::vector<float> b(6, 0.0f);
  // Rows 0 and 1 are the update gate for h = 2. The inputs shift the sum by at most 2, so it stays
  // near 100 and 1 - z rounds to 0.
  b[0] = b[1] = 100.0f;
  for (float v : run(s, x, nullptr, nullptr, wh, b, wx, ws)) EXPECT_EQ(v, 0.0f);
}

TEST(Ops3Recurrent, NonFloatInputIsNotSupported) {
  auto ctx = make_context(1);
  const mvr_tensor_desc xd = desc4(1, 2, 1, 1, 91), od = desc4(1, 2, 1, 1);
  size_t bytes = 0;
  EXPECT_EQ(mvr_sllstm_workspace_size(ctx.get(), &xd, nullptr, nullptr, &od, &bytes), 1);
  // All pointers but the context and the two descriptors are null, so the type must be refused
  // before they matter.
  EXPECT_EQ(mvr_slgrnn_forward(ctx.get(), &xd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, &od, nullptr, nullptr),
            1);
}
