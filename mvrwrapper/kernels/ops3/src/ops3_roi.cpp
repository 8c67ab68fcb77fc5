#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "mvr_guard.h"
#include "dz/saturate.h"
#include "mvr_data_type.h"
#include "mvr_op3_region_image.h"
#include "mvr_op3_roi.h"
#include "ops3_common.h"

#if defined(__AVX2__)
#include <immintrin.h>
#define OPS3_ROI_NATIVE 1
#else
#define OPS3_ROI_NATIVE 0
#endif

namespace {

inline float to_unit(double centre, double half, double extent, int sign) {
  return static_cast<float>((sign < 0 ? centre - half : centre + half) / extent);
}

// Appends one box of half sizes (hw, hh) around (cx, cy).
inline void put_box(float* dst, float cx, float cy, float hw, float hh, float img_w, float img_h) {
  dst[0] = to_unit(cx, hw, img_w, -1);
  dst[1] = to_unit(cy, hh, img_h, -1);
  dst[2] = to_unit(cx, hw, img_w, 1);
  dst[3] = to_unit(cy, hh, img_h, 1);
}

inline int round_away(float v) {
  return dz::saturate_f32_to_i32(std::round(v));
}

}  // namespace

extern "C" {

mvr_status mvr_prior_box_check(const mvr_kernel_context* ctx, const mvr_prior_box_param* param,
                               const mvr_tensor_desc* feature, const mvr_tensor_desc* image,
                               const mvr_tensor_desc* output) {
  if (ctx == nullptr || param == nullptr || feature == nullptr || image == nullptr || output == nullptr)
    return MVR_INVALID_ARGUMENTS;
  return ops3::is_f32(feature) ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_prior_box_type_check(const mvr_kernel_context* ctx, const mvr_prior_box_param* param,
                                    const mvr_tensor_desc* desc, const mvr_tensor_desc* output) {
  if (ctx == nullptr || param == nullptr || desc == nullptr || output == nullptr) return MVR_INVALID_ARGUMENTS;
  return ops3::is_f32(desc) ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_prior_box_forward(const mvr_kernel_context*, const mvr_prior_box_param* param, const float*,
                                 const mvr_tensor_desc* feature, const mvr_tensor_desc* image, const float*,
                                 const mvr_tensor_desc* output, float* out) {
  if (!ops3::is_f32(output)) return MVR_NOT_SUPPORTED;
  const uint64_t wf = feature->dims[0], hf = feature->dims[1];
  const float img_w = static_cast<float>(image->dims[0]), img_h = static_cast<float>(image->dims[1]);
  const float step_w = img_w / static_cast<float>(wf), step_h = img_h / static_cast<float>(hf);
  const uint64_t plane = output->dims[0];
  const float min_size = param->min_size, max_size = param->max_size;
  const bool with_max = max_size > min_size && max_size > 0.0f;
  uint64_t pos = 0;
  float box[4];
  // Each box is formed on the stack and stored only while it fits the plane.
  auto store = [&](const float* b) {
    for (int i = 0; i < 4; ++i)
      if (pos < plane) out[pos++] = b[i];
  };
  for (uint64_t j = 0; j < hf; ++j) {
    for (uint64_t i = 0; i < wf; ++i) {
      const float cx = static_cast<float>((static_cast<double>(i) + 0.5) * step_w);
      const float cy = static_cast<float>((static_cast<double>(j) + 0.5) * step_h);
      const float s = min_size * 0.5f;
      put_box(box, cx, cy, s, s, img_w, img_h);
      store(box);
      if (with_max) {
        const float side = std::sqrt(min_size * max_size) * 0.5f;
        put_box(box, cx, cy, side, side, img_w, img_h);
        store(box);
      }
      for (size_t r = 1; r < param->num_aspect_ratios; ++r) {
        const float ar = param->aspect_ratios[r];
        if (std::fabs(ar - 1.0f) < 1e-6f) continue;
        const float root = std::sqrt(ar);
        put_box(box, cx, cy, min_size * root * 0.5f, min_size / root * 0.5f, img_w, img_h);
        store(box);
      }
    }
  }
  if (param->clip != 0)
    for (uint64_t k = 0; k < plane; ++k) {
      if (out[k] < 0.0f) out[k] = 0.0f;
      if (out[k] > 1.0f) out[k] = 1.0f;
    }
  float* var = out + plane;
  if (param->num_variances == 4) {
    for (uint64_t k = 0; k < plane; ++k) var[k] = param->variances[k % 4];
  } else {
    const float v = param->num_variances >= 1 ? param->variances[0] : 0.1f;
    for (uint64_t k = 0; k < plane; ++k) var[k] = v;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_roi_pooling_workspace_size(const mvr_kernel_context* ctx, const mvr_roi_pooling_param* param,
                                          const mvr_tensor_desc* input, const mvr_tensor_desc* regions,
                                          const mvr_tensor_desc* output, size_t* index_bytes,
                                          size_t* value_bytes) {
  // A query that wrote nothing must not look successful.
  if (ctx == nullptr || param == nullptr || input == nullptr || regions == nullptr || output == nullptr ||
      index_bytes == nullptr || value_bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  // The forward writes float values and 32-bit indices: an output of another
  // type would be overrun (the descriptor check does not compare its type).
  if (!ops3::is_f32(input) || !ops3::is_f32(output)) return MVR_NOT_SUPPORTED;
  *value_bytes = output->count * 4;
  *index_bytes = output->count * mvr_data_type_size(output->data_type);
  return MVR_SUCCESS;
}

static mvr_status roi_pooling_forward(const mvr_kernel_context*, const mvr_roi_pooling_param* param,
                                      const float* alpha_ptr, const mvr_tensor_desc* input,
                                      const float* x, const mvr_tensor_desc* regions_desc,
                                      const float* regions, const float* beta_ptr,
                                      const mvr_tensor_desc* output, float* out, float* values,
                                      int32_t* indices) {
  if (!ops3::is_f32(input) || !ops3::is_f32(output)) return MVR_NOT_SUPPORTED;
  const int64_t w = static_cast<int64_t>(input->dims[0]), h = static_cast<int64_t>(input->dims[1]);
  const uint64_t c = input->dims[2], images = input->dims[3];
  const uint64_t ph_n = param->pooled_h, pw_n = param->pooled_w;
  const uint64_t count = output->count;
  const uint64_t row_len = regions_desc->dims[0], region_count = regions_desc->dims[1];
  const uint64_t per_region = c * ph_n * pw_n;
  const float alpha = alpha_ptr != nullptr ? *alpha_ptr : 1.0f;
  const float beta = beta_ptr != nullptr ? *beta_ptr : 0.0f;
  const auto emit = [&](uint64_t i, float v, int32_t at) {
    values[i] = v;
    indices[i] = at;
    out[i] = beta != 0.0f ? alpha * v + beta * out[i] : alpha * v;
  };
  // Bin edges depend on the region only: computed once per region, not per
  // channel (with bins of one to three pixels they were most of the work).
  std::vector<int64_t> edges(2 * (ph_n + pw_n));
  int64_t* const hs = edges.data();
  int64_t* const he = hs + ph_n;
  int64_t* const ws = he + ph_n;
  int64_t* const we = ws + pw_n;
  uint64_t covered = 0;
  for (uint64_t r = 0; r < region_count && (r + 1) * per_region <= count; ++r) {
    const float* rec = regions + r * row_len;
    const uint64_t base = r * per_region;
    covered = base + per_region;
    const int64_t img = mvr_region_image(rec[0], images);
    if (img < 0) {
      for (uint64_t i = 0; i < per_region; ++i) emit(base + i, 0.0f, -1);
      continue;
    }
    const float scale = param->spatial_scale;
    const int x1 = round_away(rec[1] * scale), y1 = round_away(rec[2] * scale);
    const int x2 = round_away(rec[3] * scale), y2 = round_away(rec[4] * scale);
    const int64_t rh = std::max<int64_t>(static_cast<int64_t>(y2) - y1 + 1, 1);
    const int64_t rw = std::max<int64_t>(static_cast<int64_t>(x2) - x1 + 1, 1);
    const float bin_h = static_cast<float>(rh) / static_cast<float>(ph_n);
    const float bin_w = static_cast<float>(rw) / static_cast<float>(pw_n);
    for (uint64_t ph = 0; ph < ph_n; ++ph) {
      hs[ph] = std::clamp<int64_t>(static_cast<int64_t>(std::floor(ph * bin_h)) + y1, 0, h);
      he[ph] = std::clamp<int64_t>(static_cast<int64_t>(std::ceil((ph + 1) * bin_h)) + y1, 0, h);
    }
    for (uint64_t pw = 0; pw < pw_n; ++pw) {
      ws[pw] = std::clamp<int64_t>(static_cast<int64_t>(std::floor(pw * bin_w)) + x1, 0, w);
      we[pw] = std::clamp<int64_t>(static_cast<int64_t>(std::ceil((pw + 1) * bin_w)) + x1, 0, w);
    }
    uint64_t ch = 0;
#if OPS3_ROI_NATIVE
    // Eight channels at a time: a bin's window is the same in every plane,
    // so one gather reads a position of eight planes, and each lane keeps
    // the scalar rule (strictly greater wins: the first largest, never NaN).
    if (h * w <= (int64_t{1} << 27)) {
      const __m256i lane_offset = _mm256_mullo_epi32(
          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(h * w)));
      alignas(32) float best8[8];
      alignas(32) int32_t at8[8];
      for (; ch + 8 <= c; ch += 8) {
        const float* planes =
            x + (static_cast<uint64_t>(img) * c + ch) * static_cast<uint64_t>(h * w);
        for (uint64_t ph = 0; ph < ph_n; ++ph) {
          for (uint64_t pw = 0; pw < pw_n; ++pw) {
            __m256 best = _mm256_set1_ps(-FLT_MAX);
            __m256i at = _mm256_set1_epi32(-1);
            const bool empty = hs[ph] >= he[ph] || ws[pw] >= we[pw];
            for (int64_t yy = hs[ph]; !empty && yy < he[ph]; ++yy) {
              for (int64_t xx = ws[pw]; xx < we[pw]; ++xx) {
                const __m256i pos = _mm256_set1_epi32(static_cast<int>(yy * w + xx));
                const __m256 v = _mm256_i32gather_ps(planes, _mm256_add_epi32(lane_offset, pos), 4);
                const __m256 wins = _mm256_cmp_ps(v, best, _CMP_GT_OQ);
                best = _mm256_blendv_ps(best, v, wins);
                at = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(at),
                                                          _mm256_castsi256_ps(pos), wins));
              }
            }
            _mm256_store_ps(best8, best);
            _mm256_store_si256(reinterpret_cast<__m256i*>(at8), at);
            for (uint64_t l = 0; l < 8; ++l) {
              const uint64_t i = base + ((ch + l) * ph_n + ph) * pw_n + pw;
              if (empty) {
                emit(i, 0.0f, -1);
              } else {
                emit(i, best8[l], at8[l]);
              }
            }
          }
        }
      }
    }
#endif
    uint64_t o = base + ch * ph_n * pw_n;
    for (; ch < c; ++ch) {
      const float* plane = x + (static_cast<uint64_t>(img) * c + ch) * static_cast<uint64_t>(h * w);
      for (uint64_t ph = 0; ph < ph_n; ++ph) {
        for (uint64_t pw = 0; pw < pw_n; ++pw, ++o) {
          if (hs[ph] >= he[ph] || ws[pw] >= we[pw]) {
            emit(o, 0.0f, -1);
            continue;
          }
          // The first largest value in row order; NaN never wins. Selects
          // rather than branches: on feature maps the comparison is a coin
          // toss, and mispredicted branches were most of the time.
          float best = -FLT_MAX;
          int64_t at = -1;
          for (int64_t yy = hs[ph]; yy < he[ph]; ++yy) {
            const float* row = plane + yy * w;
            for (int64_t xx = ws[pw]; xx < we[pw]; ++xx) {
              const bool wins = row[xx] > best;
              best = wins ? row[xx] : best;
              at = wins ? yy * w + xx : at;
            }
          }
          emit(o, best, static_cast<int32_t>(at));
        }
      }
    }
  }
  for (uint64_t i = covered; i < count; ++i) emit(i, -FLT_MAX, -1);
  return MVR_SUCCESS;
}

mvr_status mvr_roi_pooling_forward(const mvr_kernel_context* ctx,
                                   const mvr_roi_pooling_param* param, const float* alpha_ptr,
                                   const mvr_tensor_desc* input, const float* x,
                                   const mvr_tensor_desc* regions_desc, const float* regions,
                                   const float* beta_ptr,
                                   const mvr_tensor_desc* output, float* out, float* values,
                                   int32_t* indices) {
  // The bin edges are a list sized from the pooled sizes.
  return mvr_guard::run("mvr_roi_pooling_forward", [&] {
    return roi_pooling_forward(ctx, param, alpha_ptr, input, x, regions_desc, regions, beta_ptr,
                               output, out, values, indices);
  });
}

mvr_status mvr_roi_align_pooling_forward(const mvr_tensor_desc* input, uint64_t output_count, const float* x,
                                         uint64_t channels, uint64_t height, uint64_t width, uint64_t pooled_h,
                                         uint64_t pooled_w, float scale, const float* regions, float* out,
                                         uint64_t row_length, uint64_t sample_num) {
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  if (pooled_w == 0 || pooled_h == 0 || channels == 0) return MVR_SUCCESS;
  const uint64_t region_count = output_count / pooled_w / pooled_h / channels;
  const uint64_t images = input->dims[3];
  const float hmax = static_cast<float>(height) - 1.0f, wmax = static_cast<float>(width) - 1.0f;
  for (uint64_t r = 0; r < region_count; ++r) {
    const float* rec = regions + r * row_length;
    float* dst = out + r * channels * pooled_h * pooled_w;
    const int64_t img = mvr_region_image(rec[0], images);
    if (img < 0) {
      for (uint64_t i = 0; i < channels * pooled_h * pooled_w; ++i) dst[i] = 0.0f;
      continue;
    }
    const float sw = rec[1] * scale, sh = rec[2] * scale;
    const float rw = std::max(static_cast<float>((static_cast<double>(rec[3]) + 1.0) * scale) - sw, 1.0f);
    const float rh = std::max(static_cast<float>((static_cast<double>(rec[4]) + 1.0) * scale) - sh, 1.0f);
    const float bw = rw / static_cast<float>(pooled_w), bh = rh / static_cast<float>(pooled_h);
    for (uint64_t ch = 0; ch < channels; ++ch) {
      const float* plane = x + (static_cast<uint64_t>(img) * channels + ch) * height * width;
      auto at = [&](int64_t yy, int64_t xx) { return plane[yy * static_cast<int64_t>(width) + xx]; };
      for (uint64_t ph = 0; ph < pooled_h; ++ph) {
        const float hs = std::clamp(sh + ph * bh, 0.0f, hmax);
        const float he = std::clamp(sh + (ph + 1) * bh, 0.0f, hmax);
        for (uint64_t pw = 0; pw < pooled_w; ++pw) {
          const float ws = std::clamp(sw + pw * bw, 0.0f, wmax);
          const float we = std::clamp(sw + (pw + 1) * bw, 0.0f, wmax);
          float best = -1.0f;
          bool sampled = false;
          if (he > hs && we > ws) {
            for (uint64_t k = 1; k <= sample_num; ++k) {
              const float yy = hs + k * bh / static_cast<float>(sample_num + 1);
              if (!(yy < he)) break;
              for (uint64_t l = 1; l <= sample_num; ++l) {
                const float xx = ws + l * bw / static_cast<float>(sample_num + 1);
                if (!(xx < we)) break;
                const int64_t y0 = static_cast<int64_t>(yy), x0 = static_cast<int64_t>(xx);
                const float fy = yy - y0, fx = xx - x0;
                const float v = (1 - fy) * (1 - fx) * at(y0, x0) + (1 - fy) * fx * at(y0, x0 + 1) +
                                fy * (1 - fx) * at(y0 + 1, x0) + fy * fx * at(y0 + 1, x0 + 1);
                sampled = true;
                if (v > best) best = v;
              }
            }
          }
          dst[(ch * pooled_h + ph) * pooled_w + pw] = sampled ? best : 0.0f;
        }
      }
    }
  }
  return MVR_SUCCESS;
}

}  // extern "C"
