// Filters against OpenCV on camera-sized frames, single thread, reflect-101
// borders where the operation has borders.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "dz_bench.h"
#include "velrix_distance.h"
#include "velrix_filters.h"

namespace {

// Times smoothing, morphology, histogram equalisation, a distance transform and a guided filter
// beside OpenCV on identical inputs. Frames, structuring elements and masks are function statics,
// built on first use and shared by both sides of a pair. The PAIR macro turns two expressions over
// a Frame into two benchmarks driven by run(), while the distance and guided filter cases have
// loops of their own. Each FastImageMat only points into a cv::Mat or vector, so these must keep
// their storage.
const int kOneThread = [] {
  // Runs during static initialisation, ahead of the benchmarks; 0 makes OpenCV run its functions
  // sequentially.
  cv::setNumThreads(0);
  return 0;
}();

cv::Mat random_mat(int rows, int cols, int type, unsigned seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  // The upper bound is exclusive, so 256 gives bytes from 0 to 255. Other depths take the second
  // branch, which suits float images only.
  if (CV_MAT_DEPTH(type) == CV_8U)
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  else
    rng.fill(m, cv::RNG::UNIFORM, 0.0, 1.0);
  return m;
}

FastImageMat header(cv::Mat& m) {
  // Bytes per single channel: 1 for CV_8UC4 and 4 for CV_32FC1. The row step comes from the
  // matrix, so padded rows would be described correctly too.
  const int elem = static_cast<int>(m.elemSize1());
  FastImageMat h;
  velrix_mat_wrap(&h, m.channels(), elem, m.cols, m.rows, m.step, m.data);
  return h;
}

// Keeps each matrix next to the header that points into it. dst has the type of src, and the peers
// must preserve that: an OpenCV call needing another size or type would reallocate dst and leave d
// pointing at the old buffer.
struct Frame {
  cv::Mat src, dst;
  FastImageMat s, d;
  Frame(int rows, int cols, int type, unsigned seed)
      : src(random_mat(rows, cols, type, seed)), dst(rows, cols, type) {
    s = header(src);
    d = header(dst);
  }
};

Frame& gray8() {
  static Frame f(720, 1280, CV_8UC1, 1);
  return f;
}
Frame& rgba() {
  static Frame f(720, 1280, CV_8UC4, 2);
  return f;
}
Frame& gray32() {
  static Frame f(720, 1280, CV_32FC1, 3);
  return f;
}

template <class Ours, class Peer>
void run(benchmark::State& state, Frame& f, Ours ours, Peer peer, bool use_ours) {
  for (auto _ : state) {
    if (use_ours) {
      // A failing call marks the benchmark as an error, so its time cannot pass for a fast result.
      if (ours(f) != MVR_SUCCESS) state.SkipWithError("call failed");
    } else {
      peer(f);
    }
    benchmark::ClobberMemory();
  }
}

// Both expressions must call their argument f, the lambda parameter. The lambdas capture nothing,
// so whatever else they use has to be at namespace scope, like k5 or el(). Commas in braces are
// fine only inside a call's parentheses.
#define PAIR(name, frame, ours_expr, peer_expr)                                               \
  void BM_##name##_ours(benchmark::State& st) {                                               \
    run(                                                                                      \
        st, frame(), [](Frame& f) { return ours_expr; }, [](Frame& f) { peer_expr; }, true);  \
  }                                                                                           \
  void BM_##name##_peer(benchmark::State& st) {                                               \
    run(                                                                                      \
        st, frame(), [](Frame& f) { return ours_expr; }, [](Frame& f) { peer_expr; }, false); \
  }                                                                                           \
  DZ_BENCH_PAIR(#name, BM_##name##_ours, BM_##name##_peer)

// The same {-1, -1} the OpenCV calls take, where it stands for the centre of the kernel.
const int32_t kCentre[2] = {-1, -1};
const int32_t k3[2] = {3, 3}, k5[2] = {5, 5}, k17[2] = {17, 17}, k31[2] = {31, 31};

struct Elements {
  std::vector<uint8_t> rect3, rect9, cross5;
  FastImageMat r3, r9, c5;
  cv::Mat cv_r3, cv_r9, cv_c5;
  Elements() {
    rect3.assign(9, 1);
    rect9.assign(81, 1);
    cv_c5 = cv::getStructuringElement(cv::MORPH_CROSS, {5, 5});
    // Copies OpenCV's own 5x5 cross, so both sides use the same 9 set cells out of 25. The matrix
    // is freshly made and continuous, so its 25 bytes lie in one run.
    cross5.assign(cv_c5.data, cv_c5.data + 25);
    // Headers are made after the vectors are filled; resizing a vector later would leave its
    // header dangling.
    r3 = velrix_mat_u8(1, 3, 3, 0, rect3.data());
    r9 = velrix_mat_u8(1, 9, 9, 0, rect9.data());
    c5 = velrix_mat_u8(1, 5, 5, 0, cross5.data());
    cv_r3 = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    cv_r9 = cv::getStructuringElement(cv::MORPH_RECT, {9, 9});
  }
};
Elements& el() {
  static Elements e;
  return e;
}

struct Mask {
  cv::Mat src, dst;
  FastImageMat s, d;
  Mask() : src(360, 640, CV_8UC1), dst(360, 640, CV_32FC1) {
    // A few round blobs of zeros, as segmentation masks look.
    cv::RNG rng(9);
    src = cv::Mat::ones(360, 640, CV_8UC1);
    for (int i = 0; i < 12; ++i)
      cv::circle(src, {rng.uniform(0, 640), rng.uniform(0, 360)}, 30, 0, -1);
    // Taken last, once both matrices have their final storage.
    s = header(src);
    d = header(dst);
  }
};
Mask& mask() {
  static Mask m;
  return m;
}

#define B cv::BORDER_REFLECT_101
// With sigma 0 OpenCV derives the 7-tap kernel from its size alone; the s2 cases pass 2
// explicitly.
PAIR(gauss7_s0_gray8, gray8, velrix_gaussian_blur_u8_c1(&f.s, &f.d, 7, 0.0f),
     cv::GaussianBlur(f.src, f.dst, {7, 7}, 0, 0, B));
PAIR(gauss7_s2_gray8, gray8, velrix_gaussian_blur_u8_c1(&f.s, &f.d, 7, 2.0f),
     cv::GaussianBlur(f.src, f.dst, {7, 7}, 2, 2, B));
PAIR(gauss7_s0_rgba, rgba, velrix_gaussian_blur_u8_c4(&f.s, &f.d, 7, 0.0f),
     cv::GaussianBlur(f.src, f.dst, {7, 7}, 0, 0, B));
PAIR(gauss7_s2_rgba, rgba, velrix_gaussian_blur_u8_c4(&f.s, &f.d, 7, 2.0f),
     cv::GaussianBlur(f.src, f.dst, {7, 7}, 2, 2, B));
PAIR(box5_u8, gray8, velrix_box_filter_u8(&f.s, k5, kCentre, &f.d, 1),
     cv::boxFilter(f.src, f.dst, -1, {5, 5}, {-1, -1}, true, B));
// Together with box5 this shows how time grows with the window: 961 samples per output against 25,
// although a running sum makes the cost nearly independent of size.
PAIR(box31_u8, gray8, velrix_box_filter_u8(&f.s, k31, kCentre, &f.d, 1),
     cv::boxFilter(f.src, f.dst, -1, {31, 31}, {-1, -1}, true, B));
PAIR(box3_f32, gray32, velrix_box_filter_f32(&f.s, k3, kCentre, &f.d, 1),
     cv::boxFilter(f.src, f.dst, -1, {3, 3}, {-1, -1}, true, B));
PAIR(box17_f32, gray32, velrix_box_filter_f32(&f.s, k17, kCentre, &f.d, 1),
     cv::boxFilter(f.src, f.dst, -1, {17, 17}, {-1, -1}, true, B));
// No border argument for the erode and dilate peers: by OpenCV's default, pixels outside the image
// do not affect the minimum or maximum.
PAIR(erode_rect3, gray8, velrix_erode_u8_c1(&f.s, &el().r3, &f.d),
     cv::erode(f.src, f.dst, el().cv_r3));
PAIR(dilate_rect3, gray8, velrix_dilate_u8_c1(&f.s, &el().r3, &f.d),
     cv::dilate(f.src, f.dst, el().cv_r3));
// A full rectangle splits into a row pass and a column pass, 9 + 9 cells in place of 81; the cross
// below does not split that way.
PAIR(erode_rect9, gray8, velrix_erode_u8_c1(&f.s, &el().r9, &f.d),
     cv::erode(f.src, f.dst, el().cv_r9));
PAIR(dilate_rect9, gray8, velrix_dilate_u8_c1(&f.s, &el().r9, &f.d),
     cv::dilate(f.src, f.dst, el().cv_r9));
PAIR(erode_cross5, gray8, velrix_erode_u8_c1(&f.s, &el().c5, &f.d),
     cv::erode(f.src, f.dst, el().cv_c5));
PAIR(dilate_cross5, gray8, velrix_dilate_u8_c1(&f.s, &el().c5, &f.d),
     cv::dilate(f.src, f.dst, el().cv_c5));
PAIR(equalize_hist, gray8, velrix_equalize_hist_u8_c1(&f.s, &f.d), cv::equalizeHist(f.src, f.dst));
#undef B

void BM_distance_ours(benchmark::State& st) {
  Mask& m = mask();
  for (auto _ : st) {
    // 2 and 0 are also the values of cv::DIST_L2 and cv::DIST_MASK_PRECISE, which the peer passes.
    if (velrix_distance_transform_u8_c1(&m.s, &m.d, 2, 0) != MVR_SUCCESS)
      st.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
}
void BM_distance_peer(benchmark::State& st) {
  Mask& m = mask();
  for (auto _ : st) {
    cv::distanceTransform(m.src, m.dst, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    benchmark::ClobberMemory();
  }
}
DZ_BENCH_PAIR("distance_l2_640x360", BM_distance_ours, BM_distance_peer);

// The subsampled grey guided filter as callers use it (720p float mask, grey
// float guide, radius 16, factor 4) against the same steps written with
// OpenCV calls on preallocated images.
struct Guided {
  cv::Mat I, P, Q;
  FastImageMat i, p, q;
  // Working matrices of the peer. OpenCV allocates them in the first round and reuses them
  // afterwards, as their sizes and types do not change.
  cv::Mat Is, Ps, mI, mP, II, IP, cII, cIP, a, b, ma, mb, A, B;
  Guided()
      : I(random_mat(720, 1280, CV_32FC1, 11)),
        P(random_mat(720, 1280, CV_32FC1, 12)),
        Q(720, 1280, CV_32FC1) {
    i = header(I);
    p = header(P);
    q = header(Q);
  }
};
Guided& guided() {
  static Guided g;
  return g;
}

void BM_fast_guided_ours(benchmark::State& st) {
  Guided& g = guided();
  for (auto _ : st) {
    if (velrix_fast_guided_filter_f32_c1(&g.i, &g.p, &g.q, 16, 4, 0.01f) != MVR_SUCCESS)
      st.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
}
void BM_fast_guided_peer(benchmark::State& st) {
  Guided& g = guided();
  // The 320x180 working size, with the radius scaled along: 16 / 4 = 4, so the window is 2 * 4 + 1
  // = 9.
  const cv::Size small(1280 / 4, 720 / 4), k(9, 9);
  for (auto _ : st) {
    cv::resize(g.I, g.Is, small, 0, 0, cv::INTER_LINEAR);
    cv::resize(g.P, g.Ps, small, 0, 0, cv::INTER_LINEAR);
    cv::multiply(g.Is, g.Is, g.II);
    cv::multiply(g.Is, g.Ps, g.IP);
    cv::boxFilter(g.Is, g.mI, -1, k, {-1, -1}, true, cv::BORDER_REFLECT_101);
    cv::boxFilter(g.Ps, g.mP, -1, k, {-1, -1}, true, cv::BORDER_REFLECT_101);
    cv::boxFilter(g.IP, g.cIP, -1, k, {-1, -1}, true, cv::BORDER_REFLECT_101);
    cv::boxFilter(g.II, g.cII, -1, k, {-1, -1}, true, cv::BORDER_REFLECT_101);
    // Here a is only scratch for products of means. The subtractions leave the covariance of guide
    // and mask in cIP and the variance of the guide in cII, and both must be done before a
    // receives the slope.
    cv::multiply(g.mI, g.mP, g.a);
    cv::subtract(g.cIP, g.a, g.cIP);
    cv::multiply(g.mI, g.mI, g.a);
    cv::subtract(g.cII, g.a, g.cII);
    // Keeps the divisor above zero in flat areas: variance 0 and covariance 0 give slope 0, so the
    // result there is the mean of the mask. Covariance 0.03 with variance 0.05 gives 0.03 / 0.06 =
    // 0.5.
    cv::add(g.cII, 0.01, g.cII);
    cv::divide(g.cIP, g.cII, g.a);
    cv::multiply(g.mI, g.a, g.b);
    cv::subtract(g.mP, g.b, g.b);
    cv::boxFilter(g.a, g.ma, -1, k, {-1, -1}, true, cv::BORDER_REFLECT_101);
    cv::boxFilter(g.b, g.mb, -1, k, {-1, -1}, true, cv::BORDER_REFLECT_101);
    // The coefficients are enlarged, not a filtered image, so the detail of the full-size guide
    // returns in the multiplication below.
    cv::resize(g.ma, g.A, g.I.size(), 0, 0, cv::INTER_LINEAR);
    // Q first holds the enlarged offset and then has slope times guide added in place. It keeps
    // its size and type, so the header q stays valid for our version.
    cv::resize(g.mb, g.Q, g.I.size(), 0, 0, cv::INTER_LINEAR);
    cv::multiply(g.A, g.I, g.A);
    cv::add(g.Q, g.A, g.Q);
    benchmark::ClobberMemory();
  }
}
DZ_BENCH_PAIR("fast_guided_f32_720p_r16_s4", BM_fast_guided_ours, BM_fast_guided_peer);

}  // namespace
