// Adaptive bilateral slice. The division by the cell deviation is Arm's
// reciprocal estimate refined by one reciprocal step (2 - s e rounded once),
// emulated here so every host gives the same bits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dz/simd.h"
#include "mvr_op_absa.h"

namespace {

// Clamp of a floored coordinate into [0, hi]; NaN goes to 0.
int64_t clamp_index(float f, int64_t hi) {
  // Written as a negated comparison so that NaN takes this exit too. Both bounds are settled
  // before the cast, because converting an out-of-range float to int64_t is undefined.
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<float>(hi)) return hi;
  return static_cast<int64_t>(f);
}

// Linear weight of bin i, centred at i + 0.5, for position p; it reaches 0 one bin away. For p =
// 2.75, bin 2 gets 0.75 and bin 3 gets 0.25.
float tent(float i, float p) { return std::max(0.0f, 1.0f - std::fabs((i + 0.5f) - p)); }

// If the estimate e is (1 - d) / s, then e (2 - s e) is (1 - d^2) / s, so the step squares the
// relative error, rounding aside.
float refined_reciprocal(float s) {
  const float e = dz::frecpe_f32(s);
  return e * std::fma(-s, e, 2.0f);
}

// Image extents, then grid extents with D depth bins packed into the Cg channels; sx and sy are
// grid cells per pixel.
struct Shape {
  int64_t W, H, C, N, Wg, Hg, Cg, D;
  float sx, sy;
};

Shape shape_of(int32_t depth, const mvr_tensor_desc* g, const mvr_tensor_desc* im) {
  Shape s;
  s.W = static_cast<int64_t>(im->dims[0]);
  s.H = static_cast<int64_t>(im->dims[1]);
  s.C = static_cast<int64_t>(im->dims[2]);
  s.N = static_cast<int64_t>(im->dims[3]);
  s.Wg = static_cast<int64_t>(g->dims[0]);
  s.Hg = static_cast<int64_t>(g->dims[1]);
  s.Cg = static_cast<int64_t>(g->dims[2]);
  s.D = depth;
  s.sx = static_cast<float>(s.Wg) / static_cast<float>(s.W);
  s.sy = static_cast<float>(s.Hg) / static_cast<float>(s.H);
  return s;
}

// One axis of the grid position of a pixel: floored index and the two tents.
struct Axis {
  float f0;
  float w0, w1;
};

// Pixel centres map to grid centres. With scale 0.25, pixel 5 gives f = 1.375, f0 = 0 and weights
// 0.125 and 0.875. Pixel 0 gives f0 = -1 with 0.375 and 0.625; the caller clamps both indices to
// cell 0, so the full weight is kept at the border.
Axis axis_at(int64_t i, float scale) {
  const float f = (static_cast<float>(i) + 0.5f) * scale;
  const float f0 = std::floor(f - 0.5f);
  return {f0, tent(f0, f), tent(f0 + 1.0f, f)};
}

// Each output channel c is an affine mix of the input channels, its C + 1 coefficients
// interpolated from four cells and two depth bins per cell. The grid must therefore hold at least
// C (C + 1) D channels, 96 for C = 3 and D = 8. kReference selects true division, smoothed tents
// and sequential summation.
template <bool kReference>
void slice(int32_t depth, const mvr_tensor_desc* gd, const mvr_tensor_desc* id, const float* grid, const float* guide,
           const float* mean, const float* dev, const float* image, float* out) {
  const Shape s = shape_of(depth, gd, id);
  const int64_t cell_plane = s.Wg * s.Hg, plane = s.W * s.H;
  for (int64_t n = 0; n < s.N; ++n) {
    const float* gn = grid + n * s.Cg * cell_plane;
    const float* mu = mean + n * cell_plane;
    const float* sd = dev + n * cell_plane;
    const float* gi = guide + n * plane;
    const float* in = image + n * s.C * plane;
    float* on = out + n * s.C * plane;
    for (int64_t c = 0; c < s.C; ++c) {
      for (int64_t y = 0; y < s.H; ++y) {
        const Axis ay = axis_at(y, s.sy);
        const int64_t ry[2] = {clamp_index(ay.f0, s.Hg - 1), clamp_index(ay.f0 + 1.0f, s.Hg - 1)};
        for (int64_t x = 0; x < s.W; ++x) {
          const Axis ax = axis_at(x, s.sx);
          const int64_t rx[2] = {clamp_index(ax.f0, s.Wg - 1), clamp_index(ax.f0 + 1.0f, s.Wg - 1)};
          const float g = gi[y * s.W + x];
          int64_t cell[4], z0[4], z1[4];
          float w[4], wz0[4], wz1[4];
          for (int k = 0; k < 4; ++k) {
            // The high bit of k picks the row and the low bit the column, so lanes 0 and 1 share
            // the upper row.
            const int a = k >> 1, b = k & 1;
            cell[k] = ry[a] * s.Wg + rx[b];
            w[k] = (a ? ay.w1 : ay.w0) * (b ? ax.w1 : ax.w0);
            // The floor keeps the quotient finite where a cell's deviation is zero.
            const float sigma = std::max(sd[cell[k]], 0.001f);
            // Every cell normalises the guide by its own mean and deviation, so the four cells may
            // land in different depth bins. A guide of 0.75 with mean 0.5 and deviation 0.125
            // gives z = 2, split evenly between bins 1 and 2.
            const float z = kReference ? (g - mu[cell[k]]) / sigma : (g - mu[cell[k]]) * refined_reciprocal(sigma);
            const float f0 = std::floor(z - 0.5f);
            z0[k] = clamp_index(f0, s.D - 1);
            z1[k] = clamp_index(f0 + 1.0f, s.D - 1);
            if (kReference) {
              // Weights use the unclamped f0. Past either end of the depth range both bins clamp
              // to the same index and their weights add up there, instead of fading out.
              wz0[k] = mvr_absa_smooth_tent((f0 + 0.5f) - z);
              wz1[k] = mvr_absa_smooth_tent(((f0 + 1.0f) + 0.5f) - z);
            } else {
              wz0[k] = tent(f0, z);
              wz1[k] = tent(f0 + 1.0f, z);
            }
          }
          float acc = 0.0f;
          for (int64_t j = 0; j <= s.C; ++j) {
            // Planes are ordered by input column j, then output channel c, then depth bin. With C
            // = 3 and D = 8, j = 3 and c = 1 start at channel 80.
            const float* coeff = gn + (j * s.C * s.D + c * s.D) * cell_plane;
            float a;
            if (kReference) {
              a = 0.0f;
              for (int k = 0; k < 4; ++k) {
                a = a + (w[k] * wz0[k]) * coeff[z0[k] * cell_plane + cell[k]];
                a = a + (w[k] * wz1[k]) * coeff[z1[k] * cell_plane + cell[k]];
              }
            } else {
              float lane[4];
              for (int k = 0; k < 4; ++k)
                lane[k] = (w[k] * wz0[k]) * coeff[z0[k] * cell_plane + cell[k]] +
                          (w[k] * wz1[k]) * coeff[z1[k] * cell_plane + cell[k]];
              // The pairwise order fixes the rounding and must stay as it is for identical bits;
              // adding 0.0f turns a negative zero sum into positive zero.
              a = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + 0.0f;
            }
            // Column j = C is the constant offset, so it has no input channel to multiply.
            if (j < s.C) a = a * in[j * plane + y * s.W + x];
            acc = acc + a;
          }
          // The fast form adds to what out already holds, while the reference form overwrites it.
          on[c * plane + y * s.W + x] = kReference ? acc : on[c * plane + y * s.W + x] + acc;
        }
      }
    }
  }
}

}  // namespace

extern "C" {

mvr_status mvr_absa_forward_check(const mvr_kernel_context* ctx, const mvr_absa_param* p, const mvr_tensor_desc* grid,
                                  const mvr_tensor_desc* image, const mvr_tensor_desc* out) {
  if (ctx == nullptr || p == nullptr || grid == nullptr || image == nullptr || out == nullptr)
    return MVR_INVALID_ARGUMENTS;
  return grid->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

// Accumulates into out, so a caller wanting the plain result must zero it first, as
// mvr_absa_forward does.
void mvr_absa_slice_apply(int32_t depth, const mvr_tensor_desc* gd, const mvr_tensor_desc* id, const float* grid,
                          const float* guide, const float* mean, const float* dev, const float* image, float* out) {
  slice<false>(depth, gd, id, grid, guide, mean, dev, image, out);
}

void mvr_absa_slice_apply_reference(int32_t depth, const mvr_tensor_desc* gd, const mvr_tensor_desc* id,
                                    const float* grid, const float* guide, const float* mean, const float* dev,
                                    const float* image, float* out) {
  slice<true>(depth, gd, id, grid, guide, mean, dev, image, out);
}

// Tests the image's data type, whereas mvr_absa_forward_check tests the grid's.
mvr_status mvr_absa_forward(const mvr_kernel_context*, const mvr_absa_param* p, const mvr_tensor_desc* gd,
                            const mvr_tensor_desc* id, const float* grid, const float* guide, const float* mean,
                            const float* dev, const float* image, const mvr_tensor_desc* od, float* out) {
  if (id->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  // Indices are clamped into the grid, which needs at least one cell and one
  // depth bin to clamp into.
  if (p->depth_d < 1 || gd->dims[0] == 0 || gd->dims[1] == 0) return MVR_INVALID_ARGUMENTS;
  if (od->count == 0) return MVR_SUCCESS;  // an empty output's pointer may be null
  // Needed because the slice below adds to out.
  std::memset(out, 0, od->count * sizeof(float));
  mvr_absa_slice_apply(p->depth_d, gd, id, grid, guide, mean, dev, image, out);
  return MVR_SUCCESS;
}

// Reports a wrong data type as MVR_INVALID_ARGUMENTS, not as the MVR_NOT_SUPPORTED of
// mvr_absa_forward_check.
mvr_status mvr_absa_check_plain(const void* a, const void* b, const mvr_tensor_desc* desc, const void* d,
                                const void* e) {
  if (a == nullptr || b == nullptr || desc == nullptr || d == nullptr || e == nullptr) return MVR_INVALID_ARGUMENTS;
  return desc->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_INVALID_ARGUMENTS;
}

// The small term keeps the root above zero, about 1e-4 at d = 0, so the slope there is 0 and not 0
// / 0.
float mvr_absa_smooth_abs(float d) { return std::sqrt(d * d + 1e-8f); }

float mvr_absa_smooth_abs_slope(float d) { return d / mvr_absa_smooth_abs(d); }

float mvr_absa_smooth_tent(float d) { return std::max(0.0f, 1.0f - mvr_absa_smooth_abs(d)); }

// Slope of the smoothed distance, cut to 0 where the tent is flat; the tent's own derivative
// inside its support is the negative of this.
float mvr_absa_smooth_tent_slope(float d) {
  const float a = mvr_absa_smooth_abs(d);
  return a > 1.0f ? 0.0f : d / a;
}

// Four-lane x / s following the same steps as refined_reciprocal, with the multiplication by x
// last.
void mvr_absa_fast_divide(const float* x, const float* s, float* out) {
  const float32x4_t vs = vld1q_f32(s);
  const float32x4_t e = dz::frecpeq_f32(vs);
  // vrecpsq_f32 rounds 2 - s e once, like the fused form.
  const float32x4_t step = vfmaq_f32(vdupq_n_f32(2.0f), vnegq_f32(vs), e);
  vst1q_f32(out, vmulq_f32(vld1q_f32(x), vmulq_f32(e, step)));
}

void mvr_absa_tent(const float* i, const float* p, float* out) {
  for (int l = 0; l < 4; ++l) out[l] = tent(i[l], p[l]);
}

}  // extern "C"
