// Pooling against oracles written from the window, count and grouping rules.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "mvr_op_pooling.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

struct Geo {
  int N, C, H, W, oH, oW, kH, kW, sH, sW, pH, pW;
};

struct Extent {
  int first, end, count;
};

Extent extent(int start, int k, int in, int pad, int method) {
  const int pe = std::min(start + k, in + pad);
  const int first = std::max(start, 0), end = std::min(pe, in);
  return {first, end, method == 1 ? pe - start : end - first};
}

// Average of one output cell in the order the chosen variant uses.
float oracle_avg(const Geo& g, int method, const float* in, int oy, int ox) {
  const Extent ry = extent(oy * g.sH - g.pH, g.kH, g.H, g.pH, method);
  const int cs = ox * g.sW - g.pW;
  const Extent rx = extent(cs, g.kW, g.W, g.pW, method);
  const float count = static_cast<float>(rx.count * ry.count);
  const bool k3s2 = g.kH == 3 && g.kW == 3 && g.sH == 2 && g.sW == 2;
  const bool stride_variant = !k3s2 && g.sW <= 4 && g.sW >= 1 && g.kW % g.sW == 0 && g.kH % g.sH == 0;
  const int left = (g.pW + g.sW - 1) / g.sW;
  float seq = 0.0f;
  for (int y = ry.first; y < ry.end; ++y)
    for (int x = rx.first; x < rx.end; ++x) seq += in[y * g.W + x];
  if ((!k3s2 && !stride_variant) || left > g.oW) return seq / count;
  if (ry.first >= ry.end) return 0.0f / count;
  const int u = (g.W + g.pW - g.kW) / g.sW - left - 3;
  const int mid = u > 3 ? 4 * (u / 4) : 0;
  if (ox < left || ox >= left + mid) return (1.0f / count) * seq;
  float acc = 0.0f;
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + y * g.W + cs;
    if (k3s2) {
      acc = (acc + (r[0] + r[1])) + r[2];
    } else if (g.sW == 1) {
      for (int i = 0; i < g.kW; ++i) acc = acc + r[i];
    } else if (g.sW == 2) {
      for (int i = 0; i < g.kW; i += 2) acc = acc + (r[i] + r[i + 1]);
    } else if (g.sW == 3) {
      for (int i = 0; i < g.kW; i += 3) acc = (acc + r[i + 2]) + (r[i] + r[i + 1]);
    } else {
      for (int i = 0; i < g.kW; i += 4) acc = acc + ((r[i] + r[i + 1]) + (r[i + 2] + r[i + 3]));
    }
  }
  return (1.0f / count) * acc;
}

void oracle_max(const Geo& g, const float* in, int oy, int ox, float* m, int32_t* at) {
  const Extent ry = extent(oy * g.sH - g.pH, g.kH, g.H, g.pH, 2);
  const Extent rx = extent(ox * g.sW - g.pW, g.kW, g.W, g.pW, 2);
  *m = -FLT_MAX;
  *at = 0;
  for (int y = ry.first; y < ry.end; ++y)
    for (int x = rx.first; x < rx.end; ++x)
      if (*m < in[y * g.W + x]) {
        *m = in[y * g.W + x];
        *at = y * g.W + x;
      }
}

struct Case {
  int k, s, pad;
  const char* note;
  int kh = 0;  // window height when it differs from the width
};

// Shapes that reach every variant: stride 1..4 with multiples (stride 2 over
// two pairs of window columns too), 3x3 stride 2, generic (kernel not a
// multiple, stride above 4), a kernel whose height only is a multiple of the
// stride (generic: a stride-2 grouping would read past the 5-wide window)
// and a left border wider than the output.
const Case kCases[] = {
    {3, 2, 1, "3x3 s2"}, {3, 1, 1, "stride 1"}, {2, 2, 0, "stride 2"}, {4, 2, 1, "stride 2 over four columns"},
    {6, 3, 1, "stride 3"}, {4, 4, 0, "stride 4"}, {8, 4, 2, "stride 4 two groups"}, {5, 2, 2, "generic"},
    {1, 3, 0, "generic"}, {5, 2, 1, "generic, 5 wide and 4 high", 4}, {5, 5, 1, "stride above 4"},
    {8, 1, 3, "border wider than output"},
    // Rows wholly in the padding: their windows hold no input cell.
    {2, 1, 3, "padding past the window"},
};

mvr_pooling_param make_param(int method, const Case& c, bool ceil) {
  mvr_pooling_param p{};
  EXPECT_EQ(mvr_pooling_param_init(&p, method, c.kh ? c.kh : c.k, c.k, c.pad, c.pad, c.s, c.s, ceil ? 1 : 0), 0);
  return p;
}

bool output_desc(const mvr_pooling_param& p, const mvr_tensor_desc& in, mvr_tensor_desc* out) {
  size_t nd = 0, dims[6] = {};
  if (mvr_pooling_output_shape(&p, &in, &nd, dims) != 0) return false;
  if (static_cast<int64_t>(dims[0]) < 1 || static_cast<int64_t>(dims[1]) < 1 || dims[0] > 1000 || dims[1] > 1000)
    return false;
  *out = desc4(dims[0], dims[1], dims[2], dims[3]);
  return true;
}

}  // namespace

TEST(MvrPooling, AllVariantsMatchTheOracleAcrossWidthsAndThreads) {
  const int H = 6, C = 5, N = 2;
  std::vector<Context*> contexts;
  for (int t : {1, 2, 3, 4, 7}) contexts.push_back(new Context(t));
  for (const Case& cs : kCases) {
    for (int W = 1; W <= 67; ++W) {
      const mvr_tensor_desc in = desc4(W, H, C, N);
      std::vector<float> x(in.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * static_cast<float>(i)) * 3.0f + 0.1f * (i % 7);
      for (int method = 0; method < 3; ++method) {
        for (bool ceil : {false, true}) {
          const mvr_pooling_param p = make_param(method, cs, ceil);
          mvr_tensor_desc out{};
          if (!output_desc(p, in, &out)) continue;
          const Geo g{N, C, H, W, static_cast<int>(out.dims[1]), static_cast<int>(out.dims[0]), cs.kh ? cs.kh : cs.k,
                      cs.k, cs.s, cs.s, cs.pad, cs.pad};
          std::vector<float> want(out.count);
          std::vector<int32_t> want_idx(out.count);
          for (int plane = 0; plane < N * C; ++plane)
            for (int oy = 0; oy < g.oH; ++oy)
              for (int ox = 0; ox < g.oW; ++ox) {
                const size_t o = (static_cast<size_t>(plane) * g.oH + oy) * g.oW + ox;
                const float* src = x.data() + static_cast<size_t>(plane) * H * W;
                if (method == 0) oracle_max(g, src, oy, ox, &want[o], &want_idx[o]);
                else want[o] = oracle_avg(g, method, src, oy, ox);
              }
          // Every thread count on a sample of widths, one and four threads on all.
          for (size_t t = 0; t < contexts.size(); ++t) {
            if (!(t == 0 || t == 3 || W % 11 == 0 || W < 4)) continue;
            mvr_kernel_context* ctx = contexts[t]->ctx;
            int bytes = -1;
            ASSERT_EQ(mvr_pooling_workspace_size(ctx, &p, &in, &out, &bytes), 0);
            std::vector<unsigned char> ws(static_cast<size_t>(bytes) + 1);
            auto y = exact(std::vector<float>(out.count, 12345.0f));
            ASSERT_EQ(mvr_pooling_forward(ctx, &p, nullptr, &in, x.data(), nullptr, &out, y.get(), ws.data()), 0);
            for (size_t i = 0; i < out.count; ++i)
              ASSERT_TRUE(same_bits(y[i], want[i])) << cs.note << " W " << W << " method " << method << " ceil "
                                                    << ceil << " threads " << ctx->threads << " at " << i << ": "
                                                    << y[i] << " vs " << want[i];
            if (method == 0) {
              std::unique_ptr<int32_t[]> idx(new int32_t[out.count]);
              ASSERT_EQ(mvr_pooling_forward_max_index(ctx, &p, &in, x.data(), &out, y.get(), idx.get()), 0);
              for (size_t i = 0; i < out.count; ++i) {
                ASSERT_TRUE(same_bits(y[i], want[i])) << cs.note << " W " << W;
                ASSERT_EQ(idx[i], want_idx[i]) << cs.note << " W " << W << " at " << i;
              }
            }
          }
        }
      }
    }
  }
  for (Context* c : contexts) delete c;
}

// 2x2 and 3x3 stride-2 maxima over rows wide enough for the widest vector
// steps and over rows of fewer than four windows past them (the masked
// steps), on NaNs (never taken), windows of NaNs only (-FLT_MAX) and zeros of
// both signs (the first of equals kept, so the columns' order shows), against
// the oracle bit for bit.
TEST(MvrPooling, MaxOfNaNsAndSignedZeros) {
  Context one(1);
  for (const int k : {2, 3}) {
    for (const int pad : {0, 1}) {
      mvr_pooling_param p{};
      mvr_pooling_param_init(&p, 0, k, k, pad, pad, 2, 2, 0);
      for (int W : {6, 12, 14, 16, 18, 19, 22, 34, 35, 50}) {
        const int H = 4;
        const mvr_tensor_desc in = desc4(W, H, 1, 1);
        mvr_tensor_desc out{};
        ASSERT_TRUE(output_desc(p, in, &out));
        std::vector<float> x(in.count);
        // Zeros in pairs of opposite signs and every other value negative: a
        // window's maximum is mostly a zero, whose sign tells which column
        // was taken first.
        for (size_t i = 0; i < x.size(); ++i) {
          const float signed_zero = i % 2 == 0 ? -0.0f : 0.0f;
          x[i] = i % 5 == 1   ? NAN
                 : i % 4 >= 2 ? signed_zero
                              : -0.01f - std::fabs(std::sin(0.61f * static_cast<float>(i)));
        }
        for (size_t r = 0; r < static_cast<size_t>(k); ++r) x[r * W + 4] = x[r * W + 5] = x[r * W + 6] = NAN;
        const int oH = static_cast<int>(out.dims[1]), oW = static_cast<int>(out.dims[0]);
        const Geo g{1, 1, H, W, oH, oW, k, k, 2, 2, pad, pad};
        // Exactly sized: the sanitizer build sees a read past the last window.
        auto xs = exact(x);
        auto y = exact(std::vector<float>(out.count, 7.0f));
        ASSERT_EQ(mvr_pooling_forward_max(one.ctx, &p, &in, xs.get(), &out, y.get(), nullptr), 0);
        for (int oy = 0; oy < g.oH; ++oy)
          for (int ox = 0; ox < g.oW; ++ox) {
            float want = 0.0f;
            int32_t at = 0;
            oracle_max(g, x.data(), oy, ox, &want, &at);
            EXPECT_TRUE(same_bits(y[static_cast<size_t>(oy) * g.oW + ox], want))
                << "k " << k << " pad " << pad << " W " << W << " " << oy << " " << ox;
          }
        // The window of NaNs (columns 4 .. 5, or 4 .. 6).
        if (pad == 0 && g.oW > 2) {
          EXPECT_EQ(y[2], -FLT_MAX) << k << " " << W;
        }
      }
    }
  }
}

TEST(MvrPooling, WorkedValues) {
  Context one(1);
  // Output sizes the forwards are run with, from the shape query.
  const struct {
    int in, k, s, pad;
    bool ceil;
    uint64_t out;
  } sizes[] = {{112, 3, 2, 1, true, 57}, {112, 3, 2, 1, false, 56}, {4, 1, 2, 1, true, 3}, {7, 2, 2, 0, true, 4},
               {5, 1, 3, 0, true, 3}};
  for (const auto& c : sizes) {
    mvr_pooling_param p{};
    mvr_pooling_param_init(&p, 0, c.k, c.k, c.pad, c.pad, c.s, c.s, c.ceil ? 1 : 0);
    const mvr_tensor_desc in = desc4(c.in, c.in, 1, 1);
    mvr_tensor_desc out{};
    ASSERT_TRUE(output_desc(p, in, &out));
    EXPECT_EQ(out.dims[0], c.out) << c.in << " k " << c.k;
  }
  // 2x2 stride 2 ceil mode on 7x7: the last windows hold one cell, divided by 1.
  {
    mvr_pooling_param p{};
    mvr_pooling_param_init(&p, 1, 2, 2, 0, 0, 2, 2, 1);
    const mvr_tensor_desc in = desc4(7, 7, 1, 1);
    mvr_tensor_desc out{};
    ASSERT_TRUE(output_desc(p, in, &out));
    EXPECT_EQ(out.dims[0], 4u);
    std::vector<float> x(49, 1.0f);
    x[48] = 8.0f;
    std::vector<float> y(16);
    ASSERT_EQ(mvr_pooling_forward_avg(one.ctx, &p, &in, x.data(), &out, y.data()), 0);
    EXPECT_EQ(y[15], 8.0f);
    EXPECT_EQ(y[0], 1.0f);
  }
  // 3x3 stride 1 pad 1 corner: method 1 divides by 9, method 2 by 4.
  for (int method : {1, 2}) {
    mvr_pooling_param p{};
    mvr_pooling_param_init(&p, method, 3, 3, 1, 1, 1, 1, 0);
    const mvr_tensor_desc in = desc4(4, 4, 1, 1);
    std::vector<float> x(16, 9.0f), y(16);
    ASSERT_EQ(mvr_pooling_forward_avg(one.ctx, &p, &in, x.data(), &in, y.data()), 0);
    EXPECT_EQ(y[0], method == 1 ? 4.0f : 9.0f) << method;
  }
  // Equal maxima: the first in row-major order wins.
  {
    mvr_pooling_param p{};
    mvr_pooling_param_init(&p, 0, 2, 2, 0, 0, 2, 2, 0);
    const mvr_tensor_desc in = desc4(2, 2, 1, 1), out = desc4(1, 1, 1, 1);
    const float x[4] = {1.0f, 5.0f, 5.0f, 2.0f};
    float y = 0.0f;
    int32_t idx = -1;
    ASSERT_EQ(mvr_pooling_forward_max_index(one.ctx, &p, &in, x, &out, &y, &idx), 0);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(idx, 1);
  }
  // Kernel 1 stride 3 ceil mode on 5x5: windows beyond the input give
  // -FLT_MAX with index 0 and signed zeros for the averages.
  {
    const mvr_tensor_desc in = desc4(5, 5, 1, 1);
    std::vector<float> x(25, 2.0f);
    for (int method = 0; method < 3; ++method) {
      mvr_pooling_param p{};
      mvr_pooling_param_init(&p, method, 1, 1, 0, 0, 3, 3, 1);
      mvr_tensor_desc out{};
      ASSERT_TRUE(output_desc(p, in, &out));
      ASSERT_EQ(out.dims[0], 3u);
      std::vector<float> y(9);
      std::vector<int32_t> idx(9, 7);
      if (method == 0) {
        ASSERT_EQ(mvr_pooling_forward_max_index(one.ctx, &p, &in, x.data(), &out, y.data(), idx.data()), 0);
        EXPECT_EQ(y[2], -FLT_MAX);
        EXPECT_EQ(idx[2], 0);
        EXPECT_EQ(y[0], 2.0f);
      } else {
        ASSERT_EQ(mvr_pooling_forward_avg(one.ctx, &p, &in, x.data(), &out, y.data()), 0);
        EXPECT_TRUE(std::signbit(y[2]) && y[2] == 0.0f) << method;  // border: -1 x +1
        EXPECT_TRUE(!std::signbit(y[8]) && y[8] == 0.0f) << method;  // corner: -1 x -1
      }
    }
  }
}

// Ceil mode without padding: a stride far past a 6 x 5 input puts the
// second window of each axis a stride beyond it. Its factors are an end
// minus that start, so the divisor's product (about 9 x 10^14) and, with a
// stride of 2^31 - 1, the window's end are past an int; they are counted in
// 64 bits. The first window averages its four cells; the others hold none:
// -0 at the border (one negative factor), +0 at the corner, -FLT_MAX for the
// maxima. Both pooling families run the same windows.
TEST(MvrPooling, WindowsAStrideBeyondTheInputCountTheirCellsIn64Bits) {
  Context one(1);
  const mvr_tensor_desc in = desc4(6, 5, 2, 1);
  std::vector<float> x(in.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 30);
  const float first[2] = {(0.0f + 1.0f + 6.0f + 7.0f) / 4.0f, (0.0f + 1.0f + 6.0f + 7.0f) / 4.0f};
  for (size_t stride : {size_t{29999999}, size_t{2147483647}}) {
    for (int method = 0; method < 3; ++method) {
      mvr_pooling_param p{};
      ASSERT_EQ(mvr_pooling_param_init(&p, method, 2, 2, 0, 0, stride, stride, 1), 0);
      mvr_tensor_desc out{};
      ASSERT_TRUE(output_desc(p, in, &out));
      ASSERT_EQ(out.dims[0], 2u);
      ASSERT_EQ(out.dims[1], 2u);
      std::vector<float> y(out.count, 12345.0f);
      std::vector<int32_t> idx(out.count, 7);
      if (method == 0)
        ASSERT_EQ(mvr_pooling_forward_max_index(one.ctx, &p, &in, x.data(), &out, y.data(), idx.data()), 0);
      else
        ASSERT_EQ(mvr_pooling_forward_avg(one.ctx, &p, &in, x.data(), &out, y.data()), 0);
      for (int plane = 0; plane < 2; ++plane) {
        const float* c = y.data() + plane * 4;
        if (method == 0) {
          EXPECT_EQ(c[0], 7.0f) << stride;
          for (int k = 1; k < 4; ++k) EXPECT_EQ(c[k], -FLT_MAX) << stride << " cell " << k;
          continue;
        }
        EXPECT_EQ(c[0], first[plane]) << stride << " method " << method;
        EXPECT_TRUE(c[1] == 0.0f && std::signbit(c[1])) << stride << " method " << method << ": " << c[1];
        EXPECT_TRUE(c[2] == 0.0f && std::signbit(c[2])) << stride << " method " << method << ": " << c[2];
        EXPECT_TRUE(c[3] == 0.0f && !std::signbit(c[3])) << stride << " method " << method << ": " << c[3];
      }
    }
    for (int method : {0, 1}) {
      mvr_pooling_specific_param p{};
      const size_t k[2] = {2, 2}, pads[2] = {0, 0}, strides[2] = {stride, stride};
      ASSERT_EQ(mvr_pooling_specific_param_init_arrays(&p, method, 2, k, pads, strides, 2, 2), 0);
      const mvr_tensor_desc out = desc4(2, 2, 2, 1);
      std::vector<float> y(out.count, 12345.0f);
      ASSERT_EQ(mvr_pooling_specific_forward(one.ctx, &p, &in, x.data(), &out, y.data()), 0);
      EXPECT_EQ(y[0], method == 0 ? 7.0f : first[0]) << stride;
      if (method == 0) {
        EXPECT_EQ(y[3], -FLT_MAX) << stride;
      } else {
        EXPECT_TRUE(y[1] == 0.0f && std::signbit(y[1])) << stride << ": " << y[1];
        EXPECT_TRUE(y[3] == 0.0f && !std::signbit(y[3])) << stride << ": " << y[3];
      }
    }
  }
}

TEST(MvrPooling, GlobalAverageOverManyChannels) {
  // One output cell per plane: the stride-1 variant multiplies by 1/(H W),
  // the generic one (stride above 4) divides; both sum in row-major order,
  // whether planes go one by one, eight or sixteen at a time (26 channels:
  // 16, 8 and 2; 117 values a plane: a tail after whole vectors).
  const int shapes[][4] = {{7, 7, 19, 2}, {13, 9, 26, 1}};
  for (const auto& sh : shapes) {
    const int W = sh[0], H = sh[1], C = sh[2], N = sh[3], HW = W * H;
    const mvr_tensor_desc in = desc4(W, H, C, N), out = desc4(1, 1, C, N);
    std::vector<float> x(in.count);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.13f * static_cast<float>(i)) * 7.0f;
    for (int threads : {1, 3}) {
      Context ctx(threads);
      for (int stride : {1, std::max(W, H)}) {
        mvr_pooling_param p{};
        mvr_pooling_param_init(&p, 2, H, W, 0, 0, stride, stride, 0);
        std::vector<float> y(out.count);
        ASSERT_EQ(mvr_pooling_forward_avg(ctx.ctx, &p, &in, x.data(), &out, y.data()), 0);
        for (size_t plane = 0; plane < size_t(C) * N; ++plane) {
          float s = 0.0f;
          for (int i = 0; i < HW; ++i) s += x[plane * HW + i];
          const float want = stride == 1 ? (1.0f / float(HW)) * s : s / float(HW);
          ASSERT_TRUE(same_bits(y[plane], want)) << plane << " stride " << stride << " " << W << "x" << H;
        }
      }
    }
  }
}

TEST(MvrPooling, WorkspaceQueriesAndStatuses) {
  Context one(1), four(4);
  mvr_pooling_param p{};
  mvr_pooling_param_init(&p, 0, 3, 3, 1, 1, 2, 2, 0);
  const mvr_tensor_desc in = desc4(16, 16, 6, 5), out = desc4(8, 8, 6, 5);
  int bytes = -1;
  ASSERT_EQ(mvr_pooling_max_workspace_size(one.ctx, &p, &in, &out, &bytes), 0);
  EXPECT_EQ(bytes, 16 + 16 * (17 * 17 + 8 * 8));
  ASSERT_EQ(mvr_pooling_max_workspace_size(four.ctx, &p, &in, &out, &bytes), 0);
  EXPECT_EQ(bytes, 16 + 4 * 16 * (17 * 17 + 8 * 8) + 80 * 2);
  mvr_pooling_param p2{};
  mvr_pooling_param_init(&p2, 0, 2, 2, 0, 0, 2, 2, 0);
  ASSERT_EQ(mvr_pooling_max_workspace_size(one.ctx, &p2, &in, &out, &bytes), 0);
  EXPECT_EQ(bytes, 16 + 80 * 64);
  mvr_pooling_param p3{};
  mvr_pooling_param_init(&p3, 1, 3, 3, 1, 1, 2, 2, 0);
  ASSERT_EQ(mvr_pooling_workspace_size(one.ctx, &p3, &in, &out, &bytes), 0);
  EXPECT_EQ(bytes, 0);
  ASSERT_EQ(mvr_pooling_max_index_workspace_size(one.ctx, &p, &in, &out, &bytes), 0);
  EXPECT_EQ(bytes, static_cast<int>(4 * out.count));
  bytes = 77;
  EXPECT_EQ(mvr_pooling_max_workspace_size(nullptr, &p, &in, &out, &bytes), 7);
  EXPECT_EQ(mvr_pooling_max_index_workspace_size(one.ctx, nullptr, &in, &out, &bytes), 7);
  EXPECT_EQ(mvr_pooling_workspace_size(one.ctx, &p, &in, nullptr, &bytes), 7);
  EXPECT_EQ(bytes, 77);
  // Sizes beyond an int are refused with status 1, never wrapped: 3 x 3 on a
  // 5180 x 5180 input (2590 x 2590 out) fits on one thread and not on four;
  // 2 x 2 at 5200 x 5200 out; the index size past 2^29 cells.
  const mvr_tensor_desc big_in = desc4(5180, 5180, 1, 1), big_out = desc4(2590, 2590, 1, 1);
  const int64_t cells = int64_t{8 * 648 + 1} * (8 * 648 + 1) + int64_t{4 * 648} * (4 * 648);
  ASSERT_EQ(mvr_pooling_max_workspace_size(one.ctx, &p, &big_in, &big_out, &bytes), 0);
  EXPECT_EQ(bytes, 16 + 16 * cells);
  bytes = 77;
  EXPECT_EQ(mvr_pooling_max_workspace_size(four.ctx, &p, &big_in, &big_out, &bytes), 1);
  const mvr_tensor_desc wide_in = desc4(10400, 10400, 1, 1), wide_out = desc4(5200, 5200, 1, 1);
  EXPECT_EQ(mvr_pooling_max_workspace_size(one.ctx, &p2, &wide_in, &wide_out, &bytes), 1);
  const mvr_tensor_desc many = desc4(1 << 15, 1 << 14, 2, 1);  // 2^30 cells
  EXPECT_EQ(mvr_pooling_max_index_workspace_size(one.ctx, &p, &in, &many, &bytes), 1);
  EXPECT_EQ(bytes, 77);
  const mvr_tensor_desc f16 = desc4(16, 16, 6, 5, MVR_FLOAT16);
  float dummy[1];
  EXPECT_EQ(mvr_pooling_forward_max(one.ctx, &p, &f16, dummy, &out, dummy, nullptr), 1);
  EXPECT_EQ(mvr_pooling_forward_avg(one.ctx, &p3, &f16, dummy, &out, dummy), 1);
  // The average forward does nothing for the maximum's method.
  const std::vector<float> x(in.count, 1.0f);
  auto y = exact(std::vector<float>(out.count, -3.0f));
  EXPECT_EQ(mvr_pooling_forward_avg(one.ctx, &p, &in, x.data(), &out, y.get()), 0);
  for (size_t i = 0; i < out.count; ++i) ASSERT_EQ(y[i], -3.0f) << i;
  // Nor does any forward on a context of no threads.
  const mvr_kernel_context none{0, nullptr, nullptr};
  std::vector<int32_t> idx(out.count, -5);
  EXPECT_EQ(mvr_pooling_forward_avg(&none, &p3, &in, x.data(), &out, y.get()), 0);
  EXPECT_EQ(mvr_pooling_forward_max(&none, &p, &in, x.data(), &out, y.get(), nullptr), 0);
  EXPECT_EQ(mvr_pooling_forward_max_index(&none, &p, &in, x.data(), &out, y.get(), idx.data()), 0);
  for (size_t i = 0; i < out.count; ++i) ASSERT_TRUE(y[i] == -3.0f && idx[i] == -5) << i;
}

TEST(MvrPoolingSpecific, LaneSumsAndWorkedValues) {
  Context one(1);
  // Requested sizes from a table of inputs; the average against a four-lane oracle.
  const struct {
    size_t in, want;
  } rows[] = {{7, 3}, {8, 3}, {9, 3}, {13, 2}, {20, 3}, {67, 5}};
  for (const auto& r : rows) {
    for (int method : {0, 1}) {
      mvr_pooling_specific_param p{};
      const size_t dims[2] = {r.in, r.in};
      ASSERT_EQ(mvr_pooling_specific_param_init(&p, dims, method, r.want, r.want), 0);
      const mvr_tensor_desc in = desc4(r.in, r.in, 2, 1);
      size_t nd = 0, od[6] = {};
      ASSERT_EQ(mvr_pooling_specific_output_shape(&p, &in, &nd, od), 0);
      ASSERT_EQ(od[0], r.want) << r.in;
      const mvr_tensor_desc out = desc4(od[0], od[1], 2, 1);
      std::vector<float> x(in.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.91f * static_cast<float>(i)) * 5.0f;
      auto y = exact(std::vector<float>(out.count));
      size_t bytes = 9;
      ASSERT_EQ(mvr_pooling_specific_workspace_size(one.ctx, &p, &in, &out, &bytes), 0);
      EXPECT_EQ(bytes, 0u);
      ASSERT_EQ(mvr_pooling_specific_forward(one.ctx, &p, &in, x.data(), &out, y.get()), 0);
      const int W = static_cast<int>(r.in), k = static_cast<int>(p.kernel_w), pad = static_cast<int>(p.pad_w);
      for (int plane = 0; plane < 2; ++plane)
        for (int oy = 0; oy < static_cast<int>(od[1]); ++oy)
          for (int ox = 0; ox < static_cast<int>(od[0]); ++ox) {
            const float* src = x.data() + plane * W * W;
            const Extent ry = extent(oy * k - pad, k, W, pad, 1), rx = extent(ox * k - pad, k, W, pad, 1);
            float want;
            if (method == 0) {
              want = -FLT_MAX;
              for (int yy = ry.first; yy < ry.end; ++yy)
                for (int xx = rx.first; xx < rx.end; ++xx) want = std::max(want, src[yy * W + xx]);
            } else {
              float t = 0, l[4] = {0, 0, 0, 0};
              for (int yy = ry.first; yy < ry.end; ++yy) {
                int xx = rx.first;
                if (rx.end - rx.first >= 4)
                  for (; xx + 4 <= rx.end; xx += 4)
                    for (int j = 0; j < 4; ++j) l[j] += src[yy * W + xx + j];
                for (; xx < rx.end; ++xx) t += src[yy * W + xx];
              }
              want = (t + (l[3] + (l[2] + (l[0] + l[1])))) / static_cast<float>(rx.count * ry.count);
            }
            const float got = y[(plane * od[1] + oy) * od[0] + ox];
            ASSERT_TRUE(same_bits(got, want)) << r.in << " method " << method << " " << oy << "," << ox;
          }
    }
  }
  // Border window with pad 1 and kernel 3 divides by 9.
  mvr_pooling_specific_param p{};
  const size_t dims[2] = {7, 7};
  mvr_pooling_specific_param_init(&p, dims, 1, 3, 3);
  EXPECT_EQ(p.pad_w, 1u);
  const mvr_tensor_desc in = desc4(7, 7, 1, 1), out = desc4(3, 3, 1, 1);
  std::vector<float> x(49, 9.0f), y(9);
  ASSERT_EQ(mvr_pooling_specific_forward(one.ctx, &p, &in, x.data(), &out, y.data()), 0);
  EXPECT_EQ(y[0], 4.0f);
  const mvr_tensor_desc f16 = desc4(7, 7, 1, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_pooling_specific_forward(one.ctx, &p, &f16, x.data(), &out, y.data()), 1);
}
