#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "densecrf/dense_crf_model.h"
#include "densecrf/pairwise.h"
#include "densecrf/permutohedral.h"

namespace {

// Two 16 x 16 frames: position / 3, frame index, and with D = 6 three colours / 20.
Eigen::MatrixXf Features(int D, std::mt19937& rng) {
  std::uniform_real_distribution<float> colour(0, 255);
  Eigen::MatrixXf f(D, 512);
  for (int t = 0; t < 2; ++t)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int i = t * 256 + y * 16 + x;
        f(0, i) = x / 3.0f;
        f(1, i) = y / 3.0f;
        f(2, i) = t / 1.5f;
        for (int k = 3; k < D; ++k) f(k, i) = (x < 8 ? 60.0f : 180.0f) / 20.0f + colour(rng) / 400.0f;
      }
  return f;
}

Eigen::MatrixXf Gaussian(const Eigen::MatrixXf& f) {
  const Eigen::Index n = f.cols();
  Eigen::MatrixXf K(n, n);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j < n; ++j) K(i, j) = std::exp(-0.5f * (f.col(i) - f.col(j)).squaredNorm());
  return K;
}

TEST(PermutohedralLattice, AgreesWithBruteForceGaussian) {
  for (int D : {3, 6}) {
    std::mt19937 rng(D);
    const Eigen::MatrixXf f = Features(D, rng);
    PermutohedralLattice l;
    l.build(f);
    Eigen::MatrixXf v = (Eigen::MatrixXf::Random(1, f.cols()).array() + 1.0f) / 2.0f;
    const Eigen::MatrixXf lat = l.convolved(v, false).array() /
                                l.convolved(Eigen::MatrixXf::Ones(1, f.cols()), false).array();
    const Eigen::MatrixXf K = Gaussian(f);
    const Eigen::MatrixXf brute = (v * K).array() / (Eigen::MatrixXf::Ones(1, f.cols()) * K).array();
    const Eigen::ArrayXXf err = (lat - brute).array().abs();
    EXPECT_LT(err.mean(), 0.03f) << D;
    EXPECT_LT(err.maxCoeff(), 0.1f) << D;
  }
}

TEST(PermutohedralLattice, DedicatedPathsEqualGeneral) {
  for (int D : {3, 6}) {
    std::mt19937 rng(10 + D);
    const Eigen::MatrixXf f = Features(D, rng);
    PermutohedralLattice fast, general;
    fast.build(f);
    general.buildGeneral(f);
    ASSERT_EQ(fast.offsets, general.offsets);
    ASSERT_EQ(fast.blurNeighbours, general.blurNeighbours);
    for (size_t i = 0; i < fast.barycentric.size(); ++i) {
      if (i % (D + 1) == 0) {
        EXPECT_NEAR(fast.barycentric[i], general.barycentric[i], 1e-6f);
      } else {
        ASSERT_EQ(fast.barycentric[i], general.barycentric[i]);
      }
    }
    for (int V : {1, 2, 3, 4}) {
      const Eigen::MatrixXf in = Eigen::MatrixXf::Random(V, f.cols());
      Eigen::MatrixXf a, b;
      general.convolve(a, in, V == 2);
      general.convolveGeneral(b, in, V == 2);
      EXPECT_TRUE(a == b) << D << " " << V;
    }
  }
}

TEST(PermutohedralLattice, SmallCases) {
  PermutohedralLattice l;
  l.build(Eigen::MatrixXf(3, 0));
  EXPECT_EQ(l.vertexCount, 0);
  Eigen::MatrixXf out = l.convolved(Eigen::MatrixXf(2, 0), false);
  EXPECT_EQ(out.rows(), 2);
  Eigen::MatrixXf two = Eigen::MatrixXf::Zero(3, 2);
  l.build(two);
  EXPECT_EQ(l.vertexCount, 4);
  EXPECT_EQ(l.barycentric[0], 1.0f);
  EXPECT_EQ(l.barycentric[1], 0.0f);
  Eigen::MatrixXf nan = Eigen::MatrixXf::Constant(3, 1, NAN);
  l.build(nan);  // non-finite features stay defined
  EXPECT_EQ(l.pointCount, 1);
}

TEST(LabelCompatibility, Transforms) {
  Eigen::MatrixXf q(2, 1), out;
  q << 0.25f, 0.75f;
  PottsCompatibility(2.0f).transform(out, q);
  EXPECT_EQ(out(0), -0.5f);
  EXPECT_EQ(out(1), -1.5f);
  Eigen::MatrixXf m(2, 2);
  m << 0, 2, 0, 0;
  MatrixCompatibility mc(m);
  EXPECT_EQ(mc.matrix()(0, 1), 1.0f);
  EXPECT_EQ(mc.parameterVector(), (Eigen::VectorXf(3) << 0, 1, 0).finished());
  mc.setParameterVector((Eigen::VectorXf(3) << 1, 2, 3).finished());
  EXPECT_EQ(mc.matrix()(1, 0), 2.0f);
  EXPECT_EQ(mc.matrix()(1, 1), 3.0f);
}

TEST(DenseKernel, NormalisationModes) {
  std::mt19937 rng(3);
  const Eigen::MatrixXf f = Features(3, rng);
  PermutohedralLattice l;
  l.build(f);
  const Eigen::MatrixXf q = Eigen::MatrixXf::Random(2, f.cols());
  Eigen::MatrixXf plain, out;
  l.convolve(plain, q, false);
  DenseKernel none(f, KPARAM_FIXED, KNORM_NONE);
  none.filterForward(out, q);
  EXPECT_TRUE(out == plain);
  EXPECT_EQ(none.parameterVector().size(), 0);
  // The weights come from the lattice's own mass (the blur of ones): 1 / m
  // before or after the blur, or 1 / sqrt(m) on both sides.
  const Eigen::MatrixXf mass = l.convolved(Eigen::MatrixXf::Ones(1, f.cols()), false);
  Eigen::VectorXf inverse(f.cols()), root(f.cols());
  for (Eigen::Index i = 0; i < f.cols(); ++i) {
    inverse[i] = static_cast<float>(1.0 / (static_cast<double>(mass(0, i)) + 1e-20));
    root[i] = static_cast<float>(1.0 / std::sqrt(static_cast<double>(mass(0, i)) + 1e-20));
  }
  const struct {
    int mode;
    const Eigen::VectorXf* before;
    const Eigen::VectorXf* after;
  } cases[] = {{KNORM_BEFORE_FORWARD, &inverse, nullptr},
               {KNORM_AFTER_FORWARD, nullptr, &inverse},
               {KNORM_BOTH_SQRT, &root, &root}};
  for (const auto& c : cases) {
    DenseKernel kernel(f, KPARAM_PER_FEATURE, c.mode);
    kernel.filterForward(out, q);
    Eigen::MatrixXf expect = c.before ? Eigen::MatrixXf(q * c.before->asDiagonal()) : q;
    l.convolve(expect, expect, false);
    if (c.after) expect = expect * c.after->asDiagonal();
    EXPECT_TRUE(out.isApprox(expect, 1e-6f)) << c.mode;
  }
}

// Dense mean field with exact Gaussians and the same symmetric normalisation.
// Kernel k acts on the columns nodes[k] of Q (all columns when empty).
Eigen::MatrixXf BruteMeanField(const Eigen::MatrixXf& U, const std::vector<Eigen::MatrixXf>& feats,
                               const std::vector<std::vector<int>>& nodes,
                               const std::vector<float>& w, int iterations) {
  auto softmax = [](const Eigen::MatrixXf& e) {
    Eigen::MatrixXf q = e;
    for (Eigen::Index n = 0; n < e.cols(); ++n) {
      q.col(n) = (e.col(n).array() - e.col(n).maxCoeff()).exp();
      q.col(n) /= q.col(n).sum();
    }
    return q;
  };
  std::vector<Eigen::MatrixXf> kn;
  for (const auto& f : feats) {
    Eigen::MatrixXf K = Gaussian(f);
    Eigen::VectorXf d = (K.rowwise().sum().array() + 1e-20f).rsqrt();
    kn.push_back(d.asDiagonal() * K * d.asDiagonal());
  }
  Eigen::MatrixXf Q = softmax(-U);
  for (int it = 0; it < iterations; ++it) {
    Eigen::MatrixXf E = -U;
    for (size_t k = 0; k < kn.size(); ++k) {
      if (nodes[k].empty()) {
        E += w[k] * Q * kn[k];
        continue;
      }
      const Eigen::Index S = static_cast<Eigen::Index>(nodes[k].size());
      Eigen::MatrixXf sub(Q.rows(), S);
      for (Eigen::Index j = 0; j < S; ++j) sub.col(j) = Q.col(nodes[k][j]);
      const Eigen::MatrixXf m = w[k] * sub * kn[k];
      for (Eigen::Index j = 0; j < S; ++j) E.col(nodes[k][j]) += m.col(j);
    }
    Q = softmax(E);
  }
  return Q;
}

// Mean field over both frames against dense inference, with equal and with
// unequal colour scales on an image whose three bytes differ, and with the
// appearance term on all pixels or on a selected few.
TEST(DenseCrfModel, MeanFieldAgreesWithDenseInference) {
  const int W = 16, H = 16, N = W * H;
  struct Case {
    const char* what;
    float s[11];
    bool select;
    bool split_first;  // byte 0 (else byte 2) splits the halves; the other is noise
    bool frames_disagree = false;  // the previous frame holds the other half
  };
  const Case cases[] = {
      {"equal scales", {15, 15, 15, 8, 8, 0.5f, 3, 3, 0.7f, 1, 2}, false, false},
      // Byte 0 splits the halves at scale 4; byte 2 is near flat at scale
      // 1000: scales given to the wrong bytes let the appearance term cross.
      {"unequal scales", {1000, 15, 4, 8, 8, 0.5f, 3, 3, 0.7f, 3, 1}, false, true},
      {"selected pixels", {15, 15, 15, 8, 8, 0.5f, 3, 3, 0.7f, 3, 1}, true, false},
      // The mirror case: byte 2 splits at scale 4, byte 0 is noise at 1000.
      {"unequal scales, byte 2 splitting", {4, 15, 1000, 8, 8, 0.5f, 3, 3, 0.7f, 3, 1}, false, false},
      // Frames apart in time: the smoothing term weighs the other frame less.
      {"frames disagree", {15, 15, 15, 8, 8, 0.5f, 3, 3, 0.7f, 1, 2}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float* s = c.s;
    std::vector<float> prev(2 * N), cur(2 * N);
    std::vector<unsigned char> img0(N * 3), img1(N * 3);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.05f, 0.95f);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int p = 0; p < N; ++p) {
      const bool fg = (p % W) >= 8;
      prev[N + p] = fg != c.frames_disagree ? 0.8f : 0.2f;
      cur[N + p] = std::min(0.95f, std::max(0.05f, (fg ? 0.7f : 0.3f) + (u(rng) - 0.5f) * 0.5f));
      prev[p] = 1 - prev[N + p];
      cur[p] = 1 - cur[N + p];
      const unsigned char split = fg ? 200 : 40;
      const unsigned char other =
          static_cast<unsigned char>(c.split_first ? 110 + noise(rng) % 20 : noise(rng));
      const unsigned char px[3] = {c.split_first ? split : other, 120,
                                   c.split_first ? other : split};
      for (int k = 0; k < 3; ++k) img0[p * 3 + k] = img1[p * 3 + k] = px[k];
    }
    DenseCrfModel m(W, H, 2, KPARAM_PER_FEATURE, KNORM_BOTH_SQRT, s[0], s[1], s[2], s[3], s[4],
                    s[5], s[6], s[7], s[8], s[9], s[10]);
    m.storeProbabilities(prev.data(), 2, H, W, 1);
    m.storeProbabilities(cur.data(), 2, H, W, 0);
    m.assembleUnary();
    std::vector<int> selected;
    if (c.select) {
      const int kept = m.selectNodes(1, 0.35f, 0.65f, 1e9f);
      for (int p = 0; p < N; ++p)
        if (m.selectionMask()[p] != 0.0f) selected.push_back(p);
      ASSERT_EQ(kept, static_cast<int>(selected.size()));
      ASSERT_GT(kept, 20);
      ASSERT_LT(kept, N / 2);
    }
    m.rebuildBilateralPotential(img0.data(), img1.data(), 3);
    m.rebuildBilateralPotential(img0.data(), img1.data(), 3);
    EXPECT_EQ(m.potentialCount(), 2u);
    const Eigen::MatrixXf Q = m.runMeanField(5);
    EXPECT_TRUE((Q.colwise().sum().array() - 1.0f).abs().maxCoeff() < 1e-5f);

    Eigen::MatrixXf U(2, 2 * N);
    for (int p = 0; p < N; ++p)
      for (int l = 0; l < 2; ++l) {
        U(l, p) = -std::log(prev[l * N + p]);
        U(l, N + p) = -std::log(cur[l * N + p]);
      }
    std::vector<int> pixels = selected, columns;
    if (!c.select)
      for (int p = 0; p < N; ++p) pixels.push_back(p);
    const Eigen::Index S = static_cast<Eigen::Index>(pixels.size());
    Eigen::MatrixXf g(3, 2 * N), b(6, 2 * S);
    for (int t = 0; t < 2; ++t) {
      for (int p = 0; p < N; ++p)
        g.col(t * N + p) << (p % W) / s[6], (p / W) / s[7], t / s[8];
      for (Eigen::Index j = 0; j < S; ++j) {
        const int p = pixels[static_cast<size_t>(j)];
        // The first scale argument divides byte 2, the third byte 0.
        b.col(t * S + j) << (p % W) / s[3], (p / W) / s[4], t / s[5], img0[p * 3] / s[2],
            img0[p * 3 + 1] / s[1], img0[p * 3 + 2] / s[0];
      }
    }
    for (int t = 0; t < 2; ++t)
      for (int p : pixels) columns.push_back(t * N + p);
    const Eigen::MatrixXf ref = BruteMeanField(U, {g, b}, {{}, columns}, {s[10], s[9]}, 5);
    const float err = (Q - ref).array().abs().maxCoeff();
    if (!c.frames_disagree) {
      EXPECT_LT(err, 0.03f);
    } else {
      // Disagreeing frames strain the lattice's approximation (within its
      // 0.1 bound), but the answer stays far nearer the one with the frames
      // apart in time than the one with the smoothing's time feature dropped.
      Eigen::MatrixXf together = g;
      together.row(2).setZero();
      const Eigen::MatrixXf joined = BruteMeanField(U, {together, b}, {{}, columns}, {s[10], s[9]}, 5);
      EXPECT_LT(err, 0.1f);
      EXPECT_LT(err, 0.5f * (Q - joined).array().abs().maxCoeff());
    }
    if (s[0] != s[2]) {
      // The case tells the bytes apart: with the outer scales exchanged the
      // answer is far from this one.
      Eigen::MatrixXf crossed = b;
      for (Eigen::Index j = 0; j < b.cols(); ++j) {
        crossed(3, j) = b(3, j) * s[2] / s[0];
        crossed(5, j) = b(5, j) * s[0] / s[2];
      }
      const Eigen::MatrixXf wrong =
          BruteMeanField(U, {g, crossed}, {{}, columns}, {s[10], s[9]}, 5);
      EXPECT_GT((wrong - ref).array().abs().maxCoeff(), 0.1f);
    }
    // No iterations: the normalised exponential of the unary term.
    const Eigen::MatrixXf q0 = m.runMeanField(0);
    EXPECT_NEAR(q0(1, N), cur[N], 1e-6);
  }
}

TEST(DenseCrfModel, UnaryEnergiesFloorTheProbability) {
  Eigen::MatrixXf p(1, 4);
  p << 1.0f, 0.5f, 1e-5f, 1e-7f;
  const Eigen::MatrixXf e = ProbabilityUnary(p).energies();
  EXPECT_EQ(e(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(e(0, 1), std::log(2.0f));
  EXPECT_FLOAT_EQ(e(0, 2), -std::log(1e-5f));
  EXPECT_FLOAT_EQ(e(0, 3), -std::log(1e-6f));  // floored at 1e-6
}

TEST(DenseCrfModel, NodeSelection) {
  const int W = 20, H = 20, N = W * H;
  DenseCrfModel m(W, H, 2, 1, 3, 15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2);
  std::vector<float> planes(2 * N, 0.0f);
  for (int p = 0; p < N; ++p) planes[p] = 1.0f;
  planes[N + 10 * W + 10] = 0.5f;  // one uncertain interior pixel
  planes[N + 0] = 0.5f;             // border pixels never count
  planes[N + 5 * W + 5] = 0.7f;     // neither bound itself is uncertain
  planes[N + 16 * W + 16] = 0.3f;
  m.storeProbabilities(planes.data(), 2, H, W, 0);
  EXPECT_EQ(m.selectNodes(13, 0.3f, 0.7f, 20000.0f), 169);
  EXPECT_NEAR(m.selectionMask()[10 * W + 10], 1.0f / 169, 1e-6);
  EXPECT_EQ(m.selectionMask()[0], 0.0f);
  // A negative window spreads nothing (and reads nothing outside the plane).
  EXPECT_EQ(m.selectNodes(-3, 0.3f, 0.7f, 20000.0f), 1);
  EXPECT_EQ(m.selectionMask()[10 * W + 10], 1.0f);
  const int kept = m.selectNodes(13, 0.3f, 0.7f, 0.0f);
  EXPECT_LE(kept, 169);
  // A subsampled selection draws from its own generator: the process's
  // rand() sequence goes on as the application seeded it, and two models
  // pick alike.
  DenseCrfModel other(W, H, 2, 1, 3, 15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2);
  other.storeProbabilities(planes.data(), 2, H, W, 0);
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  const int half = other.selectNodes(13, 0.3f, 0.7f, 84.0f);
  EXPECT_EQ(std::rand(), expected);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, 169);
  DenseCrfModel again(W, H, 2, 1, 3, 15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2);
  again.storeProbabilities(planes.data(), 2, H, W, 0);
  EXPECT_EQ(again.selectNodes(13, 0.3f, 0.7f, 84.0f), half);
  EXPECT_EQ(again.selectionMask(), other.selectionMask());
  // A share of exactly r / 100 keeps the nodes drawn r: 84.5 of 169 keeps
  // more than 0.495 of it, drawing the same numbers.
  DenseCrfModel at_half(W, H, 2, 1, 3, 15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2);
  DenseCrfModel below(W, H, 2, 1, 3, 15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2);
  at_half.storeProbabilities(planes.data(), 2, H, W, 0);
  below.storeProbabilities(planes.data(), 2, H, W, 0);
  EXPECT_GT(at_half.selectNodes(13, 0.3f, 0.7f, 84.5f), below.selectNodes(13, 0.3f, 0.7f, 0.495f * 169));
  m.storeProbabilities(planes.data(), 3, H, W, 0);  // ignored: wrong label count
  DenseCrfModel thin(2, 5, 2, 1, 3, 15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2);
  EXPECT_EQ(thin.selectNodes(13, 0.3f, 0.7f, 100.0f), 0);
}

}  // namespace
