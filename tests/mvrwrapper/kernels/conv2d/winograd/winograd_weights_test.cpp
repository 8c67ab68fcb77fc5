// Kernel transforms and converted-weight layouts of the four variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mvr_winograd.h"
#include "mvr_winograd_frame.h"
#include "winograd_oracle.h"

namespace winograd_weights_test {
namespace {

using wino_test::Variant;

// Converts one kernel (Cin = Cout = 1) and returns the P values of U.
std::vector<float> transform_one(const Variant& v, const std::vector<float>& g) {
  std::vector<float> scratch(v.scratch_bytes / 4);
  std::vector<float> dst(v.size(1, 1) / 4);
  v.convert(1, g.data(), 1, 1, scratch.data(), dst.data());
  const int P = v.t * v.t;
  std::vector<float> u(P);
  for (int p = 0; p < P; ++p) {
    u[p] = dst[p * 16];
    for (int i = 1; i < 16; ++i) EXPECT_EQ(dst[p * 16 + i], 0.0f) << "plane " << p;
  }
  return u;
}

TEST(WinogradWeights, KernelTransformTables) {
  std::vector<float> centre(9, 0.0f);
  centre[4] = 1.0f;
  std::vector<float> u = transform_one(wino_test::f2k3(), centre);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float want = 0.0f;
      if ((i == 1 || i == 2) && (j == 1 || j == 2)) want = i == j ? 0.25f : -0.25f;
      EXPECT_EQ(u[i * 4 + j], want) << i << "," << j;
    }
  }
  u = transform_one(wino_test::f2k3(), std::vector<float>(9, 1.0f));
  const float s[4] = {1.0f, 1.5f, 0.5f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(u[i * 4 + j], s[i] * s[j]) << i << "," << j;
  }
  std::vector<float> corner(9, 0.0f);
  corner[0] = 1.0f;
  u = transform_one(wino_test::f6k3(), corner);
  const float g0 = static_cast<float>(32.0 / 45);
  EXPECT_EQ(u[5 * 8 + 5], g0 * g0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(u[7 * 8 + i], 0.0f);
    EXPECT_EQ(u[i * 8 + 7], 0.0f);
  }
  // A zero kernel transforms to +0 everywhere, signs included.
  u = transform_one(wino_test::f4k5(), std::vector<float>(25, -0.0f));
  for (float x : u) EXPECT_FALSE(std::signbit(x));
}

TEST(WinogradWeights, PanelPacking) {
  std::vector<float> rows(32);
  for (int i = 0; i < 32; ++i) rows[i] = float(i + 1);  // row r, lane k at 4r + k
  struct Case {
    int c, n, floats;
  } cases[] = {{4, 8, 32}, {3, 6, 32}, {2, 3, 16}, {4, 4, 16}, {1, 1, 16}};
  for (const Case& c : cases) {
    std::vector<float> dst(32, -1.0f);
    mvr_conv2d_winograd_pack_weight_panels(rows.data(), c.c, c.n, dst.data());
    const int h = c.n > 4 ? 8 : 4;
    for (int k = 0; k < 4; ++k) {
      for (int r = 0; r < h; ++r) {
        const float want = k < c.c && r < c.n ? rows[r * 4 + k] : 0.0f;
        EXPECT_EQ(dst[k * h + r], want) << c.c << " " << c.n;
      }
    }
    for (int i = c.floats; i < 32; ++i) EXPECT_EQ(dst[i], -1.0f);
  }
}

struct Shape {
  int Cin, Cout;
};

// Every variant, thread counts 1, 2, 4, 7, sources sized exactly (the
// sanitizer build catches a read past the last kernel).
TEST(WinogradWeights, ConversionMatchesLayoutByteForByte) {
  const Variant* variants[] = {&wino_test::f2k3(), &wino_test::f4k3(), &wino_test::f4k5(),
                               &wino_test::f6k3()};
  // 500 inputs split at 384 (or the thread blocks), 200 outputs at 144.
  const Shape shapes[] = {{1, 1},    {3, 6},    {5, 10},   {65, 13},
                          {500, 13}, {65, 200}, {500, 70}, {20, 64}};
  for (const Variant* v : variants) {
    for (const Shape& s : shapes) {
      const size_t kk = size_t(v->k) * v->k;
      const auto src = wino_test::random_floats(size_t(s.Cin) * s.Cout * kk, 7u + s.Cin);
      // Exactly sized heap copy.
      std::unique_ptr<float[]> exact(new float[src.size()]);
      std::memcpy(exact.get(), src.data(), src.size() * sizeof(float));
      const std::vector<float> U = wino_test::kernel_transforms(*v, src);
      for (int T : {1, 2, 4, 7}) {
        // The largest shape with fixed blocks and with blocks cut both ways.
        if (s.Cin * s.Cout > 20000 && T != 1 && T != 4) continue;
        const std::vector<float> want = wino_test::convert_reference(*v, T, U, s.Cin, s.Cout);
        ASSERT_EQ(int64_t(want.size()) * 4, v->size(s.Cin, s.Cout));
        std::unique_ptr<float[]> got(new float[want.size()]);
        std::vector<float> scratch(v->scratch_bytes / 4);
        std::memset(got.get(), 0xff, want.size() * sizeof(float));
        v->convert(T, exact.get(), s.Cin, s.Cout, scratch.data(), got.get());
        ASSERT_EQ(std::memcmp(got.get(), want.data(), want.size() * sizeof(float)), 0)
            << v->name << " Cin " << s.Cin << " Cout " << s.Cout << " T " << T;
      }
    }
  }
}

TEST(WinogradWeights, ChunkOrderOfOneThread) {
  // Cout 200, Cin 500: chunks (0..143, 0..383), (0..143, 384..499),
  // (144..199, 0..383), (144..199, 384..499). Mark one kernel per chunk and
  // find it at the chunk's first plane, first column group.
  const int Cin = 500, Cout = 200;
  std::vector<float> src(size_t(Cin) * Cout * 9, 0.0f);
  const int marks[4][2] = {{0, 0}, {0, 384}, {144, 0}, {144, 384}};
  for (int i = 0; i < 4; ++i) src[(size_t(marks[i][0]) * Cin + marks[i][1]) * 9] = float(i + 1);
  std::vector<float> dst(mvr_conv2d_winograd_f2k3_weight_size(Cin, Cout) / 4);
  std::vector<float> scratch(640);
  mvr_conv2d_winograd_f2k3_convert_weights(1, src.data(), Cin, Cout, scratch.data(), dst.data());
  const size_t starts[4] = {0, size_t(16) * 144 * 384, size_t(16) * 144 * 500,
                            size_t(16) * 144 * 500 + size_t(16) * 56 * 384};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[starts[i]], float(i + 1)) << i;
}

TEST(WinogradWeights, TwoGroupsConvertIndependently) {
  // Two groups of 16 outputs and 8 inputs each, algorithm 8: each group's
  // 32768 bytes come from its own half of the source.
  const auto src = wino_test::random_floats(size_t(2) * 16 * 8 * 9, 3u);
  const int64_t per_group = mvr_conv2d_winograd_f6k3_weight_size(8, 16);
  ASSERT_EQ(per_group, 32768);
  std::vector<float> dst(2 * per_group / 4);
  std::vector<float> scratch(2560);
  for (int g = 0; g < 2; ++g) {
    mvr_conv2d_winograd_f6k3_convert_weights(1, src.data() + g * 16 * 8 * 9, 8, 16,
                                             scratch.data(), dst.data() + g * per_group / 4);
  }
  const std::vector<float> second(src.begin() + 16 * 8 * 9, src.end());
  const std::vector<float> want = wino_test::convert_reference(
      wino_test::f6k3(), 1, wino_test::kernel_transforms(wino_test::f6k3(), second), 8, 16);
  EXPECT_EQ(std::memcmp(dst.data() + per_group / 4, want.data(), per_group), 0);
}

}  // namespace
}  // namespace winograd_weights_test
