/*
 * Builds a stereo cost volume from pairs of left and right float images. Each pair is turned to
 * grey bytes, and for every output row a gradient and an intensity row are compared across the
 * disparities, their weighted costs adding up in 16-bit cells. Once the rows of an image are
 * complete, a 3 x 3 window sums the cells into the float output. The workspace is reused from
 * image to image, so the images run one after another.
 */
#include <algorithm>
#include <cstring>

#include "dz/saturate.h"
#include "mvr_op3_bt_cost_volume.h"
#include "ops3_common.h"

namespace {

// The steps must be at least 1 because the output size and the cell index divide by them.
bool valid_param(const mvr_bt_cost_volume_param* p) {
  // The window sums run sixteen disparities at a time.
  return p->disparity_num > 0 && p->disparity_num % 16 == 0 && p->step_w >= 1 && p->step_h >= 1;
}

// Takes a gradient offset by 1024 and maps it to 0..126 with 63 for no gradient: 1034 gives 73,
// and 824 is clipped to 0.
inline uint8_t clip_gradient(int k) { return static_cast<uint8_t>(std::min(std::max(k - 1024, -63), 63) + 63); }

// Pixels are interleaved. The three weights add up to 1, so equal channels keep their value; with
// any other channel count the first channel alone is used.
void to_grey(const float* src, uint64_t pixels, uint64_t channels, uint8_t* dst) {
  for (uint64_t i = 0; i < pixels; ++i) {
    const float* p = src + i * channels;
    const float g = channels == 3
                        ? static_cast<float>((static_cast<double>(p[0]) * 0.114 + static_cast<double>(p[1]) * 0.587) +
                                             static_cast<double>(p[2]) * 0.299)
                        : p[0];
    dst[i] = g < 0.0f ? 0 : g > 255.0f ? 255 : static_cast<uint8_t>(dz::saturate_f32_to_u32(g));
  }
}

// Gradient row and intensity row of image row y (edges replicated).
void rows_of(const uint8_t* img, int w, int h, int y, uint8_t* grad, uint8_t* inten) {
  const uint8_t* up = img + static_cast<size_t>(std::max(y - 1, 0)) * w;
  const uint8_t* mid = img + static_cast<size_t>(y) * w;
  const uint8_t* dn = img + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
  // The border columns lack a neighbour and get the value of a zero gradient, in the intensity row
  // as well.
  grad[0] = grad[w - 1] = 63;
  inten[0] = inten[w - 1] = 63;
  for (int x = 1; x < w - 1; ++x) {
    // The weighted differences lie within -1020..1020, so the offset keeps the sum positive.
    // Columns of 10 on the left and 20 on the right give 20 + 10 + 10 = 40, stored as 103.
    grad[x] = clip_gradient(1024 + 2 * (mid[x + 1] - mid[x - 1]) + up[x + 1] - up[x - 1] + dn[x + 1] - dn[x - 1]);
    inten[x] = mid[x];
  }
}

// Half-sample extremes of a row; a missing neighbour is the pixel itself.
void extremes(const uint8_t* r, int w, uint8_t* lo, uint8_t* hi) {
  // For the row 10, 20, 40 the middle pixel has the half samples 15 and 30, so its range is 15 to
  // 30.
  for (int x = 0; x < w; ++x) {
    const int c = r[x];
    const int a = (c + (x > 0 ? r[x - 1] : c)) >> 1;
    const int b = (c + (x < w - 1 ? r[x + 1] : c)) >> 1;
    lo[x] = static_cast<uint8_t>(std::min({c, a, b}));
    hi[x] = static_cast<uint8_t>(std::max({c, a, b}));
  }
}

// Eight rows of w bytes inside the workspace: gradient and intensity of both images, and the
// extremes, which add_pass overwrites on every call.
struct Rows {
  uint8_t *lg, *li, *rg, *ri, *lmin, *lmax, *rmin, *rmax;
};

void add_pass(const uint8_t* l, const uint8_t* r, float weight, const mvr_bt_cost_volume_param* p, int w,
              int d_count, Rows& s, int16_t* row) {
  extremes(l, w, s.lmin, s.lmax);
  extremes(r, w, s.rmin, s.rmax);
  // A nonzero bt_reserved visits every column, so with step_w = 2 the columns 4 and 5 both add to
  // cell 2; otherwise just column 4 does.
  const int step = p->bt_reserved != 0 ? 1 : p->step_w;
  for (int x = 0; x < w; x += step) {
    int16_t* cell = row + static_cast<size_t>(x / p->step_w) * d_count;
    const int lx = l[x];
    for (int d = 0; d < d_count; ++d) {
      // Computed in 64 bits so that an extreme min_disparity cannot overflow. A column outside the
      // right image adds nothing to the cell.
      const int64_t xr = static_cast<int64_t>(x) - (static_cast<int64_t>(p->min_disparity) + d);
      if (xr < 0 || xr >= w) continue;
      // Distance from the left pixel to the right pixel's half-sample range, 0 inside it: 50
      // against 40..45 costs 5. The next line swaps the images, and the smaller cost counts.
      const int c0 = std::max({0, lx - s.rmax[xr], s.rmin[xr] - lx});
      const int c1 = std::max({0, r[xr] - s.lmax[x], s.lmin[x] - r[xr]});
      const float v = static_cast<float>(std::min(c0, c1)) * weight + static_cast<float>(cell[d]);
      cell[d] = static_cast<int16_t>(dz::saturate_f32_to_i32(v));
    }
  }
}

}  // namespace

extern "C" {

mvr_status mvr_bt_cost_volume_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* input,
                                             const mvr_tensor_desc* output, const mvr_bt_cost_volume_param* param,
                                             size_t* bytes) {
  if (ctx == nullptr || input == nullptr || output == nullptr || param == nullptr || bytes == nullptr ||
      !valid_param(param))
    return MVR_INVALID_ARGUMENTS;
  // Output sizes round up: a width of 5 with step 2 gives 3 columns.
  const uint64_t w = input->dims[0], h = input->dims[1];
  const uint64_t wo = (w + param->step_w - 1) / param->step_w, ho = (h + param->step_h - 1) / param->step_h;
  // The forward pass places 2 * wo * d * (ho + 1) bytes of costs, 2 * w * h of grey pixels and 8 *
  // w of byte rows, all of which this sum must cover.
  const uint64_t d = static_cast<uint64_t>(param->disparity_num);
  *bytes = 10 * wo * d + 16 * w + 4 * ((8 * wo + 16) * (d + 16) + (8 * wo + 16) + w) +
           2 * (w * h + wo * d * (ho + 1)) + 1024;
  return MVR_SUCCESS;
}

mvr_status mvr_bt_cost_volume_forward(const mvr_kernel_context*, const float*, const mvr_tensor_desc* input,
                                      const float* left, const float* right, const mvr_bt_cost_volume_param* param,
                                      const void*, void* workspace, const float*, const mvr_tensor_desc*, float* out) {
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  if (!valid_param(param)) return MVR_INVALID_ARGUMENTS;
  const int w = static_cast<int>(input->dims[0]), h = static_cast<int>(input->dims[1]);
  const uint64_t c = input->dims[2], images = input->dims[3];
  const int wo = (w + param->step_w - 1) / param->step_w, ho = (h + param->step_h - 1) / param->step_h;
  const int dn = param->disparity_num;
  if (w < 1 || h < 1) return MVR_SUCCESS;
  const size_t cells = static_cast<size_t>(wo) * dn;
  // Layout: pixel costs of every output row, the two grey images, eight byte rows.
  int16_t* costs = static_cast<int16_t*>(workspace);
  // The 16-bit costs come first, so only byte data follows and needs no alignment.
  uint8_t* grey_l = reinterpret_cast<uint8_t*>(costs + cells * (ho + 1));
  uint8_t* grey_r = grey_l + static_cast<size_t>(w) * h;
  uint8_t* b = grey_r + static_cast<size_t>(w) * h;
  Rows s{b, b + w, b + 2 * w, b + 3 * w, b + 4 * w, b + 5 * w, b + 6 * w, b + 7 * w};
  const size_t plane = static_cast<size_t>(wo) * ho;
  for (uint64_t n = 0; n < images; ++n) {
    const size_t pixels = static_cast<size_t>(w) * h;
    to_grey(left + n * pixels * c, pixels, c, grey_l);
    to_grey(right + n * pixels * c, pixels, c, grey_r);
    for (int v = 0; v < ho; ++v) {
      int16_t* row = costs + cells * v;
      // Needed because add_pass adds to the cells, and they still hold the previous image's costs.
      std::memset(row, 0, sizeof(int16_t) * cells);
      const int y = v * param->step_h;
      rows_of(grey_l, w, h, y, s.lg, s.li);
      rows_of(grey_r, w, h, y, s.rg, s.ri);
      add_pass(s.lg, s.rg, param->sobel_weight, param, w, dn, s, row);
      add_pass(s.li, s.ri, param->image_weight, param, w, dn, s, row);
    }
    // 3 x 3 window with replicated edges, summed in wrapping 16-bit arithmetic
    // as the incremental running sums would.
    float* o = out + n * static_cast<size_t>(dn) * plane;
    // Starts only after the cost rows are complete, since the window of row v also reads row v +
    // 1. At a corner the clamping counts the corner cell four times.
    for (int v = 0; v < ho; ++v)
      for (int u = 0; u < wo; ++u)
        for (int d = 0; d < dn; ++d) {
          uint16_t sum = 0;
          for (int a = -1; a <= 1; ++a) {
            const int16_t* row = costs + cells * std::clamp(v + a, 0, ho - 1);
            for (int bb = -1; bb <= 1; ++bb)
              sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(row[static_cast<size_t>(std::clamp(u + bb, 0, wo - 1)) * dn + d]));
          }
          // Costs are stored with the disparity innermost, the output with it outermost. The sum
          // is read back as signed: nine costs of 4000 make 36000, which comes out as -29536.
          o[static_cast<size_t>(d) * plane + static_cast<size_t>(v) * wo + u] =
              static_cast<float>(static_cast<int16_t>(sum));
        }
  }
  return MVR_SUCCESS;
}

}  // extern "C"
