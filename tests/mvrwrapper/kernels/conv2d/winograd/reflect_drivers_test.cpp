// Reflection-padded tile drivers of algorithms 6, 7 (3x3) and 8: at every
// worker count the mirrored forward equals, bit for bit, the zero-padded
// forward of the same algorithm without padding on the input mirrored by the
// test, and stays within the family's tolerance of a double direct
// convolution of that image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mvr_thread_pool.h"
#include "mvr_winograd.h"
#include "mvr_winograd_f2k3.h"
#include "mvr_winograd_f4k3.h"
#include "mvr_winograd_f6k3.h"
#include "mvr_winograd_reflect.h"
#include "winograd_oracle.h"

namespace reflect_drivers_test {
namespace {

using Forward = mvr_status (*)(const float*, int, int, int, int, int, const float*, const float*,
                               int, void*, float*);
using PoolForward = mvr_status (*)(dmtl_pool*, mvr_winograd_add_task_fn, const float*, int, int,
                                   int, int, int, const float*, const float*, int, void*, float*);

struct Variant {
  const char* name;
  int tile;  // output tile side
  const wino_test::Variant& (*weights)();
  int64_t (*workspace_size)(int, int, int, int, int, int, int);
  Forward forward, reflect_forward;
  PoolForward pool, reflect_pool;
  double tolerance;
};

const Variant kVariants[] = {
    {"f2k3", 2, wino_test::f2k3, mvr_conv2d_winograd_f2k3_workspace_size,
     mvr_conv2d_winograd_f2k3_forward, mvr_conv2d_reflect_winograd_f2k3_forward,
     mvr_conv2d_winograd_f2k3_forward_pool_with, mvr_conv2d_reflect_winograd_f2k3_forward_mt_with,
     1e-5},
    {"f4k3", 4, wino_test::f4k3, mvr_conv2d_winograd_f4k3_workspace_size,
     mvr_conv2d_winograd_f4k3_forward, mvr_conv2d_reflect_winograd_f4k3_forward,
     mvr_conv2d_winograd_f4k3_forward_mt_with, mvr_conv2d_reflect_winograd_f4k3_forward_mt_with,
     1e-5},
    {"f6k3", 6, wino_test::f6k3, mvr_conv2d_winograd_f6k3_workspace_size,
     mvr_conv2d_winograd_f6k3_forward, mvr_conv2d_reflect_winograd_f6k3_forward,
     mvr_conv2d_winograd_f6k3_forward_mt_with, mvr_conv2d_reflect_winograd_f6k3_forward_mt_with,
     3e-5},
};

struct Layer {
  int H, W, C, K, ph, pw;
};

// The input mirrored about its border, edge not repeated: C planes of
// (H + 2 ph) x (W + 2 pw).
std::vector<float> mirrored(const std::vector<float>& in, const Layer& l) {
  const int Hp = l.H + 2 * l.ph, Wp = l.W + 2 * l.pw;
  auto source = [](int v, int n) { return v < 0 ? -v : v >= n ? 2 * (n - 1) - v : v; };
  std::vector<float> out(size_t(l.C) * Hp * Wp);
  for (int c = 0; c < l.C; ++c) {
    for (int y = 0; y < Hp; ++y) {
      for (int x = 0; x < Wp; ++x) {
        const int sy = source(y - l.ph, l.H), sx = source(x - l.pw, l.W);
        out[(size_t(c) * Hp + y) * Wp + x] = in[(size_t(c) * l.H + sy) * l.W + sx];
      }
    }
  }
  return out;
}

// One forward on exactly sized buffers: weights converted for T, the
// one-thread driver for T = 1, else the pool driver.
std::vector<float> run(const Variant& v, bool reflect, const Layer& l, const std::vector<float>& in,
                       const std::vector<float>& w, const std::vector<float>& bias, int T,
                       dmtl_pool* pool) {
  const int OH = l.H + 2 * l.ph - 2, OW = l.W + 2 * l.pw - 2;
  const int64_t ws = v.workspace_size(T, l.H, l.W, l.C, l.ph, l.pw, l.K);
  std::unique_ptr<float[]> workspace(new float[size_t(ws / 4)]);
  std::vector<float> conv(size_t(v.weights().size(l.C, l.K) / 4));
  v.weights().convert(T, w.data(), l.C, l.K, workspace.get(), conv.data());
  std::vector<float> out(size_t(OH) * OW * l.K, NAN);
  mvr_status st;
  if (T == 1) {
    st = (reflect ? v.reflect_forward : v.forward)(in.data(), l.H, l.W, l.C, l.ph, l.pw,
                                                   conv.data(), bias.data(), l.K,
                                                   workspace.get(), out.data());
  } else {
    st = (reflect ? v.reflect_pool : v.pool)(pool, dmtl_add_task, in.data(), l.H, l.W, l.C, l.ph,
                                             l.pw, conv.data(), bias.data(), l.K, workspace.get(),
                                             out.data());
  }
  EXPECT_EQ(st, 0);
  return out;
}

void expect_same_bits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * 4), 0)
      << "first difference at "
      << std::mismatch(got.begin(), got.end(), want.begin(),
                       [](float a, float b) { return std::memcmp(&a, &b, 4) == 0; })
                 .first -
             got.begin();
}

class ReflectDrivers : public ::testing::TestWithParam<const Variant*> {};

TEST_P(ReflectDrivers, EqualTheZeroPaddedForwardOnTheMirroredInput) {
  const Variant& v = *GetParam();
  const Layer layers[] = {
      {5, 6, 3, 4, 1, 1},      // one any block
      {10, 23, 2, 3, 1, 2},    // in_w 23 with pad 2
      {47, 10, 3, 2, 2, 1},    // a mirror band split between blocks
      {71, 10, 2, 3, 1, 1},
      {50, 50, 2, 3, 1, 1},    // several blocks, the last ones narrow
      {60, 2, 2, 2, 1, 1},     // W = 2: columns 1, 0, 1, 0
      {9, 7, 2, 3, 3, 6},      // pad_w = in_w - 1 with an odd width
      {73, 73, 3, 2, 2, 2},
      {26, 26, 64, 68, 1, 1},  // channel-split plans
  };
  for (const Layer& l : layers) {
    SCOPED_TRACE(::testing::Message() << v.name << " " << l.H << "x" << l.W << " C " << l.C
                                      << " K " << l.K << " pads " << l.ph << "," << l.pw);
    const auto in = wino_test::random_floats(size_t(l.C) * l.H * l.W, 21);
    const auto w = wino_test::random_floats(size_t(l.K) * l.C * 9, 22);
    const auto bias = wino_test::random_floats(size_t(l.K), 23);
    const Layer flat{l.H + 2 * l.ph, l.W + 2 * l.pw, l.C, l.K, 0, 0};
    const auto image = mirrored(in, l);
    for (int T = 1; T <= 7; ++T) {
      SCOPED_TRACE(T);
      const wino_test::Pool pool = T > 1 ? wino_test::make_pool(T) : wino_test::Pool();
      const auto got = run(v, true, l, in, w, bias, T, pool.get());
      expect_same_bits(got, run(v, false, flat, image, w, bias, T, pool.get()));
      if (T != 1) continue;
      std::vector<double> scale;
      const auto exact = wino_test::direct_reference(image, flat.H, flat.W, l.C, 0, 0, w, bias,
                                                     l.K, &scale);
      // Measured against the largest sum of |w x| in the output's tile.
      const int OH = flat.H - 2, OW = flat.W - 2, t = v.tile;
      for (size_t i = 0; i < got.size(); ++i) {
        const int y = int(i / OW % OH), x = int(i % OW);
        const size_t plane = i / (size_t(OH) * OW) * OH * OW;
        double tile = 0.0;
        for (int a = y / t * t; a < std::min(OH, y / t * t + t); ++a) {
          for (int b = x / t * t; b < std::min(OW, x / t * t + t); ++b) {
            tile = std::max(tile, scale[plane + size_t(a) * OW + b]);
          }
        }
        ASSERT_NEAR(got[i], exact[i], v.tolerance * tile) << i;
      }
    }
  }
}

// Pads that reach past the input have no mirror source: the copies read
// nothing outside the input (exactly sized under the address sanitizer) and
// what has no source is 0.0.
TEST_P(ReflectDrivers, PadsPastTheInputReadNothingOutside) {
  const Variant& v = *GetParam();
  const Layer l{3, 2, 2, 2, 5, 4};
  const auto in = wino_test::random_floats(size_t(l.C) * l.H * l.W, 31);
  const auto w = wino_test::random_floats(size_t(l.K) * l.C * 9, 32);
  const auto bias = wino_test::random_floats(size_t(l.K), 33);
  for (const int T : {1, 3}) {
    const wino_test::Pool pool = T > 1 ? wino_test::make_pool(T) : wino_test::Pool();
    const auto got = run(v, true, l, in, w, bias, T, pool.get());
    for (float x : got) ASSERT_TRUE(std::isfinite(x));
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, ReflectDrivers,
                         ::testing::Values(&kVariants[0], &kVariants[1], &kVariants[2]),
                         [](const ::testing::TestParamInfo<const Variant*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
}  // namespace reflect_drivers_test
