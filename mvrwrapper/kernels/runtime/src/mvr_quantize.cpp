// 8-bit quantisation and dequantisation, plain, vector and chunked forms.
#include <cmath>
#include <cstdint>
#include <vector>

#include "mvr_guard.h"
#include "dz/saturate.h"
#include "dz/simd.h"
#include "mvr_convert.h"
#include "mvr_quant_internal.h"
#include "mvr_thread_pool.h"

#if defined(__AVX2__)
#include <immintrin.h>
#define MVR_QUANT_NATIVE 1
#else
#define MVR_QUANT_NATIVE 0
#endif

namespace mvr_quant {

uint8_t quantize_half_away(float x, float min, float inv) {
  const float v = inv * (x - min);
  if (v > 255.0f) return 255;
  if (!(v >= 0.0f)) return 0;  // negative or NaN
  return static_cast<uint8_t>(std::round(v));
}

uint8x16_t quantize16_trunc(const float* p, float32x4_t vmin, float32x4_t vinv) {
  const float32x4_t half = vdupq_n_f32(0.5f);
  const int32x4_t zero = vdupq_n_s32(0);
  int32x4_t q[4];
  for (int j = 0; j < 4; ++j) {
    const float32x4_t v = vmulq_f32(vinv, vsubq_f32(vld1q_f32(p + 4 * j), vmin));
    q[j] = vmaxq_s32(vcvtq_s32_f32(vaddq_f32(v, half)), zero);
  }
  const uint16x8_t lo = vcombine_u16(vqmovun_s32(q[0]), vqmovun_s32(q[1]));
  const uint16x8_t hi = vcombine_u16(vqmovun_s32(q[2]), vqmovun_s32(q[3]));
  return vcombine_u8(vqmovn_u16(lo), vqmovn_u16(hi));
}

}  // namespace mvr_quant

using mvr_quant::quantize_half_away;

namespace {

// quantize_half_away() on four lanes: v clamped to [0, 255] (NaN to 0), then
// its integer part plus one where the dropped fraction is at least a half.
// v - trunc(v) is exact for 0 <= v < 2^23, so this is round() exactly.
uint32x4_t quantize4_half_away(float32x4_t x, float32x4_t vmin, float32x4_t vinv) {
  const float32x4_t v = vmulq_f32(vinv, vsubq_f32(x, vmin));
  const float32x4_t zero = vdupq_n_f32(0.0f), top = vdupq_n_f32(255.0f);
  float32x4_t clamped = vbslq_f32(vcgeq_f32(v, zero), v, zero);
  clamped = vbslq_f32(vcgtq_f32(clamped, top), top, clamped);
  const int32x4_t whole = vcvtq_s32_f32(clamped);
  const float32x4_t fraction = vsubq_f32(clamped, vcvtq_f32_s32(whole));
  const uint32x4_t up = vshrq_n_u32(vcgeq_f32(fraction, vdupq_n_f32(0.5f)), 31);
  return vaddq_u32(vreinterpretq_u32_s32(whole), up);
}

#if MVR_QUANT_NATIVE
// quantize4_half_away() on eight lanes in AVX2, as twice the value: for
// 0 <= v <= 255, round-half-away(v) = (trunc(2v) + 1) >> 1. 2v is v + v, or
// the product by 2 * inv where that is finite (doubling is exact, so the two
// differ only where the product is subnormal, and such a v rounds to 0 either
// way). minps(510, w) keeps a NaN w, which converts to INT_MIN as every value
// below 0 converts to at most 0; the caller's unsigned saturating pack turns
// all of those into 0, then adds the 1 and halves. Returns trunc(2v).
template <bool kDoubledInverse>
__m256i quantize8_doubled(__m256 x, __m256 vmin, __m256 vinv) {
  __m256 w = _mm256_mul_ps(vinv, _mm256_sub_ps(x, vmin));
  if constexpr (!kDoubledInverse) w = _mm256_add_ps(w, w);
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_set1_ps(510.0f), w));
}

// (trunc(2v) + 1) >> 1 of two vectors of quantize8_doubled() as 16-bit lanes
// of 0..255 (lanes 0..3 of a, of b | 4..7 of a, of b).
inline __m256i halve_rounded(__m256i a, __m256i b) {
  const __m256i words = _mm256_add_epi16(_mm256_packus_epi32(a, b), _mm256_set1_epi16(1));
  return _mm256_srli_epi16(words, 1);
}

template <bool kDoubledInverse>
int quantize_blocks(const float* src, int n, float min, float inv, uint8_t* dst) {
  const __m256 vmin = _mm256_set1_ps(min);
  const __m256 vinv = _mm256_set1_ps(kDoubledInverse ? 2.0f * inv : inv);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i q[4];
    for (int j = 0; j < 4; ++j)
      q[j] = quantize8_doubled<kDoubledInverse>(_mm256_loadu_ps(src + i + 8 * j), vmin, vinv);
    // Bytes of elements 0..3, 8..11, 16..19, 24..27 | 4..7, 12..15, ...
    const __m256i bytes = _mm256_packus_epi16(halve_rounded(q[0], q[1]), halve_rounded(q[2], q[3]));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
  for (; i + 16 <= n; i += 16) {
    const __m256i a = quantize8_doubled<kDoubledInverse>(_mm256_loadu_ps(src + i), vmin, vinv);
    const __m256i b = quantize8_doubled<kDoubledInverse>(_mm256_loadu_ps(src + i + 8), vmin, vinv);
    const __m256i words = _mm256_permute4x64_epi64(halve_rounded(a, b), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words),
                                           _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
  }
  return i;
}
#endif

}  // namespace

// The native forms give the bytes and floats of the NEON forms below; the
// tests compare the two.
extern "C" void mvr_quantize_u8(const float* src, int n, const mvr_quant_params* params,
                                uint8_t* dst) {
#if MVR_QUANT_NATIVE
  if (n < 1 || src == nullptr || dst == nullptr) return;
  const float inv = 1.0f / params->scale;
  const int i = std::isinf(2.0f * inv) ? quantize_blocks<false>(src, n, params->min, inv, dst)
                                       : quantize_blocks<true>(src, n, params->min, inv, dst);
  for (int k = i; k < n; ++k) dst[k] = quantize_half_away(src[k], params->min, inv);
#else
  mvr_quantize_u8_portable(src, n, params, dst);
#endif
}

extern "C" void mvr_quantize_u8_portable(const float* src, int n, const mvr_quant_params* params,
                                         uint8_t* dst) {
  if (n < 1 || src == nullptr || dst == nullptr) return;
  const float inv = 1.0f / params->scale;
  const float32x4_t vmin = vdupq_n_f32(params->min);
  const float32x4_t vinv = vdupq_n_f32(inv);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint16x4_t lo = vmovn_u32(quantize4_half_away(vld1q_f32(src + i), vmin, vinv));
    const uint16x4_t hi = vmovn_u32(quantize4_half_away(vld1q_f32(src + i + 4), vmin, vinv));
    vst1_u8(dst + i, vmovn_u16(vcombine_u16(lo, hi)));
  }
  for (; i < n; ++i) dst[i] = quantize_half_away(src[i], params->min, inv);
}

extern "C" void mvr_quantize_u8_neon(const float* src, int n, const mvr_quant_params* params,
                                     uint8_t* dst) {
  if (n < 1 || src == nullptr || dst == nullptr) return;
  const float inv = 1.0f / params->scale;
  const float32x4_t vmin = vdupq_n_f32(params->min);
  const float32x4_t vinv = vdupq_n_f32(inv);
  int i = 0;
  for (; i + 16 <= n; i += 16) vst1q_u8(dst + i, mvr_quant::quantize16_trunc(src + i, vmin, vinv));
  for (; i < n; ++i) dst[i] = quantize_half_away(src[i], params->min, inv);
}

namespace {

float32x4_t dequant4(uint16x4_t q, float32x4_t vmin, float32x4_t vscale) {
  return vaddq_f32(vmin, vmulq_f32(vscale, vcvtq_f32_u32(vmovl_u16(q))));
}

}  // namespace

// The same product-then-sum per element as the _neon form: the forms give
// the same floats.
extern "C" void mvr_dequantize_u8(const uint8_t* src, int n, const mvr_quant_params* params,
                                  float* dst) {
#if MVR_QUANT_NATIVE
  if (n < 1 || src == nullptr || dst == nullptr) return;
  const __m256 vmin = _mm256_set1_ps(params->min), vscale = _mm256_set1_ps(params->scale);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    const __m256 f = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(q));
    _mm256_storeu_ps(dst + i, _mm256_add_ps(vmin, _mm256_mul_ps(vscale, f)));
  }
  for (; i < n; ++i) dst[i] = params->min + params->scale * static_cast<float>(src[i]);
#else
  mvr_dequantize_u8_neon(src, n, params, dst);
#endif
}

extern "C" void mvr_dequantize_u8_portable(const uint8_t* src, int n,
                                           const mvr_quant_params* params, float* dst) {
  mvr_dequantize_u8_neon(src, n, params, dst);
}

extern "C" void mvr_dequantize_u8_neon(const uint8_t* src, int n, const mvr_quant_params* params,
                                       float* dst) {
  if (n < 1 || src == nullptr || dst == nullptr) return;
  const float32x4_t vmin = vdupq_n_f32(params->min);
  const float32x4_t vscale = vdupq_n_f32(params->scale);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16_t q = vld1q_u8(src + i);
    const uint16x8_t lo = vmovl_u8(vget_low_u8(q));
    const uint16x8_t hi = vmovl_u8(vget_high_u8(q));
    vst1q_f32(dst + i, dequant4(vget_low_u16(lo), vmin, vscale));
    vst1q_f32(dst + i + 4, dequant4(vget_high_u16(lo), vmin, vscale));
    vst1q_f32(dst + i + 8, dequant4(vget_low_u16(hi), vmin, vscale));
    vst1q_f32(dst + i + 12, dequant4(vget_high_u16(hi), vmin, vscale));
  }
  for (; i + 8 <= n; i += 8) {
    const uint16x8_t q = vmovl_u8(vld1_u8(src + i));
    vst1q_f32(dst + i, dequant4(vget_low_u16(q), vmin, vscale));
    vst1q_f32(dst + i + 4, dequant4(vget_high_u16(q), vmin, vscale));
  }
  for (; i < n; ++i) dst[i] = params->min + params->scale * static_cast<float>(src[i]);
}

extern "C" void mvr_quantize_u8_auto(const float* src, int n, mvr_quant_params* params,
                                     uint8_t* dst) {
  if (n < 1 || src == nullptr || dst == nullptr || params == nullptr) return;
  float lo = src[0], hi = src[0];
  for (int i = 1; i < n; ++i) {
    if (src[i] < lo) lo = src[i];
    if (src[i] > hi) hi = src[i];
  }
  params->min = lo;
  params->max = hi;
  mvr_quant_params_from_range(params);
  const float inv = 1.0f / params->scale;
  for (int i = 0; i < n; ++i) dst[i] = quantize_half_away(src[i], params->min, inv);
}

extern "C" void mvr_quantize_i32(const float* src, int n, int zero_point, int32_t* dst,
                                 float scale) {
  if (n < 1 || src == nullptr || dst == nullptr) return;
  const float zp = static_cast<float>(zero_point);
  for (int i = 0; i < n; ++i) {
    const float q = std::round(src[i] / scale) + zp;
    dst[i] = dz::saturate_f32_to_i32(q);
  }
}

namespace {

struct ChunkTask {
  const void* src;
  int n;
  const mvr_quant_params* params;
  void* dst;
};

void quantize_chunk(void* argument, int) {
  auto* t = static_cast<ChunkTask*>(argument);
  mvr_quantize_u8_neon(static_cast<const float*>(t->src), t->n, t->params,
                       static_cast<uint8_t*>(t->dst));
}

void dequantize_chunk(void* argument, int) {
  auto* t = static_cast<ChunkTask*>(argument);
  mvr_dequantize_u8_neon(static_cast<const uint8_t*>(t->src), t->n, t->params,
                         static_cast<float*>(t->dst));
}

// Chunk i covers [i * (n / t), ...) with n / t elements; the last chunk also
// takes the n mod t remaining ones.
mvr_status run_chunks(const void* src, size_t src_size, int n, const mvr_quant_params* params,
                      void* dst, size_t dst_size, int threads, mvr_task_fn fn) {
  if (threads < 1 || threads > MVR_POOL_MAX_THREADS) return MVR_INVALID_ARGUMENTS;
  if (n < 1 || src == nullptr || dst == nullptr) return MVR_SUCCESS;
  // The list before the pool: a failed allocation then leaves no pool behind.
  std::vector<ChunkTask> tasks(static_cast<size_t>(threads));
  smtl_pool* pool = nullptr;
  mvr_status status = smtl_init(&pool, threads);
  if (status != MVR_SUCCESS) return status;
  const int per = n / threads;
  for (int i = 0; i < threads; ++i) {
    const int len = (i == threads - 1) ? n - i * per : per;
    tasks[i] = {static_cast<const char*>(src) + static_cast<size_t>(i) * per * src_size, len, params,
                static_cast<char*>(dst) + static_cast<size_t>(i) * per * dst_size};
    if (status == MVR_SUCCESS) status = smtl_add_task(pool, fn, &tasks[i]);
  }
  if (status == MVR_SUCCESS) status = smtl_run(pool);
  if (status == MVR_SUCCESS) status = smtl_wait(pool);
  const mvr_status destroyed = smtl_destroy(pool);
  return status != MVR_SUCCESS ? status : destroyed;
}

}  // namespace

extern "C" mvr_status mvr_quantize_u8_mt(const float* src, int n, const mvr_quant_params* params,
                                         uint8_t* dst, int threads) {
  return mvr_guard::run("mvr_quantize_u8_mt", [&] {
    return run_chunks(src, sizeof(float), n, params, dst, 1, threads, quantize_chunk);
  });
}

extern "C" mvr_status mvr_dequantize_u8_mt(const uint8_t* src, int n,
                                           const mvr_quant_params* params, float* dst,
                                           int threads) {
  return mvr_guard::run("mvr_dequantize_u8_mt", [&] {
    return run_chunks(src, 1, n, params, dst, sizeof(float), threads, dequantize_chunk);
  });
}
