// Depthwise K x K convolution (one input and one output channel per group)
// on all G channels of one image: 3x3 at stride 1 or 2, 5x5 at stride 1, and
// 4x4 and 6x6 at stride 2, the forms a stride-2 3x3 and 5x5 take when they
// are converted with one more padded row and column at the top left. The
// 3x3 kernel also has entries of its own (check, sizes, conversion, the
// forwards, tasks and block kernels), thin calls into the same routines
// that the layer's entry points take for it.
//
// Where the build has 8-float vectors, stride-2 layers and those of rows
// up to 128 outputs go in blocks of eight channels held as 8-channel pixels
// (conv2d_depthwise_c8.cpp). Otherwise channels go in blocks of four. Wide
// outputs are computed straight on the
// planes (conv2d_depthwise_planar.cpp); for narrow ones each block is packed
// into a zero-padded buffer of 4-channel pixels (RH x RW), a kernel computes
// a whole output block of OH x OW pixels (sizes rounded up so every tile is
// full), and the H_out x W_out top-left part is unpacked to the planar
// output. Each output is the bias, then the taps 0 to K K - 1 added with
// fused multiply-adds.
//
// Workspace: T per-worker scratches of 16 (RH RW + OH OW) bytes (padded
// block, then output block; the planar walk uses none of it), or of the
// 8-channel walk's ring of rows where that is larger; the pool forms add
// 64-byte task records, room for one per block of four channels.
#include <algorithm>
#include <climits>
#include <cstring>

#include "conv2d_depthwise_c8.h"
#include "conv2d_depthwise_planar.h"
#include "conv2d_direct_kernels.h"
#include "conv2d_util.h"
#include "mvr_conv2d_direct.h"

extern "C" {

void mvr_depthwise_pack_c4(const float* input, int H_in, int W_in, int left, int right, int top,
                           int bottom, int channels, float* padded);
void mvr_depthwise_unpack_c4(const float* block, int H_out, int W_out, int channels,
                             int activation, float* output);
void mvr_conv2d_depthwise_s1_task(void* record, int worker);
void mvr_conv2d_depthwise_s2_task(void* record, int worker);

}  // extern "C"

static_assert(sizeof(mvr_depthwise_task_record) == 64, "one 64-byte slot per task");

namespace {

using conv2d::direct::depthwise_kernel;

struct Geometry {
  int H_out, W_out, OH, OW, RH, RW;
  bool c8;  // blocks of eight channels through 8-channel pixels
  int64_t c8_bytes;
  int64_t scratch_bytes() const {
    return std::max(16 * (int64_t{RH} * RW + int64_t{OH} * OW), c8 ? c8_bytes : 0);
  }
  int block_channels() const { return c8 ? 8 : 4; }
};

// The kernels and strides the routines compute.
bool supported(int K, int S) {
  return (S == 1 && (K == 3 || K == 5)) || (S == 2 && K >= 3 && K <= 6 && K != 5);
}

// The padded block holds S (OH - 1) + K rows of S (OW - 1) + K pixels.
Geometry geometry(int S, int K, int H_in, int W_in, int P_h, int P_w) {
  const int Hp = H_in + 2 * P_h, Wp = W_in + 2 * P_w;
  Geometry g;
  if (S == 1) {
    g.H_out = Hp - K + 1;
    g.W_out = Wp - K + 1;
    g.OH = (g.H_out + 3) / 4 * 4;
    g.OW = (g.W_out + 3) / 4 * 4;
    g.RH = g.OH + K - 1;
    g.RW = g.OW + K - 1;
  } else {
    g.H_out = (Hp - K + 2) / 2;
    g.W_out = (Wp - K + 2) / 2;
    g.OH = (g.H_out + 2) / 3 * 3;
    g.OW = (g.W_out + 3) / 4 * 4;
    g.RH = 2 * g.OH + K - 2;
    g.RW = 2 * g.OW + K - 2;
  }
  g.c8 = conv2d::depthwise::c8_fits(S, g.W_out);
  g.c8_bytes = g.c8 ? conv2d::depthwise::c8_scratch_bytes(K, S, g.W_out) : 0;
  return g;
}

// One block of `channels` (1 to 4, or to 8 where the layer goes through
// 8-channel pixels) planes through the scratch.
void run_block(int S, int K, int activation, const float* input, int H_in, int W_in, int P_h,
               int P_w, const float* weights, const float* bias, int channels, float* scratch,
               float* output) {
  const Geometry g = geometry(S, K, H_in, W_in, P_h, P_w);
  if (g.c8) {
    conv2d::depthwise::c8_block(K, S, activation, input, H_in, W_in, P_h, P_w, weights, bias,
                                channels, g.H_out, g.W_out, scratch, output);
    return;
  }
  if (conv2d::depthwise::planar_fits(S, g.W_out) &&
      conv2d::depthwise::planar_scratch_floats(S, H_in, W_in, P_h, P_w) * 4 <= g.scratch_bytes()) {
    // Wide rows: straight on the planes, no packing either way.
    const int64_t in_plane = int64_t{H_in} * W_in, out_plane = int64_t{g.H_out} * g.W_out;
    for (int l = 0; l < channels; ++l) {
      float taps[36];
      for (int t = 0; t < K * K; ++t) taps[t] = weights[4 * t + l];
      conv2d::depthwise::planar_plane(K, S, activation, input + l * in_plane, H_in, W_in, P_h,
                                      P_w, taps, bias[l], g.H_out, g.W_out, scratch,
                                      output + l * out_plane);
    }
    return;
  }
  float* padded = scratch;
  float* block = scratch + int64_t{g.RH} * g.RW * 4;
  mvr_depthwise_pack_c4(input, H_in, W_in, P_w, g.RW - P_w - W_in, P_h, g.RH - P_h - H_in,
                        channels, padded);
  float b[4] = {};
  for (int l = 0; l < channels; ++l) b[l] = bias[l];
  // Tiles of 4 rows at stride 1, of 3 at stride 2.
  switch (K) {
    case 3:
      (S == 1 ? &mvr_conv2d_depthwise3x3s1_kernel : &mvr_conv2d_depthwise3x3s2_kernel)(
          padded, g.OH, g.OW, weights, b, block);
      break;
    case 4:
      depthwise_kernel<2, 3, 4>(padded, g.OH, g.OW, weights, b, block);
      break;
    case 5:
      depthwise_kernel<1, 4, 5>(padded, g.OH, g.OW, weights, b, block);
      break;
    default:
      depthwise_kernel<2, 3, 6>(padded, g.OH, g.OW, weights, b, block);
      break;
  }
  mvr_depthwise_unpack_c4(block, g.H_out, g.W_out, channels, activation, output);
}

mvr_status forward(int S, int K, int activation, const float* input, int H_in, int W_in, int P_h,
                   int P_w, const float* converted, const float* bias, int G, void* workspace,
                   float* output) {
  const Geometry g = geometry(S, K, H_in, W_in, P_h, P_w);
  const int64_t in_plane = int64_t{H_in} * W_in, out_plane = int64_t{g.H_out} * g.W_out;
  const int B = g.block_channels();
  for (int c = 0; c < G; c += B) {
    run_block(S, K, activation, input + c * in_plane, H_in, W_in, P_h, P_w,
              converted + c / 4 * 4 * K * K, bias + c, std::min(B, G - c),
              static_cast<float*>(workspace), output + c * out_plane);
  }
  return MVR_SUCCESS;
}

// The 3x3 kernel's tasks go by its own entries.
mvr_task_fn task_routine(int S, int K) {
  if (K == 3) return S == 1 ? &mvr_conv2d_depthwise3x3s1_task : &mvr_conv2d_depthwise3x3s2_task;
  return S == 1 ? &mvr_conv2d_depthwise_s1_task : &mvr_conv2d_depthwise_s2_task;
}

mvr_status depthwise_forward_pool(int S, int K, int activation, smtl_pool* pool,
                                  const float* input, int H_in, int W_in, int P_h, int P_w,
                                  const float* converted, const float* bias, int G,
                                  void* workspace, float* output) {
  const Geometry g = geometry(S, K, H_in, W_in, P_h, P_w);
  const int T = smtl_thread_count(pool);
  const int64_t in_plane = int64_t{H_in} * W_in, out_plane = int64_t{g.H_out} * g.W_out;
  char* slots = conv2d::byte_offset(workspace, T * g.scratch_bytes());
  conv2d::StaticBatch batch(pool);
  // The pool deals a batch's tasks to its lists in turn from list 0: task k
  // is list k's, the k-th run of consecutive channel blocks, the planes the
  // element layers' k-th home range holds (and so the values worker k wrote
  // the layer before). One task per run, not per block: a task costs the
  // pool an allocation freed on another thread, and the 7 x 7 layers' blocks
  // take less time than that.
  const int B = g.block_channels();
  const int blocks = (G + B - 1) / B;
  for (int k = 0; k < T && k < blocks; ++k) {
    const int c = B * (k * (blocks / T) + std::min(k, blocks % T));
    const int run = blocks / T + (k < blocks % T ? 1 : 0);
    mvr_depthwise_task_record r{};
    r.input = input + c * in_plane;
    r.H_in = H_in;
    r.W_in = W_in;
    r.P_h = P_h;
    r.P_w = P_w;
    r.weights = converted + c / 4 * 4 * K * K;
    r.bias = bias + c;
    r.channels = std::min(B * run, G - c);
    r.K = static_cast<int16_t>(K);
    r.activation = static_cast<int16_t>(activation);
    r.workspace = workspace;
    r.output = output + c * out_plane;
    char* slot = slots + int64_t{k} * 64;
    conv2d::store_record(slot, r);
    batch.add(task_routine(S, K), slot);
  }
  return batch.finish();
}

// A run of consecutive channel blocks.
void task(int S, void* record, int worker) {
  const auto r = conv2d::load_record<mvr_depthwise_task_record>(record);
  const Geometry g = geometry(S, r.K, r.H_in, r.W_in, r.P_h, r.P_w);
  const int B = g.block_channels();
  const int64_t in_plane = int64_t{r.H_in} * r.W_in, out_plane = int64_t{g.H_out} * g.W_out;
  float* scratch = conv2d::float_at(r.workspace, worker * g.scratch_bytes());
  for (int c = 0; c < r.channels; c += B)
    run_block(S, r.K, r.activation, r.input + c * in_plane, r.H_in, r.W_in, r.P_h, r.P_w,
              r.weights + c / 4 * 4 * r.K * r.K, r.bias + c, std::min(B, r.channels - c), scratch,
              r.output + c * out_plane);
}

void depthwise_convert_taps(const float* weights, int K, int G, float* converted) {
  for (int c4 = 0; c4 < G; c4 += 4) {
    float* block = converted + c4 / 4 * 4 * K * K;
    for (int t = 0; t < K * K; ++t)
      for (int l = 0; l < 4; ++l)
        block[4 * t + l] = c4 + l < G ? weights[int64_t{c4 + l} * K * K + t] : 0.f;
  }
}

// Four rows of four floats (rows[r] + i, i < 4) turned into four
// consecutive vectors of dst: dst[4 i + r] = rows[r][i]. The same exchange
// packs four planes' pixels into 4-channel pixels and, read the other way,
// unpacks them. SIMDe's interleaving loads and stores are element loops on
// x86, so there it is the four-vector transpose.
inline void transpose4(const float* const rows[4], float* dst) {
#if MVR_DIRECT_AVX2
  const __m128 r0 = _mm_loadu_ps(rows[0]), r1 = _mm_loadu_ps(rows[1]);
  const __m128 r2 = _mm_loadu_ps(rows[2]), r3 = _mm_loadu_ps(rows[3]);
  const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpacklo_ps(r2, r3);
  const __m128 t2 = _mm_unpackhi_ps(r0, r1), t3 = _mm_unpackhi_ps(r2, r3);
  _mm_storeu_ps(dst, _mm_movelh_ps(t0, t1));
  _mm_storeu_ps(dst + 4, _mm_movehl_ps(t1, t0));
  _mm_storeu_ps(dst + 8, _mm_movelh_ps(t2, t3));
  _mm_storeu_ps(dst + 12, _mm_movehl_ps(t3, t2));
#else
  float32x4x4_t v;
  for (int r = 0; r < 4; ++r) v.val[r] = vld1q_f32(rows[r]);
  vst4q_f32(dst, v);
#endif
}

}  // namespace

extern "C" {

int mvr_conv2d_depthwise_supported(int K_h, int K_w, int S_h, int S_w) {
  return K_h == K_w && S_h == S_w && supported(K_h, S_h) ? 1 : 0;
}

void mvr_conv2d_depthwise_check(int T, int H_in, int W_in, int K_h, int K_w, int S_h, int S_w,
                                int P_h, int P_w, int G, int* applicable, int* workspace_bytes) {
  *applicable = 0;
  *workspace_bytes = 0;
  if (!mvr_conv2d_depthwise_supported(K_h, K_w, S_h, S_w)) return;
  if (int64_t{H_in} + 2 * int64_t{P_h} > INT_MAX / 4 ||
      int64_t{W_in} + 2 * int64_t{P_w} > INT_MAX / 4)
    return;
  const Geometry g = geometry(S_h, K_h, H_in, W_in, P_h, P_w);
  const int64_t threads = T < 1 ? 1 : T;
  int64_t bytes = threads * g.scratch_bytes();
  if (threads >= 2) bytes += 64 * ((int64_t{G} + 3) / 4);
  if (bytes > INT_MAX) return;  // past the 32-bit sizes of the routines
  *applicable = 1;
  *workspace_bytes = static_cast<int>(bytes);
}

int mvr_conv2d_depthwise_weight_size(int K_h, int K_w, int G) {
  const bool known = K_h == K_w && K_h >= 3 && K_h <= 6;
  return known ? 16 * K_h * K_h * ((G + 3) / 4) : 0;
}

void mvr_conv2d_depthwise_convert_weights(const float* weights, int K, int G, float* converted) {
  if (K < 3 || K > 6) return;
  depthwise_convert_taps(weights, K, G, converted);
}

void mvr_depthwise_pack_c4(const float* input, int H_in, int W_in, int left, int right, int top,
                           int bottom, int channels, float* padded) {
  const int rows = std::min(H_in, H_in + bottom), cols = std::min(W_in, W_in + right);
  const int RW = left + cols + std::max(right, 0);
  const int64_t plane = int64_t{H_in} * W_in;
  float* out = padded;
  const auto zero_pixels = [&out](int64_t n) {
    if (n <= 0) return;
    std::memset(out, 0, sizeof(float) * 4 * size_t(n));
    out += 4 * n;
  };
  static const float kZeros[4] = {};
  zero_pixels(int64_t{top} * RW);
  for (int y = 0; y < rows; ++y) {
    zero_pixels(left);
    const float* src = input + int64_t{y} * W_in;
    // Four pixels of the four planes at a time, in one transpose:
    // value for value the copy the scalar loop below makes (a block of
    // a small map spent more time here than in its multiply-adds).
    int x = 0;
    for (; x + 4 <= cols; x += 4, out += 16) {
      const float* rows[4];
      for (int l = 0; l < 4; ++l) rows[l] = l < channels ? src + l * plane + x : kZeros;
      transpose4(rows, out);
    }
    for (; x < cols; ++x, out += 4) {
      for (int l = 0; l < 4; ++l) out[l] = l < channels ? src[l * plane + x] : 0.f;
    }
    zero_pixels(right);
  }
  zero_pixels(int64_t{bottom} * RW);
}

// The activation as it unpacks, four pixels of the four channels at a time,
// in the vector form the planar walk writes; a
// row's last partial step stores only its pixels.
void mvr_depthwise_unpack_c4(const float* block, int H_out, int W_out, int channels,
                             int activation, float* output) {
  using conv2d::direct::Neon4;
  const int OW = (W_out + 3) / 4 * 4;
  const int64_t plane = int64_t{H_out} * W_out;
  for (int y = 0; y < H_out; ++y) {
    const float* row = block + int64_t{y} * OW * 4;
    float* dst = output + int64_t{y} * W_out;
    for (int x = 0; x < W_out; x += 4) {
      const float* p = row + int64_t{x} * 4;
      const float* const pixels[4] = {p, p + 4, p + 8, p + 12};
      alignas(16) float by_channel[16];
      transpose4(pixels, by_channel);
      const int n = std::min(4, W_out - x);
      for (int l = 0; l < channels; ++l) {
        const float32x4_t a = conv2d::direct::activate<Neon4>(vld1q_f32(by_channel + 4 * l), activation);
        if (n == 4) {
          vst1q_f32(dst + l * plane + x, a);
        } else {
          float lanes[4];
          vst1q_f32(lanes, a);
          for (int i = 0; i < n; ++i) dst[l * plane + x + i] = lanes[i];
        }
      }
    }
  }
}

mvr_status mvr_conv2d_depthwise_forward(int K, int S, int activation, const float* input,
                                        int H_in, int W_in, int P_h, int P_w,
                                        const float* converted, const float* bias, int G,
                                        void* workspace, float* output) {
  if (!supported(K, S) || activation < 0 || activation > 2) return MVR_NOT_SUPPORTED;
  return forward(S, K, activation, input, H_in, W_in, P_h, P_w, converted, bias, G, workspace,
                 output);
}

mvr_status mvr_conv2d_depthwise_forward_pool(int K, int S, int activation, smtl_pool* pool,
                                             const float* input, int H_in, int W_in, int P_h,
                                             int P_w, const float* converted, const float* bias,
                                             int G, void* workspace, float* output) {
  if (!supported(K, S) || activation < 0 || activation > 2) return MVR_NOT_SUPPORTED;
  return depthwise_forward_pool(S, K, activation, pool, input, H_in, W_in, P_h, P_w, converted,
                                bias, G, workspace, output);
}

void mvr_conv2d_depthwise_s1_task(void* record, int worker) { task(1, record, worker); }
void mvr_conv2d_depthwise_s2_task(void* record, int worker) { task(2, record, worker); }

// ---- The 3x3 kernel by its own entries: the routines above with K = 3 and
// no activation.

void mvr_conv2d_depthwise3x3_check(int T, int H_in, int W_in, int K_h, int K_w, int S_h, int S_w,
                                   int P_h, int P_w, int G, int* applicable, int* workspace_bytes) {
  if (K_h != 3 || K_w != 3) {
    *applicable = 0;
    *workspace_bytes = 0;
    return;
  }
  mvr_conv2d_depthwise_check(T, H_in, W_in, K_h, K_w, S_h, S_w, P_h, P_w, G, applicable,
                             workspace_bytes);
}

int mvr_conv2d_depthwise3x3_weight_size(int K_h, int K_w, int G) {
  return K_h == 3 && K_w == 3 ? mvr_conv2d_depthwise_weight_size(K_h, K_w, G) : 0;
}

void mvr_conv2d_depthwise3x3_convert_weights(const float* weights, int K_h, int K_w, int G,
                                             float* converted) {
  if (K_h == 3 && K_w == 3) depthwise_convert_taps(weights, 3, G, converted);
}

mvr_status mvr_conv2d_depthwise3x3s1_forward(const float* input, int H_in, int W_in, int P_h,
                                             int P_w, const float* converted, const float* bias,
                                             int G, void* workspace, float* output) {
  return forward(1, 3, 0, input, H_in, W_in, P_h, P_w, converted, bias, G, workspace, output);
}

mvr_status mvr_conv2d_depthwise3x3s2_forward(const float* input, int H_in, int W_in, int P_h,
                                             int P_w, const float* converted, const float* bias,
                                             int G, void* workspace, float* output) {
  return forward(2, 3, 0, input, H_in, W_in, P_h, P_w, converted, bias, G, workspace, output);
}

mvr_status mvr_conv2d_depthwise3x3s1_forward_pool(smtl_pool* pool, const float* input, int H_in,
                                                  int W_in, int P_h, int P_w,
                                                  const float* converted, const float* bias, int G,
                                                  void* workspace, float* output) {
  return depthwise_forward_pool(1, 3, 0, pool, input, H_in, W_in, P_h, P_w, converted, bias, G,
                                workspace, output);
}

mvr_status mvr_conv2d_depthwise3x3s2_forward_pool(smtl_pool* pool, const float* input, int H_in,
                                                  int W_in, int P_h, int P_w,
                                                  const float* converted, const float* bias, int G,
                                                  void* workspace, float* output) {
  return depthwise_forward_pool(2, 3, 0, pool, input, H_in, W_in, P_h, P_w, converted, bias, G,
                                workspace, output);
}

void mvr_conv2d_depthwise3x3s1_task(void* record, int worker) { task(1, record, worker); }
void mvr_conv2d_depthwise3x3s2_task(void* record, int worker) { task(2, record, worker); }

void mvr_conv2d_depthwise3x3s1_kernel(const float* padded, int OH, int OW, const float* weights,
                                      const float* bias, float* output) {
  depthwise_kernel<1, 4, 3>(padded, OH, OW, weights, bias, output);
}

void mvr_conv2d_depthwise3x3s2_kernel(const float* padded, int OH, int OW, const float* weights,
                                      const float* bias, float* output) {
  depthwise_kernel<2, 3, 3>(padded, OH, OW, weights, bias, output);
}

}  // extern "C"
