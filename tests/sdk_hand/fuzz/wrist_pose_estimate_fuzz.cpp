// Any key points through both fitters and both solvers: nothing crashes and
// every written pose is finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wrist/pose/WristPoseFittingIPPE.h"
#include "wrist/pose/WristPoseFittingIPPEDelay.h"

namespace {

// Four corners of a 1.2 x 0.8 rectangle centred on the origin, in order round its edge. Every z is
// 0, so the object points are coplanar.
vizov::PoseMatrixf Group() {
  vizov::PoseMatrixf g(4, 3);
  g << -0.6f, -0.4f, 0, 0.6f, -0.4f, 0, 0.6f, 0.4f, 0, -0.6f, 0.4f, 0;
  return g;
}

template <typename Param>
Param Config(int algo) {
  // The counts must agree with the data: two groups of four object points make the eight key
  // points of num_pts.
  Param p;
  p.solve_pose_algo = algo;
  p.num_pts = 8;
  p.num_objp = 4;
  p.objp_cls_indice = {0, 1};
  p.objp_groups = {Group(), Group()};
  return p;
}

void CheckFinite(const float* v) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Eight points of three floats are 96 bytes, so the shortest input that reaches the fitters has
  // 97 bytes.
  constexpr size_t kFrame = 8 * 3 * sizeof(float);
  if (size < 1 + kFrame) return 0;
  // One byte makes both choices: bits 0 and 1 pick the algorithm, bit 2 the side. Byte 6 gives
  // algorithm 2 and side 1.
  const int algo = data[0] % 4;
  const int side = (data[0] >> 2) & 1;
  vizov::WristPoseParam plain = Config<vizov::WristPoseParam>(algo);
  plain.ellipse_ratio = 0.7f, plain.m_size = 3, plain.beta_m_size = 2;
  plain.xy_center_z = 1.0f, plain.xy_a1 = plain.z_a1 = plain.rho_a1 = plain.gamma_a1 = 1.0f;
  plain.gamma_linear = plain.gamma_nonlinear = true;
  plain.dxy_thres = 0.01f, plain.gamma_scale_factor = 50.0f;
  vizov::WristPoseDelayParam delayed = Config<vizov::WristPoseDelayParam>(algo);
  delayed.pose_delay_ellipse_ratio = 0.7f;
  vizov::WristPoseFittingIPPE f(640, 480, plain, 60.0f, 0.2f);
  vizov::WristPoseFittingIPPEDelay d(640, 480, 1, delayed, 60.0f, 0.2f);
  for (size_t off = 1; off + kFrame <= size; off += kFrame) {
    float points[24];
    // Copied rather than cast, since data + off need not be aligned for float. Arbitrary bytes
    // also yield NaN and infinite coordinates.
    std::memcpy(points, data + off, kFrame);
    float r[3], t[3];
    f.Estimate(points, side, r, t, 1.0f);
    CheckFinite(r);
    CheckFinite(t);
    uint8_t ready = 0;
    // Zeroed because the check below reads them whatever ready says.
    float dr[3] = {0, 0, 0}, dt[3] = {0, 0, 0};
    d.Estimate(points, side, dr, dt, &ready, 1.0f);
    CheckFinite(dr);
    CheckFinite(dt);
  }
  return 0;
}
