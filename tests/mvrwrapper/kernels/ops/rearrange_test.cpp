// Concat, Crop, Slice, Permute, Reverse, Tile, Exchange and the sub-pixel
// shuffles against index oracles.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "mvr_op_rearrange.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

float nan_payload(uint32_t payload) {
  const uint32_t bits = 0x7fc00000u | payload;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Element of the concat of two tensors of dims d0 and d1 along axis at
// output coordinates co (w, h, c, n): which input, and its element index.
std::pair<bool, uint64_t> concat_source(const uint64_t* d0, const uint64_t* d1, size_t axis, uint64_t* co) {
  const bool first = co[axis] < d0[axis];
  const uint64_t* dd = first ? d0 : d1;
  if (!first) co[axis] -= d0[axis];
  return {first, ((co[3] * dd[2] + co[2]) * dd[1] + co[1]) * dd[0] + co[0]};
}

}  // namespace

// The large shape splits over the pool, its parts cutting runs anywhere.
TEST(MvrConcat, EveryAxisAndThreadCountWithBitExactCopies) {
  const uint64_t shapes[2][4] = {{3, 2, 2, 2}, {33, 17, 9, 2}};
  for (int threads : {1, 2, 3, 4, 7}) {
    Context ctx(threads);
    for (const uint64_t* shape : shapes)
      for (size_t axis = 0; axis < 4; ++axis) {
        uint64_t d0[4], d1[4], od[4];
        std::memcpy(d0, shape, sizeof d0);
        std::memcpy(d1, shape, sizeof d1);
        d1[axis] = 3;
        std::memcpy(od, shape, sizeof od);
        od[axis] = d0[axis] + d1[axis];
        const mvr_tensor_desc a = desc4(d0[0], d0[1], d0[2], d0[3]), b = desc4(d1[0], d1[1], d1[2], d1[3]);
        const mvr_tensor_desc out = desc4(od[0], od[1], od[2], od[3]);
        std::vector<float> xa(a.count), xb(b.count);
        for (size_t i = 0; i < xa.size(); ++i) xa[i] = nan_payload(static_cast<uint32_t>(i + 1));
        for (size_t i = 0; i < xb.size(); ++i) xb[i] = 100.0f + static_cast<float>(i);
        const mvr_tensor_desc* descs[2] = {&a, &b};
        const float* data[2] = {xa.data(), xb.data()};
        auto y = exact(std::vector<float>(out.count, -1.0f));
        ASSERT_EQ(mvr_concat_forward(ctx.ctx, axis, nullptr, 2, descs, data, nullptr, &out, y.get()), 0);
        // Blending, 2 x + 0.5 y, of xb beside itself.
        const float two = 2.0f, half = 0.5f;
        const float* twice[2] = {xb.data(), xb.data()};
        const mvr_tensor_desc* bb[2] = {&b, &b};
        uint64_t od2[4];
        std::memcpy(od2, d1, sizeof od2);
        od2[axis] = 2 * d1[axis];
        const mvr_tensor_desc out2 = desc4(od2[0], od2[1], od2[2], od2[3]);
        auto z = exact(std::vector<float>(out2.count, 4.0f));
        ASSERT_EQ(mvr_concat_forward(ctx.ctx, axis, &two, 2, bb, twice, &half, &out2, z.get()), 0);
        // Oracle by coordinates.
        for (uint64_t i = 0; i < out.count + out2.count; ++i) {
          const bool blend = i >= out.count;
          const uint64_t* dims = blend ? od2 : od;
          const uint64_t k = blend ? i - out.count : i;
          uint64_t co[4] = {k % dims[0], k / dims[0] % dims[1], k / (dims[0] * dims[1]) % dims[2],
                            k / (dims[0] * dims[1] * dims[2])};
          const auto [first, src] = concat_source(blend ? d1 : d0, d1, axis, co);
          const float want = blend ? 2.0f * xb[src] + 2.0f : first ? xa[src] : xb[src];
          const float got = blend ? z[k] : y[k];
          ASSERT_EQ(std::memcmp(&got, &want, 4), 0) << threads << " axis " << axis << " at " << i;
        }
      }
  }
  Context one(1);
  const mvr_tensor_desc f16 = desc4(1, 1, 1, 1, MVR_FLOAT16);
  const mvr_tensor_desc* descs[1] = {&f16};
  float v = 1.0f;
  const float* data[1] = {&v};
  EXPECT_EQ(mvr_concat_forward(one.ctx, 0, nullptr, 1, descs, data, nullptr, &f16, &v), 1);
}

TEST(MvrCrop, CentreCropAndStatuses) {
  Context one(1);
  mvr_crop_param p{};
  ASSERT_EQ(mvr_crop_param_init(&p, 0, 3, 4), 0);
  const mvr_tensor_desc in = desc4(6, 7, 2, 1), out = desc4(3, 4, 2, 1);
  std::vector<float> x(in.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  x[(0 * 7 + 1) * 6 + 1] = nan_payload(77);
  std::vector<float> y(out.count);
  ASSERT_EQ(mvr_crop_forward(one.ctx, &p, nullptr, &in, x.data(), nullptr, &out, y.data()), 0);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 4; ++r)
      for (int w = 0; w < 3; ++w) {
        const float want = x[(c * 7 + 1 + r) * 6 + 1 + w], got = y[(c * 4 + r) * 3 + w];
        EXPECT_EQ(std::memcmp(&want, &got, 4), 0);
      }
  EXPECT_EQ(mvr_crop_forward_check(one.ctx, &p, &in, &out), 0);
  p.crop_type = 1;
  EXPECT_EQ(mvr_crop_forward(one.ctx, &p, nullptr, &in, x.data(), nullptr, &out, y.data()), 1);
  p.crop_type = 0;
  p.crop_h = 9;
  EXPECT_EQ(mvr_crop_forward(one.ctx, &p, nullptr, &in, x.data(), nullptr, &out, y.data()), 7);
  EXPECT_EQ(mvr_crop_forward(one.ctx, &p, nullptr, &in, nullptr, nullptr, &out, y.data()), 7);
}

TEST(MvrSlice, BytesAlongAnyAxisAndExtentCheck) {
  Context one(1);
  const mvr_tensor_desc in = desc4(2, 3, 4, 2, MVR_UINT8);
  std::vector<uint8_t> x(in.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<uint8_t>(i * 7);
  // axis 1 (outer-first): channels, split 1 + 3.
  const mvr_tensor_desc o0 = desc4(2, 3, 1, 2, MVR_UINT8), o1 = desc4(2, 3, 3, 2, MVR_UINT8);
  std::vector<uint8_t> y0(o0.count), y1(o1.count);
  const mvr_tensor_desc* outs[2] = {&o0, &o1};
  void* data[2] = {y0.data(), y1.data()};
  ASSERT_EQ(mvr_slice_forward(one.ctx, 1, 2, &in, x.data(), outs, data), 0);
  for (int n = 0; n < 2; ++n)
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 6; ++i) {
        const uint8_t want = x[(n * 4 + c) * 6 + i];
        EXPECT_EQ(c == 0 ? y0[n * 6 + i] : y1[(n * 3 + c - 1) * 6 + i], want);
      }
  // Outermost axis: one run per output.
  const mvr_tensor_desc n0 = desc4(2, 3, 4, 1, MVR_UINT8);
  std::vector<uint8_t> a(n0.count), b(n0.count);
  const mvr_tensor_desc* nouts[2] = {&n0, &n0};
  void* ndata[2] = {a.data(), b.data()};
  ASSERT_EQ(mvr_slice_forward(one.ctx, 0, 2, &in, x.data(), nouts, ndata), 0);
  EXPECT_EQ(std::memcmp(b.data(), x.data() + 24, 24), 0);
  // Outputs that together exceed the input are refused before anything is read.
  const mvr_tensor_desc big = desc4(2, 3, 3, 2, MVR_UINT8);
  const mvr_tensor_desc* bad[2] = {&big, &big};
  std::vector<uint8_t> c0(big.count), c1(big.count);
  void* bdata[2] = {c0.data(), c1.data()};
  EXPECT_EQ(mvr_slice_forward(one.ctx, 1, 2, &in, x.data(), bad, bdata), 9);
  EXPECT_EQ(mvr_slice_forward(one.ctx, 4, 2, &in, x.data(), outs, data), 7);
}

TEST(MvrPermute, OrdersFromStridesAndPositiveZero) {
  Context one(1);
  const mvr_tensor_desc in = desc4(4, 3, 2, 5);
  const uint64_t order[4] = {2, 0, 3, 1};  // output axis j walks input axis order[j]
  const mvr_tensor_desc out = desc4(2, 4, 5, 3);
  std::vector<float> x(in.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  x[0] = -0.0f;
  size_t bytes = 0;
  ASSERT_EQ(mvr_permute_workspace_size(one.ctx, 0, order, &in, &out, &bytes), 0);
  EXPECT_EQ(bytes, 64u);
  std::vector<uint64_t> ws(bytes / 8);
  std::vector<float> y(out.count);
  ASSERT_EQ(mvr_permute_forward(one.ctx, 0, order, nullptr, &in, x.data(), nullptr, &out, y.data(), ws.data()), 0);
  for (uint64_t a = 0; a < 2; ++a)
    for (uint64_t b = 0; b < 4; ++b)
      for (uint64_t c = 0; c < 5; ++c)
        for (uint64_t d = 0; d < 3; ++d) {
          uint64_t ci[4];
          ci[order[0]] = a;
          ci[order[1]] = b;
          ci[order[2]] = c;
          ci[order[3]] = d;
          const float want = x[((ci[3] * 2 + ci[2]) * 3 + ci[1]) * 4 + ci[0]];
          EXPECT_EQ(y[((d * 5 + c) * 4 + b) * 2 + a], want);
        }
  EXPECT_FALSE(std::signbit(y[0]));
  // Blending into the previous output.
  std::vector<float> prev(out.count, 2.0f), first = y;
  const float three = 3.0f, half = 0.5f;
  ASSERT_EQ(mvr_permute_forward(one.ctx, 0, order, &three, &in, x.data(), &half, &out, prev.data(), ws.data()), 0);
  for (size_t i = 0; i < out.count; ++i) EXPECT_EQ(prev[i], three * first[i] + half * 2.0f);
  // Output strides that are not packed: the coordinates come from dividing
  // the linear index by the strides, outermost first.
  mvr_tensor_desc in2{}, out2{};
  const uint64_t dims2[2] = {2, 3}, strides2[2] = {1, 4};
  ASSERT_EQ(mvr_tensor_desc_init_packed(MVR_FLOAT32, 2, dims2, &in2), 0);
  ASSERT_EQ(mvr_tensor_desc_init(MVR_FLOAT32, 2, dims2, strides2, &out2), 0);
  const uint64_t id2[2] = {0, 1};
  const std::vector<float> x2 = {10, 11, 12, 13, 14, 15};
  std::vector<float> y2(6);
  ASSERT_EQ(mvr_permute_forward(one.ctx, 0, id2, nullptr, &in2, x2.data(), nullptr, &out2, y2.data(), ws.data()), 0);
  EXPECT_EQ(y2, (std::vector<float>{10, 11, 12, 13, 12, 13}));
  const uint64_t identity[4] = {0, 1, 2, 3};
  ASSERT_EQ(mvr_permute_forward(one.ctx, 0, identity, nullptr, &in, x.data(), nullptr, &in, y.data(), ws.data()), 0);
  for (size_t i = 1; i < in.count; ++i) EXPECT_EQ(y[i], x[i]);
  EXPECT_FALSE(std::signbit(y[0]));
  const mvr_tensor_desc f16 = desc4(4, 3, 2, 5, MVR_FLOAT16);
  EXPECT_EQ(mvr_permute_workspace_size(one.ctx, 0, order, &f16, &out, &bytes), 1);
  EXPECT_EQ(mvr_permute_workspace_size(one.ctx, 0, nullptr, &in, &out, &bytes), 7);
}

TEST(MvrReverse, Segments) {
  Context one(1);
  // Two streams, five steps, blocks of two values.
  const mvr_tensor_desc ind = desc4(1, 1, 2, 5), in = desc4(2, 1, 2, 5);
  const std::vector<float> marks = {-3, -2, 1, 1, 1, 0, -2, 5, 1, 5};  // (t, s) at t * 2 + s
  std::vector<float> x(in.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  std::vector<float> y(in.count, -1.0f);
  ASSERT_EQ(mvr_reverse_forward(one.ctx, nullptr, &ind, marks.data(), &in, x.data(), nullptr, &in, y.data()), 0);
  const auto block = [&](const std::vector<float>& v, int t, int s) { return v[(t * 2 + s) * 2]; };
  // Stream 0: steps 0-2 reversed, then 3-4.
  EXPECT_EQ(block(y, 0, 0), block(x, 2, 0));
  EXPECT_EQ(block(y, 2, 0), block(x, 0, 0));
  EXPECT_EQ(block(y, 3, 0), block(x, 4, 0));
  EXPECT_EQ(block(y, 4, 0), block(x, 3, 0));
  // Stream 1: steps 0-1 reversed, the 0 at step 2 ends it.
  EXPECT_EQ(block(y, 0, 1), block(x, 1, 1));
  EXPECT_EQ(block(y, 1, 1), block(x, 0, 1));
  EXPECT_EQ(block(y, 2, 1), -1.0f);
  EXPECT_EQ(block(y, 4, 1), -1.0f);
  const std::vector<float> bad = {-3, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(mvr_reverse_forward(one.ctx, nullptr, &ind, bad.data(), &in, x.data(), nullptr, &in, y.data()), 255);
  EXPECT_EQ(mvr_reverse_forward(one.ctx, nullptr, &ind, nullptr, &in, x.data(), nullptr, &in, y.data()), 7);
}

TEST(MvrTileExchangeSubpixel, Shuffles) {
  Context one(1);
  const mvr_tensor_desc in = desc4(4, 2, 3, 2);
  std::vector<float> x(in.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  for (size_t axis = 0; axis < 4; ++axis) {
    mvr_tile_param p{axis, 3};
    uint64_t od[4] = {4, 2, 3, 2};
    od[axis] *= 3;
    const mvr_tensor_desc out = desc4(od[0], od[1], od[2], od[3]);
    std::vector<float> y(out.count);
    ASSERT_EQ(mvr_tile_forward(one.ctx, &p, &in, x.data(), &out, y.data()), 0);
    const uint64_t id[4] = {4, 2, 3, 2};
    for (uint64_t i = 0; i < out.count; ++i) {
      uint64_t r = i, co[4];
      for (int j = 0; j < 4; ++j) {
        co[j] = r % od[j];
        r /= od[j];
      }
      co[axis] %= id[axis];
      EXPECT_EQ(y[i], x[((co[3] * 3 + co[2]) * 2 + co[1]) * 4 + co[0]]) << axis;
    }
  }
  // Exchange: the width axis becomes the outermost.
  std::vector<float> e(in.count);
  const mvr_tensor_desc eo = desc4(2, 3, 2, 4);
  EXPECT_EQ(mvr_exchange_forward_check(one.ctx, &in, &eo), 0);
  ASSERT_EQ(mvr_exchange_forward(one.ctx, &in, x.data(), &eo, e.data()), 0);
  for (int w = 0; w < 4; ++w)
    for (int i = 0; i < 12; ++i) EXPECT_EQ(e[w * 12 + i], x[i * 4 + w]);
  // Space to depth and back restores the input; scale 1 copies.
  const mvr_tensor_desc big = desc4(6, 4, 2, 2), small = desc4(3, 2, 8, 2);
  std::vector<float> b(big.count), s(small.count), back(big.count);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(i) * 0.5f;
  mvr_subpixel_param down{2, 1, 0}, up{2, 0, 1};
  ASSERT_EQ(mvr_subpixel_forward(one.ctx, &down, &big, b.data(), &small, s.data()), 0);
  EXPECT_EQ(s[(0 * 8 + 3) * 6 + 0], b[(0 * 4 + 1) * 6 + 1]);  // c 0, dy 1, dx 1
  ASSERT_EQ(mvr_subpixel_forward(one.ctx, &up, &small, s.data(), &big, back.data()), 0);
  EXPECT_EQ(back, b);
  // Caffe order: output channel c at (dy s + dx) Co + c.
  mvr_subpixel_param caffe{2, 0, 0};
  ASSERT_EQ(mvr_subpixel_forward(one.ctx, &caffe, &small, s.data(), &big, back.data()), 0);
  EXPECT_EQ(back[(1 * 4 + 1) * 6 + 0], s[(0 * 8 + (1 * 2 + 0) * 2 + 1) * 6 + 0]);
  mvr_subpixel_param one_scale{1, 0, 1};
  ASSERT_EQ(mvr_subpixel_forward(one.ctx, &one_scale, &big, b.data(), &big, back.data()), 0);
  EXPECT_EQ(back, b);
  mvr_subpixel_param bad{2, 2, 0};
  EXPECT_EQ(mvr_subpixel_forward(one.ctx, &bad, &big, b.data(), &small, s.data()), 1);
  const mvr_tensor_desc f16 = desc4(6, 4, 2, 2, MVR_FLOAT16);
  EXPECT_EQ(mvr_subpixel_forward_check(one.ctx, &down, &f16, &small), 1);
  EXPECT_EQ(mvr_subpixel_forward_check(one.ctx, nullptr, &big, &small), 7);
}
